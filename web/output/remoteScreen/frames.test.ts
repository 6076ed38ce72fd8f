// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Template, TemplateLayer } from "../../content/model";
import { PRODUCT_SITE_URL } from "../../services/cloud/config";

const capture = vi.hoisted(() => ({ fn: vi.fn<(url: string) => Promise<string | null>>() }));
vi.mock("../../render/videoStill", () => ({ captureVideoStill: (u: string) => capture.fn(u) }));

import { buildWebScreenFrame, WEB_SCREEN_COPTIC_FONT_STACK } from "./frames";
import { blankFrameInput, mirrorImageUrl, RemoteStills, type WebScreenFrameInput } from "./frameInput";
import { measureAutoFitSize } from "../../render/fitText";
import {
  imageLook,
  imageLookStyle,
  layerFontSize,
  textLook,
  textLookStyle,
  textShadowed,
} from "../../render/layerStyle";

const site = (name: string) => `${PRODUCT_SITE_URL}/images/${name}`;

function layer(id: string, extra: Partial<TemplateLayer>): TemplateLayer {
  return { id, name: id, type: "text", visible: true, ...extra };
}
function template(layers: TemplateLayer[], extra: Partial<Template> = {}): Template {
  return { id: "t", name: "t", defaultImageUrl: "", layers, ...extra };
}
function input(extra: Partial<WebScreenFrameInput>): WebScreenFrameInput {
  return { ...blankFrameInput("current"), ...extra };
}

beforeEach(() => {
  capture.fn.mockReset();
});
afterEach(() => {
  vi.restoreAllMocks();
  delete window.__ZLM__;
});

describe("mirrorImageUrl", () => {
  it.each([
    ["", null],
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["/assets/background-videos/loop1.mp4", site("Loop1.mp4")],
    ["/assets/background-images/BG3.JPG?v=2", site("bg3.jpg")],
    ["/assets/x/Logo_wide.png#top", site("Logo_wide.png")],
    ["/assets/background-images/mine.jpg", null],
    ["/images/bg.png", null],
    ["zlm://localhost/assets/background-images/bg2.jpg", site("bg2.jpg")],
    ["http://LOCALHOST:5173/assets/background-videos/ocean.mp4", site("ocean.mp4")],
    ["http://127.0.0.1:4711/tok/asset/assets/background-videos/loop2.mp4", site("Loop2.mp4")],
    ["http://127.0.0.1:4711/tok/file/home/u/Pictures/bg.png", null],
    ["zlm://localhost/index.html", null],
    ["https://example.org/a.jpg", "https://example.org/a.jpg"],
    ["http://localhost.example.org/a.jpg", "http://localhost.example.org/a.jpg"],
    ["/home/u/Pictures/bg.png", null],
    ["C:\\Users\\u\\bg.png", null],
  ])("%s → %s", (url, want) => {
    expect(mirrorImageUrl(url)).toBe(want);
  });

  it("treats the file listener's host as this program's even when it is not loopback by name", () => {
    window.__ZLM__ = { ...(window.__ZLM__ ?? {}), fileBase: "http://files.internal:9/t" } as typeof window.__ZLM__;
    expect(mirrorImageUrl("http://files.internal:9/t/file/x/bg.png")).toBeNull();
  });
});

const declarations = (el: Element | null): Record<string, string> =>
  Object.fromEntries(
    (el?.getAttribute("style") ?? "")
      .split(";")
      .filter(Boolean)
      .map((d) => [d.slice(0, d.indexOf(":")), d.slice(d.indexOf(":") + 1)]),
  );
const dom = (html: string) => {
  const root = document.createElement("div");
  root.innerHTML = html;
  return root;
};

