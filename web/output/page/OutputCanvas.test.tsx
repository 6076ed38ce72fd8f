// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, render, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "framer-motion";
import type { Template, TemplateLayer } from "../../content/model";
import { INITIAL_PAYLOAD } from "./OutputPage";
import type { CanvasContent } from "../../render/payload";
import { OutputCanvas } from "./OutputCanvas";
import { cssUrl } from "../../render/background";
import { jpegHead, pngHead } from "../../content/bitmapHeads.fixture";

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const text = (id: string, extra: Partial<TemplateLayer> = {}): TemplateLayer => ({
  id,
  type: "text",
  name: id,
  visible: true,
  isDynamic: true,
  ...extra,
});
const tpl = (layers: TemplateLayer[]): Template => ({ id: "t", name: "t", defaultImageUrl: "", layers });
const content = (extra: Partial<CanvasContent> = {}): CanvasContent => {
  const { presetId: _p, templateSame: _s, ...rest } = INITIAL_PAYLOAD;
  return { ...rest, content: "نص", transitionType: "none", ...extra };
};
const draw = (c: CanvasContent, props: Partial<Parameters<typeof OutputCanvas>[0]> = {}) =>
  render(<OutputCanvas content={c} {...props} />).container;

it.each([
  ["/assets/background-images/bg3.jpg", 'url("/assets/background-images/bg3.jpg")'],
  ['/media/say "amen".jpg', 'url("/media/say %22amen%22.jpg")'],
  ["/media/a\\b.jpg", 'url("/media/a%5Cb.jpg")'],
])("cssUrl(%s)", (url, want) => {
  expect(cssUrl(url)).toBe(want);
});

describe("background", () => {
  const bg = (extra: Partial<TemplateLayer>): TemplateLayer => ({
    id: "bg",
    type: "background",
    name: "bg",
    visible: true,
    ...extra,
  });
  const inner = (c: HTMLElement) => c.querySelector<HTMLElement>("[data-canvas-inner]")!;
  it.each([
    ["colour", { bgType: "color", bgColor: "#123456" }, "rgb(18, 52, 86)"],
    ["colour without one", { bgType: "color" }, "rgb(0, 0, 0)"],
    ["gradient", { bgType: "gradient" }, "linear-gradient(135deg, rgb(0, 0, 0), rgb(51, 51, 51))"],
    ["image without an address", { bgType: "image" }, "rgb(17, 17, 17)"],
    ["video", { bgType: "video", bgUrl: "/media/v.mp4" }, "rgb(0, 0, 0)"],
  ] as const)("%s", (_name, extra, want) => {
    const c = draw(content({ template: tpl([bg(extra)]) }));
    expect(inner(c).style.background).toBe(want);
  });

  it("an image covers, centred, not repeated; the first visible background wins", () => {
    const c = draw(
      content({
        template: tpl([
          bg({ id: "off", visible: false, bgType: "color", bgColor: "#f00" }),
          bg({ bgType: "image", bgUrl: "/b.jpg" }),
          bg({ id: "b2", bgType: "color", bgColor: "#0f0" }),
        ]),
      }),
    );
    const s = inner(c).style;
    expect(s.backgroundImage).toBe('url("/b.jpg")');
    expect(s.backgroundSize).toBe("cover");
    expect(s.backgroundRepeat).toBe("no-repeat");
  });

  it("a video background plays the full loop file in live form and a light one in a preview", () => {
    const layers = [bg({ bgType: "video", bgUrl: "/assets/background-videos/loop4.mp4" })];
    const live = draw(content({ template: tpl(layers) })).querySelector("[data-background-video]")!;
    expect(live.getAttribute("src")).toBe("/assets/background-videos/loop4.mp4");
    cleanup();
    const preview = draw(content({ template: tpl(layers) }), { live: false }).querySelector("[data-background-video]")!;
    expect(preview.getAttribute("src")).toBe("/assets/background-videos/loop4.small.mp4");
  });
});

