import { describe, expect, it } from "vitest";
import type { Template, TemplateLayer } from "../content/model";
import {
  applyLanguageMerge,
  fontStackFor,
  fontStackForLayer,
  hasLanguageText,
  isBuiltinLoopVideo,
  isOutputPage,
  languageColumn,
  layerLanguageText,
  layerTextOf,
  mediaSourceUrl,
  mergeLanguageOf,
  resolveLayerText,
  tierVideoUrl,
  videoTierForWidth,
  type LiturgyContents,
} from "./layerText";

const contents = (c: Partial<LiturgyContents>): LiturgyContents => ({
  arabic: "",
  coptic: "",
  copticArabic: "",
  english: "",
  ...c,
});
const text = (id: string, extra: Partial<TemplateLayer> = {}): TemplateLayer => ({
  id,
  type: "text",
  name: id,
  visible: true,
  isDynamic: true,
  ...extra,
});
const tpl = (layers: TemplateLayer[], extra: Partial<Template> = {}): Template => ({
  id: "tpl-x",
  name: "x",
  defaultImageUrl: "",
  layers,
  ...extra,
});

const full = contents({ arabic: "عربي", coptic: "ⲁⲣⲓ", copticArabic: "آري", english: "Eng" });

describe("language columns", () => {
  it.each([
    [null, false],
    [contents({}), false],
    [contents({ english: "x" }), true],
  ])("hasLanguageText(%j) is %s", (c, want) => {
    expect(hasLanguageText(c)).toBe(want);
  });

  it.each([
    ["coptic", "ⲁⲣⲓ"],
    ["copticArabic", "آري"],
    ["english", "Eng"],
    ["arabic", "عربي"],
    [undefined, "عربي"],
  ] as const)("languageColumn for %s", (lang, want) => {
    expect(languageColumn(full, lang)).toBe(want);
  });

  it.each([
    ["english without contents", { liturgyLanguage: "english" }, null, ""],
    ["coptic without contents", { liturgyLanguage: "coptic" }, null, ""],
    ["arabic without contents", { liturgyLanguage: "arabic" }, null, "fallback"],
    ["no language without contents", {}, null, "fallback"],
    ["no language with contents", {}, full, "fallback"],
    ["english with contents", { liturgyLanguage: "english" }, full, "Eng"],
    ["english with an empty column", { liturgyLanguage: "english" }, contents({ arabic: "a" }), ""],
  ] as const)("layerLanguageText: %s", (_name, layer, c, want) => {
    expect(layerLanguageText(layer, c, "fallback")).toBe(want);
  });
});

describe("resolveLayerText", () => {
  const slide = { current: "الآن", next: "التالي", previous: "السابق", reference: "يو 3: 16" };
  it.each([
    ["static", text("a", { isDynamic: false, staticText: "ثابت" }), slide, null, "ثابت"],
    ["static without text", text("a", { isDynamic: false }), slide, null, ""],
    ["reference", text("a", { dynamicSource: "reference", liturgyLanguage: "english" }), slide, full, "يو 3: 16"],
    ["reference absent", text("a", { dynamicSource: "reference" }), {}, null, ""],
    ["language with contents", text("a", { liturgyLanguage: "coptic" }), slide, full, "ⲁⲣⲓ"],
    ["language with empty contents", text("a", { liturgyLanguage: "english" }), slide, contents({}), ""],
    ["arabic with empty contents", text("a", { liturgyLanguage: "arabic" }), slide, contents({}), "الآن"],
    ["next", text("a", { dynamicSource: "next" }), slide, null, "التالي"],
    ["previous", text("a", { dynamicSource: "previous" }), slide, null, "السابق"],
    ["current by default", text("a"), slide, null, "الآن"],
  ])("%s", (_name, layer, s, c, want) => {
    expect(resolveLayerText(layer, s, c)).toBe(want);
  });
});