describe("buildWebScreenFrame", () => {
  const bgVideo = layer("bg", { type: "background", bgType: "video", bgUrl: "/assets/background-videos/loop1.mp4" });

  it("draws a built-in background video from the product site and a local picture as the dark gradient", () => {
    const f = buildWebScreenFrame(input({ template: template([bgVideo]) }));
    expect(f.full).toContain(`<video src="${site("Loop1.mp4")}" autoplay muted loop playsinline`);
    const local = buildWebScreenFrame(
      input({
        template: template([
          layer("bg", { type: "background", bgType: "image", bgUrl: "http://127.0.0.1:1/t/file/a.png" }),
        ]),
      }),
    );
    expect(local.full).toContain("background:linear-gradient(135deg, #1a1a2e, #16213e, #0f3460);");
    expect(local.full).not.toContain("127.0.0.1");
  });

  it("sizes text from the stored fit, else the layer size plus the delta with a floor of 8", () => {
    const t = template([
      layer("v", { isDynamic: true, fontSize: 12 }),
      layer("s", { staticText: "ثابت", fontSize: 12 }),
    ]);
    const f = buildWebScreenFrame(input({ template: t, content: "نص", fontDelta: -10 }));
    expect(f.verse).toContain("font-size:calc(var(--u) * 8.00);");
    expect(f.frame).toContain("font-size:calc(var(--u) * 12.00);");
    const fitted = buildWebScreenFrame(input({ template: t, content: "نص", fontDelta: -10, fontSizes: { v: 141 } }));
    expect(fitted.verse).toContain("font-size:calc(var(--u) * 141.00);");
  });

  it("keeps an auto-fitted line within 601.6 design pixels of the default box and never above 300", () => {
    // jsdom lays nothing out: one wrapped line per 1.55 × size, three lines for the text.
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
      return parseFloat(this.style.fontSize || "0") * 1.55 * 3;
    });
    const size = measureAutoFitSize("سطر واحد طويل", {});
    expect(size * 1.55 * 3).toBeLessThanOrEqual(601.6);
    expect((size + 1) * 1.55 * 3).toBeGreaterThan(601.6);
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(1);
    expect(measureAutoFitSize("قصير", { w: 1728, h: 640 })).toBe(300);
  });

  it("offers a layer's family as font, never Tajawal or a Coptic layer, and writes Coptic with the web stack", () => {
    const coptic = layer("c", { isDynamic: true, liturgyLanguage: "coptic", fontFamily: "Amiri" });
    const cases: [TemplateLayer[], string | null][] = [
      [[coptic, layer("a", { isDynamic: true, fontFamily: "Amiri" })], "Amiri"],
      [[layer("t", { fontFamily: " tajawal " }), layer("b", { fontFamily: "Cairo", isDynamic: true })], "Cairo"],
      [[layer("s", { fontFamily: "A, B" }), layer("e", { fontFamily: "  " })], null],
      [[coptic], null],
    ];
    for (const [layers, want] of cases) {
      expect(buildWebScreenFrame(input({ template: template(layers), content: "x" })).font).toBe(want);
    }
    const f = buildWebScreenFrame(
      input({
        template: template([coptic]),
        liturgyContents: { arabic: "", coptic: "ⲡⲓ", copticArabic: "", english: "" },
      }),
    );
    expect(f.verse).toContain(`font-family:${WEB_SCREEN_COPTIC_FONT_STACK.replace(/"/g, "'")};`);
  });

  it("escapes the text and neutralises values that could leave the style attribute", () => {
    const t = template([layer("v", { isDynamic: true, color: 'red;"><script>x</script>' })]);
    const f = buildWebScreenFrame(input({ template: t, content: `<b>"a" & 'b'</b>\nسطر` }));
    expect(f.verse).toContain("&lt;b&gt;&quot;a&quot; &amp; &#39;b&#39;&lt;/b&gt;\nسطر");
    expect(f.full).not.toContain("<script>");
    expect(f.full).not.toContain("<b>");
    // A colour that is no colour is left out, as the live windows' style object leaves it out.
    expect(f.verse).not.toMatch(/[;"]color:/);
    expect(f.verse).not.toContain("script");
  });

  it("writes a hostile scene's values only where they pass the grammar of their kind", () => {
    const evil = "https://evil.example/x";
    const escape = `;position:fixed;inset:0;z-index:99;background:url(${evil})`;
    const hostile = template([
      layer("t", {
        isDynamic: true,
        color: `#fff${escape}`,
        fontFamily: `A, B${escape}`,
        fontWeight: `bold${escape}` as TemplateLayer["fontWeight"],
        fontStyle: `italic${escape}` as TemplateLayer["fontStyle"],
        textAlign: `left${escape}` as TemplateLayer["textAlign"],
        fontSize: `72px${escape}` as unknown as number,
        rotation: `0deg)${escape};transform:rotate(0` as unknown as number,
        textShadowColor: `red${escape}`,
        textOutlineWidth: 2,
        textOutlineColor: `url(${evil})`,
      }),
      layer("s", {
        type: "shape",
        shapeKind: "rect" as TemplateLayer["shapeKind"],
        fill: `url(${evil})`,
        strokeWidth: 3,
        strokeColor: `red${escape}`,
      }),
      layer("c", {
        type: "shape",
        fill: `linear-gradient(red, url(${evil}))`,
        opacity: `1${escape}` as unknown as number,
      }),
      layer("i", {
        type: "image",
        imageUrl: "/assets/Logo.png",
        imageFit: `cover${escape}` as TemplateLayer["imageFit"],
        imageShadowColor: `var(--u)${escape}`,
        imageOutlineWidth: 2,
        imageOutlineColor: `image-set(url(${evil}) 1x)`,
      }),
      layer("bg", {
        type: "background",
        bgType: "gradient",
        bgGradientFrom: `red), url(${evil}`,
        bgGradientTo: "#000",
      }),
    ]);
    const f = buildWebScreenFrame(input({ template: hostile, content: "نص" }));
    expect(f.full).not.toContain("evil");
    expect(f.full).not.toContain("z-index");
    expect(f.full.match(/position:fixed/g)).toHaveLength(1);
    const root = dom(f.full);
    const text = root.querySelector('[style*="line-height"]')!;
    expect(declarations(text)).toMatchObject({
      "font-weight": "bold",
      "font-style": "normal",
      "text-align": "center",
      "font-size": "calc(var(--u) * 0.00)",
    });
    expect(declarations(text)).not.toHaveProperty("color");
    expect(declarations(text)).not.toHaveProperty("font-family");
    expect(declarations(text)).not.toHaveProperty("text-shadow");

    // The same kinds of value, well formed, are all written.
    const fair = template([
      layer("t", {
        isDynamic: true,
        color: "rgba(255, 0, 0, 0.5)",
        fontFamily: "'Noto Naskh Arabic', serif",
        textShadowColor: "#00000080",
      }),
      layer("c", {
        type: "shape",
        shapeKind: "circle",
        fill: "linear-gradient(135deg, #fff 0%, hsl(200, 50%, 40%) 100%)",
      }),
    ]);
    const good = buildWebScreenFrame(input({ template: fair, content: "نص" })).full;
    expect(good).toContain("color:rgba(255, 0, 0, 0.5);");
    expect(good).toContain("font-family:'Noto Naskh Arabic', serif;");
    expect(good).toContain("text-shadow:calc(var(--u) * 0.00) calc(var(--u) * 2.00) calc(var(--u) * 4.00) #00000080;");
    expect(good).toContain("background:linear-gradient(135deg, #fff 0%, hsl(200, 50%, 40%) 100%);");
  });

  it("leaves markup in any text a viewer draws inert: no element, handler or script comes from it", () => {
    const hostile = '<img src="x" onerror="alert(1)"><script>alert(2)</script><svg onload="alert(3)">';
    const t = template([
      layer("now", { isDynamic: true }),
      layer("next", { isDynamic: true, dynamicSource: "next" }),
      layer("ref", { isDynamic: true, dynamicSource: "reference" }),
      layer("fixed", { staticText: hostile }),
    ]);
    const f = buildWebScreenFrame(
      input({ template: t, content: hostile, nextContent: hostile, verseReference: hostile }),
    );
    for (const html of [f.full, f.verse]) {
      const root = document.createElement("div");
      root.innerHTML = html;
      expect(root.querySelectorAll("img,script,svg")).toHaveLength(0);
      const handlers = [...root.querySelectorAll("*")].flatMap((e) =>
        e.getAttributeNames().filter((n) => n.startsWith("on")),
      );
      expect(handlers).toEqual([]);
    }
    // the text itself is what the screen reads
    const root = document.createElement("div");
    root.innerHTML = f.full;
    expect(root.textContent!.split(hostile)).toHaveLength(5);
  });

  it("changes only the verse when only the live text changes, and stacks the first listed layer in front", () => {
    const t = template([
      layer("front", { isDynamic: true }),
      layer("back", { isDynamic: true, dynamicSource: "next" }),
      layer("logo", { type: "image", imageUrl: "/assets/Logo.png" }),
      layer("mine", { type: "image", imageUrl: "/home/u/me.png" }),
      bgVideo,
    ]);
    const a = buildWebScreenFrame(input({ template: t, content: "أ", nextContent: "ب" }));
    const b = buildWebScreenFrame(input({ template: t, content: "ج", nextContent: "ب" }));
    expect(a.frame).toBe(b.frame);
    expect(a.verse).not.toBe(b.verse);
    expect(a.verse.indexOf(">ب<")).toBeLessThan(a.verse.indexOf(">أ<"));
    expect(a.full).toContain(site("Logo.png"));
    expect(a.full).not.toContain("me.png");
    expect(a.full.indexOf('id="verse-container"')).toBeGreaterThan(a.full.indexOf(site("Logo.png")));
  });

  it("black and default modes carry no verse and no font", () => {
    const t = template([layer("v", { isDynamic: true, fontFamily: "Amiri" })], { defaultImageUrl: "/assets/bg.png" });
    const black = buildWebScreenFrame(input({ template: t, mode: "black", content: "x" }));
    expect(black).toMatchObject({ verse: "", font: null });
    expect(black.full).toBe(black.frame);
    expect(black.full).not.toContain("x</div>");
    const def = buildWebScreenFrame(input({ template: t, mode: "default", defaultImageUrl: "/assets/bg.png" }));
    expect(def).toMatchObject({ verse: "", font: null });
    expect(def.full).toContain(`<img src="${site("bg.png")}"`);
  });
});