describe("text sizes", () => {
  it("measures auto-fit layers with text and uses them scaled to the canvas", () => {
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
      return parseFloat(this.style.fontSize || "0") * 4;
    });
    const t = tpl([
      text("fit"),
      text("fixed", { fontAutoScale: false, fontSize: 50 }),
      text("empty", { dynamicSource: "next" }),
    ]);
    const c = draw(content({ template: t, canvasW: 960, canvasH: 540, fontDelta: 2 }));
    const size = (id: string) => c.querySelector<HTMLElement>(`[data-layer-id=${id}]`)?.style.fontSize;
    expect(size("fit")).toBe("75px"); // 150 measured, × 0.5
    expect(size("empty")).toBe("37px"); // no text, nothing measured: (72 + 2) × 0.5
    expect(size("fixed")).toBe("26px"); // (50 + 2) × 0.5
  });

  it("auto-fit off uses the fixed size", () => {
    const t = tpl([
      text("a", { fontSize: 60 }),
      text("s", { isDynamic: false, staticText: "ثابت", fontSize: 30, fontAutoScale: true }),
    ]);
    const off = draw(content({ template: t, fontAutoScale: false, fontDelta: -100 }));
    expect(off.querySelector<HTMLElement>("[data-layer-id=a]")!.style.fontSize).toBe("8px"); // never below 8
    expect(off.querySelector<HTMLElement>("[data-layer-id=s]")!.style.fontSize).toBe("30px");
  });
});

describe("layers", () => {
  it("each kind takes its defaults and the sources pick their texts", () => {
    const t = tpl([
      text("ref", { dynamicSource: "reference" }),
      text("next", { dynamicSource: "next" }),
      text("en", { liturgyLanguage: "english" }),
      {
        id: "img",
        type: "image",
        name: "img",
        visible: true,
        imageUrl: "/i.png",
        imageShadowColor: "#000",
        imageOutlineWidth: 3,
      },
      { id: "noimg", type: "image", name: "noimg", visible: true },
      { id: "shape", type: "shape", name: "shape", visible: true },
      { id: "vid", type: "video", name: "vid", visible: true, videoUrl: "/v.mp4" },
    ]);
    t.mergeMissingLanguage = false;
    const c = draw(
      content({ template: t, verseReference: "يو 1: 1", nextContent: "التالية", canvasW: 1920, canvasH: 1080 }),
    );
    const el = (id: string) => c.querySelector<HTMLElement>(`[data-layer-id=${id}]`);
    expect(el("ref")!.textContent).toBe("يو 1: 1");
    expect(el("next")!.textContent).toBe("التالية");
    expect(el("en")!.textContent).toBe(""); // no liturgy contents: an English layer stays empty
    expect(el("img")!.style.width).toBe("200px");
    const img = el("img")!.querySelector("img")!;
    expect(img.style.objectFit).toBe("contain");
    expect(img.style.filter).toBe("drop-shadow(4px 4px 8px #000)");
    expect(img.style.outline).toBe("3px solid #ffffff");
    expect(el("noimg")).toBeNull();
    expect(el("shape")!.style.width).toBe("400px");
    expect(el("vid")!.style.width).toBe("1920px");
    expect(el("vid")!.querySelector("video")!.loop).toBe(true);
  });

  it("the language merge applies: plain text is Arabic, so the English box goes to the Arabic layer", () => {
    const t = tpl([
      text("ar", { x: 0, y: 0, w: 960, h: 540 }),
      text("en", { liturgyLanguage: "english", x: 960, y: 540, w: 960, h: 540 }),
    ]);
    const c = draw(content({ template: t }));
    expect(Array.from(c.querySelectorAll<HTMLElement>("[data-layer-id]")).map((e) => e.dataset.layerId)).toEqual([
      "ar",
    ]);
    expect(c.querySelector<HTMLElement>("[data-layer-id=ar]")!.style.width).toBe("1920px");
  });

  it("a bilingual slide lays each language out in its own direction", () => {
    const t = tpl([
      text("ar", { liturgyLanguage: "arabic" }),
      text("en", { liturgyLanguage: "english" }),
      text("ref", { dynamicSource: "reference" }),
    ]);
    t.mergeMissingLanguage = false;
    const liturgyContents = {
      arabic: "لأنه هكذا أحب الله العالم.",
      english: "For God so loved the world.",
      coptic: "",
      copticArabic: "",
    };
    const c = draw(content({ template: t, liturgyContents, verseReference: "يوحنا 3:16" }));
    const dir = (id: string) => c.querySelector<HTMLElement>(`[data-layer-id=${id}]`)!.style.direction;
    // an English sentence laid out right to left would show its full stop at its start
    expect([dir("ar"), dir("en"), dir("ref")]).toEqual(["rtl", "ltr", "rtl"]);
  });

  it("outline and shadow are scaled by the smaller canvas factor; rotation is applied", () => {
    const t = tpl([text("a", { textOutlineWidth: 2, textShadowBlur: 10, rotation: 15 })]);
    const el = draw(content({ template: t, canvasW: 960, canvasH: 1080 })).querySelector<HTMLElement>(
      "[data-layer-id=a]",
    )!;
    expect(el.style.textShadow).toBe("0px 1px 5px rgba(0,0,0,0.8)");
    expect(el.style.transform).toBe("rotate(15deg)");
    expect(el.getAttribute("style")).toContain("-webkit-text-stroke: 2px #000000");
  });

  it("a preview without screen modes still shows the slide in black mode", () => {
    const t = tpl([text("a")]);
    const c = draw(content({ template: t, isBlank: true }), { screenModes: false });
    expect(c.querySelector("[data-layer-id=a]")).not.toBeNull();
    expect(c.querySelector("[data-black-screen]")).toBeNull();
  });
});