describe("layerTextOf", () => {
  const canvas = { content: "الآن", nextContent: "التالي", prevContent: "السابق", verseReference: "يو 3: 16" };
  // The slide tiles pass no neighbouring texts.
  const tile = { content: "الآن", verseReference: "يو 3: 16" };
  it.each([
    ["static", text("a", { isDynamic: false, staticText: "ثابت" }), canvas, "ثابت"],
    ["next on the canvas", text("a", { dynamicSource: "next" }), canvas, "التالي"],
    ["previous on the canvas", text("a", { dynamicSource: "previous" }), canvas, "السابق"],
    ["next on a tile", text("a", { dynamicSource: "next" }), tile, ""],
    ["reference on a tile", text("a", { dynamicSource: "reference" }), tile, "يو 3: 16"],
    ["a source it does not know shows the current text", text("a", { dynamicSource: "odd" as never }), tile, "الآن"],
    ["english column", text("a", { liturgyLanguage: "english" }), { ...tile, liturgyContents: full }, "Eng"],
    ["english without columns", text("a", { liturgyLanguage: "english" }), tile, ""],
  ])("%s", (_name, layer, c, want) => {
    expect(layerTextOf(layer, c)).toBe(want);
  });
});

describe("mergeLanguageOf", () => {
  it.each([
    [text("a"), "arabic"],
    [text("a", { liturgyLanguage: "english" }), "english"],
    [text("a", { dynamicSource: "reference" }), null],
    [text("a", { isDynamic: false }), null],
    [{ id: "i", type: "image", name: "i", visible: true, isDynamic: true } as TemplateLayer, null],
  ])("%#", (layer, want) => {
    expect(mergeLanguageOf(layer)).toBe(want);
  });
});

describe("applyLanguageMerge", () => {
  const ar = text("ar", { x: 100, y: 100, w: 800, h: 300 });
  const en = text("en", { liturgyLanguage: "english", x: 1000, y: 600, w: 500, h: 200 });
  const bg: TemplateLayer = { id: "bg", type: "background", name: "bg", visible: true };

  it("Arabic only: the Arabic layer takes the union of both boxes, the English layer goes", () => {
    const t = tpl([bg, ar, en]);
    const out = applyLanguageMerge(t, contents({ arabic: "نص" }));
    expect(out).not.toBe(t);
    expect(out.layers.map((l) => l.id)).toEqual(["bg", "ar"]);
    expect(out.layers[1]).toMatchObject({ id: "ar", x: 100, y: 100, w: 1400, h: 700 });
    expect(out.layers[0]).toBe(bg);
    expect(t.layers).toHaveLength(3); // the template itself is untouched
  });

  it("English only: the English layer is kept in its list place with the union box", () => {
    const out = applyLanguageMerge(tpl([en, bg, ar]), contents({ english: "text" }));
    expect(out.layers.map((l) => l.id)).toEqual(["en", "bg"]);
    expect(out.layers[0]).toMatchObject({ x: 100, y: 100, w: 1400, h: 700, liturgyLanguage: "english" });
  });

  it("plain slide text counts as Arabic", () => {
    const out = applyLanguageMerge(tpl([ar, en]), null, undefined, "ترنيمة");
    expect(out.layers.map((l) => l.id)).toEqual(["ar"]);
  });

  it("boxes without geometry take the default box", () => {
    const out = applyLanguageMerge(
      tpl([text("ar"), text("en", { liturgyLanguage: "english", x: 0, y: 900, w: 200, h: 100 })]),
      contents({ arabic: "x" }),
    );
    expect(out.layers[0]).toMatchObject({ x: 0, y: 220, w: 1824, h: 780 });
  });

  it("uses the given visibility to pick the candidates and keeps invisible layers", () => {
    const hidden = text("hidden", { visible: false, liturgyLanguage: "coptic" });
    const t = tpl([ar, en, hidden]);
    expect(applyLanguageMerge(t, contents({ arabic: "x" })).layers.map((l) => l.id)).toEqual(["ar", "hidden"]);
    // Shown through the caller's rule, the hidden one makes three candidates.
    expect(applyLanguageMerge(t, contents({ arabic: "x" }), () => true)).toBe(t);
  });

  it.each([
    ["merge switched off", tpl([ar, en], { mergeMissingLanguage: false }), contents({ arabic: "x" }), ""],
    ["both columns filled", tpl([ar, en]), contents({ arabic: "x", english: "y" }), ""],
    ["both columns empty", tpl([ar, text("c", { liturgyLanguage: "coptic" })]), contents({ english: "y" }), ""],
    ["no texts at all", tpl([ar, en]), null, "  "],
    ["three candidates", tpl([ar, en, text("c", { liturgyLanguage: "coptic" })]), contents({ arabic: "x" }), ""],
    [
      "a reference layer and one other",
      tpl([ar, text("r", { dynamicSource: "reference" })]),
      contents({ arabic: "x" }),
      "",
    ],
    ["same language twice", tpl([ar, text("ar2")]), contents({ arabic: "x" }), ""],
  ])("unchanged: %s", (_name, t, c, plain) => {
    expect(applyLanguageMerge(t, c, undefined, plain)).toBe(t);
  });
});