// The remote screen writes the live canvas's layer decisions in design units: the same values,
// an empty one left out as the canvas's style object leaves it out.
describe("the remote screen's looks are the live canvas's", () => {
  const units = (v: unknown) =>
    typeof v === "number"
      ? `calc(var(--u) * ${v.toFixed(2)})`
      : String(v).replace(/(-?[\d.]+)px/g, (_, n: string) => `calc(var(--u) * ${Number(n).toFixed(2)})`);
  const liveValues = (style: Record<string, unknown>, names: Record<string, string>) =>
    Object.fromEntries(
      Object.entries(names)
        .filter(([key]) => style[key] !== undefined && style[key] !== "")
        .map(([key, css]) => [css, units(style[key])]),
    );
  const picked = (d: Record<string, string>, names: string[]) =>
    Object.fromEntries(names.filter((n) => d[n] !== undefined).map((n) => [n, d[n]]));

  const TEXT_NAMES = {
    justifyContent: "justify-content",
    fontWeight: "font-weight",
    fontStyle: "font-style",
    color: "color",
    textAlign: "text-align",
    fontSize: "font-size",
    WebkitTextStroke: "-webkit-text-stroke",
    paintOrder: "paint-order",
    textShadow: "text-shadow",
  };
  it.each([
    ["the defaults", {}],
    ["an empty colour", { color: "" }],
    ["a shadow of an empty colour", { textShadowColor: "" }],
    ["a shadow at offset 0", { textShadowOffsetX: 0, textShadowOffsetY: 0, textShadowColor: "red" }],
    ["an inside outline", { textOutlineWidth: 2, textOutlinePosition: "inside", textOutlineColor: "#00f" }],
    ["a centred outline", { textOutlineWidth: 3, textOutlinePosition: "center" }],
    [
      "its own look",
      { color: "red", fontWeight: "normal", fontStyle: "italic", textAlign: "left", textVerticalAlign: "top" },
    ],
    ["a small static size", { isDynamic: false, staticText: "ثابت", fontSize: 5 }],
  ] as const)("text: %s", (_, more) => {
    const l = layer("v", { isDynamic: true, fontSize: 40, ...more });
    const live = textLookStyle(textLook(l, textShadowed(l)), layerFontSize(l, {}, true, 0), 1) as Record<
      string,
      unknown
    >;
    const f = buildWebScreenFrame(input({ template: template([l]), content: "نص" }));
    const box = dom(f.full).querySelector('[style*="line-height"]');
    expect(picked(declarations(box), Object.values(TEXT_NAMES))).toEqual(liveValues(live, TEXT_NAMES));
  });

  it.each([
    ["the defaults", {}],
    ["a shadow at offset 0", { imageShadowColor: "red", imageShadowOffsetX: 0, imageShadowBlur: 2 }],
    [
      "an outline and a fit",
      { imageOutlineWidth: 3, imageOutlineColor: "#123456", imageFit: "cover", imageOpacity: 50 },
    ],
  ] as const)("image: %s", (_, more) => {
    const l = layer("i", { type: "image", imageUrl: "/assets/Logo.png", ...more });
    const live = imageLookStyle(imageLook(l), 1) as Record<string, unknown>;
    const root = dom(buildWebScreenFrame(input({ template: template([l]) })).full);
    const img = root.querySelector(`img[src="${site("Logo.png")}"]`);
    const remote = { ...declarations(img!.parentElement), ...declarations(img) };
    const names = { objectFit: "object-fit", opacity: "opacity", filter: "filter", outline: "outline" };
    const want = { ...liveValues(live, names), opacity: String(live.opacity) };
    expect(picked(remote, Object.values(names))).toEqual(want);
  });
});