describe("tool overlays", () => {
  it.each([
    ["above", ["الخطبة", "05:07"]],
    ["below", ["05:07", "الخطبة"]],
  ] as const)("the timer title %s the clock", (titlePosition, order) => {
    const c = draw(
      content({ timerOverlay: { label: "05:07", bgColor: "#111", fontSize: 100, title: "الخطبة", titlePosition } }),
    );
    const box = c.querySelector<HTMLElement>("[data-timer-overlay]")!;
    expect(box.style.zIndex).toBe("45");
    expect(Array.from(box.children).map((e) => e.textContent)).toEqual(order);
    const title = Array.from(box.children).find((e) => e.textContent === "الخطبة") as HTMLElement;
    expect(title.style.fontSize).toBe("38px");
  });

  it("the instruction holds its markup in the inheriting block", () => {
    const c = draw(content({ instructionOverlay: { html: "<b>قفوا</b>", bgColor: "#222", fontSize: 64 } }));
    const block = c.querySelector<HTMLElement>("[data-instruction-overlay] .instruction-html")!;
    expect(block.innerHTML).toBe("<b>قفوا</b>");
    expect(block.style.fontSize).toBe("64px");
    expect(block.style.direction).toBe("rtl");
  });

  it("tool overlays can be left to the caller", () => {
    const c = draw(
      content({ timerOverlay: { label: "1", bgColor: "#111", fontSize: 10, title: "", titlePosition: "above" } }),
      { toolOverlays: false },
    );
    expect(c.querySelector("[data-timer-overlay]")).toBeNull();
  });

  it("draws strokes of two or more points in order; highlights are translucent and multiply", () => {
    const strokes = content({
      canvasW: 1280,
      canvasH: 720,
      drawOverlay: {
        strokes: [
          {
            id: "a",
            points: [
              { x: 1, y: 2 },
              { x: 3, y: 4 },
              { x: 5, y: 6 },
            ],
            color: "#f00",
            size: 4,
            mode: "pen",
          },
          { id: "dot", points: [{ x: 9, y: 9 }], color: "#f00", size: 4, mode: "pen" },
          {
            id: "b",
            points: [
              { x: 0, y: 0 },
              { x: 10, y: 10 },
            ],
            color: "#ff0",
            size: 20,
            mode: "highlight",
          },
        ],
      },
    });
    const c = draw(strokes);
    const svg = c.querySelector("[data-draw-overlay]")!;
    expect(svg.getAttribute("viewBox")).toBe("0 0 1280 720");
    expect(svg.getAttribute("preserveAspectRatio")).toBe("none");
    const paths = Array.from(svg.querySelectorAll("path"));
    // Points and widths are design pixels: a 1280 × 720 canvas draws them at 2/3.
    const numbers = (d: string | null) =>
      (d ?? "").match(/-?\d+(\.\d+)?/g)!.map((n) => Math.round(Number(n) * 1000) / 1000);
    expect(paths.map((p) => numbers(p.getAttribute("d")))).toEqual([
      [0.667, 1.333, 2, 2.667, 3.333, 4],
      [0, 0, 6.667, 6.667],
    ]);
    expect(paths.map((p) => Number(p.getAttribute("stroke-width")).toFixed(3))).toEqual(["2.667", "13.333"]);
    expect(paths[0].getAttribute("stroke-linecap")).toBe("round");
    expect(paths[1].style.opacity).toBe("0.45");
    expect(paths[1].style.mixBlendMode).toBe("multiply");
    // The console's preview draws the same highlight translucent, without blending.
    const preview = draw(strokes, { live: false }).querySelectorAll("[data-draw-overlay] path")[1] as SVGElement;
    expect(preview.style.opacity).toBe("0.45");
    expect(preview.style.mixBlendMode).toBe("");
  });
});