describe("font stacks", () => {
  it.each([
    [undefined, "Tajawal, sans-serif"],
    ["", "Tajawal, sans-serif"],
    ["Cairo", '"Cairo", Tajawal, sans-serif'],
    ["Amiri, serif", "Amiri, serif"],
    ['Bad"Fa\\mily', '"BadFamily", Tajawal, sans-serif'],
  ])("fontStackFor(%j)", (family, want) => {
    expect(fontStackFor(family)).toBe(want);
  });

  it.each([
    [{ liturgyLanguage: "coptic", fontFamily: "Cairo" }, "'Coptic', 'Tajawal', sans-serif"],
    [{ liturgyLanguage: "english", fontFamily: "Cairo" }, '"Cairo", Tajawal, sans-serif'],
    [{}, "Tajawal, sans-serif"],
  ] as const)("fontStackForLayer %#", (layer, want) => {
    expect(fontStackForLayer(layer)).toBe(want);
  });
});

describe("video tiers", () => {
  it.each([
    ["/assets/background-videos/loop1.mp4", true],
    ["/assets/background-videos/loop12.mp4", true],
    ["/assets/background-videos/loop1.small.mp4", false],
    ["/assets/background-videos/loopx.mp4", false],
    ["http://h/assets/background-videos/loop1.mp4", false],
    ["/assets/background-videos/loop1.mp4?x", false],
  ])("isBuiltinLoopVideo(%s) is %s", (url, want) => {
    expect(isBuiltinLoopVideo(url)).toBe(want);
  });

  it.each([
    ["/assets/background-videos/loop3.mp4", "small", "/assets/background-videos/loop3.small.mp4"],
    ["/assets/background-videos/loop3.mp4", "preview", "/assets/background-videos/loop3.preview.mp4"],
    ["/assets/background-videos/loop3.mp4", "full", "/assets/background-videos/loop3.mp4"],
    ["/media/clip.mp4", "small", "/media/clip.mp4"],
  ] as const)("tierVideoUrl(%s, %s)", (url, tier, want) => {
    expect(tierVideoUrl(url, tier)).toBe(want);
  });

  it.each([
    [960, false, "preview"],
    [641, false, "preview"],
    [640, false, "small"],
    [600, false, "small"],
    [100, false, "small"],
    [100, true, "full"],
  ] as const)("videoTierForWidth(%d, output page %s) is %s", (px, output, want) => {
    expect(videoTierForWidth(px, output)).toBe(want);
  });

  it.each([
    ["?outputMode=1&presetId=p", true],
    ["?outputMode", true],
    ["?presetId=p", false],
    ["", false],
  ])("isOutputPage(%j) is %s", (search, want) => {
    expect(isOutputPage(search)).toBe(want);
  });

  it("media sources: asset keys at their tier, other addresses unchanged (no host here)", () => {
    expect(mediaSourceUrl("/assets/background-videos/loop2.mp4", "small")).toBe(
      "/assets/background-videos/loop2.small.mp4",
    );
    expect(mediaSourceUrl("http://127.0.0.1:9/t/file/a.mp4", "small")).toBe("http://127.0.0.1:9/t/file/a.mp4");
    expect(mediaSourceUrl("")).toBe("");
  });
});