describe("the remote screen's stills", () => {
  it("captures each local video once, bumps the version on arrival, and a default video shows its still", async () => {
    capture.fn.mockImplementation(async (url) =>
      url.includes("fail") ? null : `data:image/jpeg;base64,${url.length}`,
    );
    const local = "http://127.0.0.1:1/t/file/clip.mp4";
    const t = template(
      [
        layer("bg", { type: "background", bgType: "video", bgUrl: "/assets/background-videos/loop1.mp4" }),
        layer("vid", { type: "video", videoUrl: "http://127.0.0.1:1/t/file/fail.mp4", visible: false }),
      ],
      { defaultImageUrl: local },
    );
    const stills = new RemoteStills();
    stills.request(t, "default", null);
    stills.request(t, "default", null);
    await Promise.resolve();
    await Promise.resolve();
    expect(capture.fn.mock.calls.map((c) => c[0]).sort()).toEqual(["http://127.0.0.1:1/t/file/fail.mp4", local].sort());
    expect(stills.version()).toBe(1);
    stills.request(t, "default", null);
    expect(capture.fn).toHaveBeenCalledTimes(2);
    const f = buildWebScreenFrame(
      input({ template: t, mode: "default", defaultImageUrl: local, stills: stills.all() }),
    );
    expect(f.full).toContain(`<img src="data:image/jpeg;base64,${local.length}"`);
  });

  // A default screen's video gets a still whatever its container, by the one video-address rule.
  it.each([
    ["clip.mp4", true],
    ["clip.MKV", true],
    ["clip.avi?v=2", true],
    ["clip.m4v#t=3", true],
    ["picture.png", false],
    ["clip.mp4.png", false],
  ])("a default screen of %s asks for a still: %s", (name, asked) => {
    capture.fn.mockResolvedValue(null);
    const url = `http://127.0.0.1:1/t/file/${name}`;
    new RemoteStills().request(template([], { defaultImageUrl: url }), "default", null);
    expect(capture.fn.mock.calls.map((c) => c[0])).toEqual(asked ? [url] : []);
  });
});