describe("the background video under an opaque cover", () => {
  // jsdom plays nothing: each element keeps its own paused flag, and the calls are counted.
  const fakeMedia = () => {
    const paused = new WeakMap<HTMLMediaElement, boolean>();
    vi.spyOn(HTMLMediaElement.prototype, "paused", "get").mockImplementation(function (this: HTMLMediaElement) {
      return paused.get(this) ?? false;
    });
    const pause = vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(function (this: HTMLMediaElement) {
      paused.set(this, true);
    });
    const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
      paused.set(this, false);
      return Promise.resolve();
    });
    return { pause, play, isPaused: (el: HTMLMediaElement) => paused.get(el) ?? false };
  };
  const withVideo = (extra: Partial<CanvasContent> = {}) =>
    content({
      template: tpl([
        { id: "bg", type: "background", name: "bg", visible: true, bgType: "video", bgUrl: "/media/loop.mp4" },
      ]),
      ...extra,
    });
  const bgVideo = (c: HTMLElement) => c.querySelector<HTMLVideoElement>("[data-background-video]")!;
  const page = { mediaOverlay: { type: "image", url: "/slide-1.png" } } as const;

  it.each([
    ["the black screen", { isBlank: true }, true],
    ["a default image", { isDefault: true, defaultImageUrl: "/d.jpg" }, true],
    ["a page image, once faded in", page, true],
    ["a media video, once faded in", { mediaOverlay: { type: "video", url: "/m.mp4" } }, true],
    // the overlay is hidden on a default screen without an image, and the text is drawn over it
    ["a page image on a default screen without an image", { ...page, isDefault: true, defaultImageUrl: "" }, false],
    [
      "a timer over the slide",
      { timerOverlay: { label: "1", bgColor: "#111", fontSize: 10, title: "", titlePosition: "above" } },
      false,
    ],
  ] as const)("%s: held %s", async (_name, extra, held) => {
    const media = fakeMedia();
    // A page image drawn beside it in a second canvas fences the absence: its fade-in has ended.
    const fence = draw(withVideo(page));
    const c = draw(withVideo(extra as Partial<CanvasContent>));
    await waitFor(() => expect(media.isPaused(bgVideo(fence))).toBe(true));
    expect(media.isPaused(bgVideo(c))).toBe(held);
  });

  it("goes on as the cover leaves, and a preview's video is never held", async () => {
    const media = fakeMedia();
    const view = render(<OutputCanvas content={withVideo(page)} />);
    const preview = draw(withVideo(page), { live: false });
    await waitFor(() => expect(media.isPaused(bgVideo(view.container))).toBe(true));
    expect(media.pause).toHaveBeenCalledTimes(1);
    view.rerender(<OutputCanvas content={withVideo()} />);
    await waitFor(() => expect(media.isPaused(bgVideo(view.container))).toBe(false));
    expect(media.play).toHaveBeenCalledTimes(1);
    expect(media.isPaused(bgVideo(preview))).toBe(false);
  });
});

describe("pictures by address", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("an image layer and a background by web address are drawn once read, an SVG probe never", async () => {
    let bomb = '<g id="l0"><rect width="1" height="1"/></g>';
    for (let k = 1; k <= 24; k++) bomb += `<g id="l${k}"><use href="#l${k - 1}"/><use href="#l${k - 1}"/></g>`;
    const bytes: Record<string, BodyInit> = {
      "https://example.org/cross.png": pngHead(16, 16),
      "https://example.org/bg.jpg": jpegHead(16, 16),
      "https://example.org/probe.png": `<svg xmlns="http://www.w3.org/2000/svg"><defs>${bomb}</defs><use href="#l24"/></svg>`,
    };
    vi.stubGlobal("fetch", async (url: string) => new Response(bytes[url]));
    const layers: TemplateLayer[] = [
      { id: "bg", type: "background", name: "bg", visible: true, bgType: "image", bgUrl: "https://example.org/bg.jpg" },
      { id: "a", type: "image", name: "a", visible: true, imageUrl: "https://example.org/cross.png" },
      { id: "b", type: "image", name: "b", visible: true, imageUrl: "https://example.org/probe.png" },
    ];
    const c = draw(content({ template: tpl(layers) }));
    const sources = () => [...c.querySelectorAll("img")].map((i) => i.getAttribute("src")).filter(Boolean);
    const background = () => c.querySelector<HTMLElement>("[data-canvas-inner]")!.style.backgroundImage;
    // nothing of them reaches the page before it is read
    expect(sources()).toEqual([]);
    expect(background()).not.toContain("bg.jpg");
    await waitFor(() => expect(sources()).toEqual(["https://example.org/cross.png"]));
    await waitFor(() => expect(background()).toBe('url("https://example.org/bg.jpg")'));
  });
});
