// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import type { OutputPreset, Template, TemplateLayer } from "../content/model";

// Stills appear when the test says so; the fitting pass is counted.
const stills = vi.hoisted(() => new Map<string, string>());
vi.mock("../render/videoStill", () => ({
  useVideoStill: (url: string | null | undefined) => (url ? (stills.get(url) ?? null) : null),
}));
const fitCalls = vi.hoisted(() => ({ n: 0 }));
vi.mock("../render/fitText", async (importOriginal) => {
  const real = await importOriginal<typeof import("../render/fitText")>();
  return {
    ...real,
    fitFontSize: (...args: Parameters<typeof real.fitFontSize>) => {
      fitCalls.n++;
      return 50;
    },
  };
});

const { backgroundLayerCss, MiniOutputRenderer } = await import("./MiniOutputRenderer");
const { liturgyContentsOf } = await import("../render/onAir");

// Observers the test drives by hand.
type Callback = (entries: Array<{ isIntersecting?: boolean; contentRect?: { width: number } }>) => void;
const observers = { intersect: [] as Callback[], resize: [] as Callback[], disconnected: 0 };
class FakeIntersectionObserver {
  constructor(
    cb: Callback,
    public options: IntersectionObserverInit,
  ) {
    observers.intersect.push(cb);
  }
  observe() {}
  disconnect() {
    observers.disconnected++;
  }
}
class FakeResizeObserver {
  constructor(cb: Callback) {
    observers.resize.push(cb);
  }
  observe() {}
  disconnect() {
    observers.disconnected++;
  }
}

beforeEach(() => {
  stills.clear();
  fitCalls.n = 0;
  observers.intersect = [];
  observers.resize = [];
  observers.disconnected = 0;
  vi.stubGlobal("IntersectionObserver", FakeIntersectionObserver);
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const near = (on = true) => act(() => observers.intersect.forEach((cb) => cb([{ isIntersecting: on }])));
const resize = (width: number) => act(() => observers.resize.forEach((cb) => cb([{ contentRect: { width } }])));

const layer = (id: string, patch: Partial<TemplateLayer>): TemplateLayer => ({
  id,
  name: id,
  type: "text",
  visible: true,
  ...patch,
});
const template = (layers: TemplateLayer[], patch: Partial<Template> = {}): Template => ({
  id: "t",
  name: "t",
  defaultImageUrl: "",
  layers,
  ...patch,
});
const preset = (layerVisibility: Record<string, boolean> = {}): OutputPreset => ({
  id: "p",
  name: "p",
  screenTarget: "none",
  templateId: "t",
  layerVisibility,
  isLive: false,
});

const BG = layer("bg", { type: "background", bgType: "color", bgColor: "#123456" });
const MAIN = layer("main", { isDynamic: true });

function tile(props: Partial<Parameters<typeof MiniOutputRenderer>[0]> = {}) {
  return (
    <div style={{ overflowY: "auto" }}>
      <MiniOutputRenderer
        template={template([MAIN, BG])}
        preset={preset()}
        content="نص الشريحة"
        index={4}
        isActive={false}
        isLive={false}
        {...props}
      />
    </div>
  );
}
const texts = () => [...document.querySelectorAll('[data-layer-kind="text"]')].map((e) => e.textContent);
const stage = () => document.querySelector("[data-stage]") as HTMLElement | null;

describe("backgroundLayerCss", () => {
  it.each([
    [{ bgType: "color" }, "#000"],
    [{ bgType: "color", bgColor: "red" }, "red"],
    [{ bgType: "gradient" }, "linear-gradient(135deg, #000, #333)"],
    [{ bgType: "gradient", bgGradientFrom: "#111", bgGradientTo: "#222" }, "linear-gradient(135deg, #111, #222)"],
    [{ bgType: "image" }, "#111"],
    [{ bgType: "image", bgUrl: "photo (1).jpg" }, 'url("photo (1).jpg") center/cover no-repeat'],
    [{ bgType: "image", bgUrl: 'a"b\\c.jpg' }, 'url("a%22b%5Cc.jpg") center/cover no-repeat'],
    [
      { bgType: "image", bgUrl: "x.jpg) , url(http://elsewhere/y.png" },
      'url("x.jpg) , url(http://elsewhere/y.png") center/cover no-repeat',
    ],
    [{ bgType: "video", bgUrl: "v.mp4" }, "#111"],
    [{}, "#111"],
  ] as const)("%j → %s", (l, want) => {
    expect(backgroundLayerCss(l as Partial<TemplateLayer>)).toBe(want);
  });
});

describe("liturgyContentsOf", () => {
  it("maps the columns and fills missing ones", () => {
    expect(liturgyContentsOf(undefined)).toBeUndefined();
    expect(liturgyContentsOf({ SlideID: 1, Arabic: "ع", English: "E" })).toEqual({
      arabic: "ع",
      coptic: "",
      copticArabic: "",
      english: "E",
    });
  });
});

describe("MiniOutputRenderer", () => {
  it("draws only near the viewport, both ways, with frame and badge always", () => {
    const { container } = render(tile());
    expect(stage()).toBeNull();
    expect(container.querySelector("[data-badge]")!.textContent).toBe("5");
    expect(observers.intersect).toHaveLength(1);
    near();
    expect(stage()).not.toBeNull();
    expect(texts()).toEqual(["نص الشريحة"]);
    near(false);
    expect(stage()).toBeNull();
    expect(container.querySelector("[data-frame]")).not.toBeNull();
    cleanup();
    expect(observers.disconnected).toBe(2);
  });

  it("scales the 1920 × 1080 stage to the tile's width", () => {
    render(tile());
    near();
    resize(384);
    expect(stage()!.style.width).toBe("1920px");
    expect(stage()!.style.transform).toBe("scale(0.2)");
    resize(192);
    expect(stage()!.style.transform).toBe("scale(0.1)");
  });

  it("shows a slide's own background alone, and the plain text without a template", () => {
    const { rerender } = render(tile({ background: "/bg.png" }));
    near();
    expect(stage()).toBeNull();
    expect(document.querySelector("[data-own-background]")!.getAttribute("src")).toBe("/bg.png");
    rerender(tile({ template: null }));
    const plain = document.querySelector("[data-no-template]")!;
    expect(plain.textContent).toBe("نص الشريحة");
    expect(stage()).toBeNull();
  });

  it("shows the gradient until a video background's still exists, then the still", () => {
    const video = layer("bg", { type: "background", bgType: "video", bgUrl: "/v.mp4" });
    const { rerender } = render(tile({ template: template([MAIN, video]) }));
    near();
    expect(document.querySelector('[data-background="video-pending"]')).not.toBeNull();
    stills.set("/v.mp4", "data:image/jpeg;base64,AA");
    rerender(tile({ template: template([MAIN, video]) }));
    expect(document.querySelector('[data-background="video"]')!.getAttribute("src")).toBe("data:image/jpeg;base64,AA");
  });

  it("draws an image background whose file name has spaces and brackets", () => {
    const photo = layer("bg", { type: "background", bgType: "image", bgUrl: "/media/photo (1).jpg" });
    render(tile({ template: template([MAIN, photo]) }));
    near();
    const bg = document.querySelector('[data-background="image"]') as HTMLElement;
    expect(bg.style.background).toContain('url("/media/photo (1).jpg")');
  });

  it("follows the preset's layer visibility over the layer's own, both ways", () => {
    const hidden = layer("hidden", { visible: false, staticText: "مخفي" });
    const shown = layer("shown", { staticText: "ظاهر" });
    const t = template([hidden, shown, BG]);
    const { rerender } = render(tile({ template: t, preset: preset() }));
    near();
    expect(texts()).toEqual(["ظاهر"]);
    rerender(tile({ template: t, preset: preset({ hidden: true, shown: false }) }));
    expect(texts()).toEqual(["مخفي"]);
  });

  it("shows the reference, nothing for 'next', and paints the first layer in front", () => {
    const t = template([
      layer("front", { isDynamic: true, dynamicSource: "reference" }),
      layer("next", { isDynamic: true, dynamicSource: "next" }),
      layer("back", { staticText: "خلف" }),
      BG,
    ]);
    render(tile({ template: t, reference: "يوحنا 3:16" }));
    near();
    const ids = [...stage()!.children].map((e) => e.getAttribute("data-layer-id") ?? e.getAttribute("data-background"));
    // Later in the document is painted over earlier.
    expect(ids).toEqual(["color", "back", "next", "front"]);
    expect(texts()).toEqual(["خلف", "", "يوحنا 3:16"]);
  });

  it("draws each layer kind at its default box", () => {
    const t = template([
      layer("txt", { staticText: "نص", rotation: 5, textShadowColor: "#000" }),
      layer("img", { type: "image", imageUrl: "/a.png", imageOpacity: 40 }),
      layer("noimg", { type: "image" }),
      layer("shape", { type: "shape", shapeKind: "triangle" }),
      layer("vid", { type: "video", videoUrl: "/v2.mp4" }),
      BG,
    ]);
    render(tile({ template: t }));
    near();
    const box = (id: string) => document.querySelector(`[data-layer-id="${id}"]`) as HTMLElement;
    const geometry = (id: string) => [box(id).style.left, box(id).style.top, box(id).style.width, box(id).style.height];
    expect(geometry("txt")).toEqual(["96px", "220px", "1728px", "640px"]);
    expect(box("txt").style.transform).toBe("rotate(5deg)");
    const inner = box("txt").firstElementChild as HTMLElement;
    expect([
      inner.style.fontSize,
      inner.style.fontWeight,
      inner.style.color,
      inner.style.whiteSpace,
      inner.style.lineHeight,
    ]).toEqual(["72px", "bold", "rgb(255, 255, 255)", "pre-line", "1.55"]);
    expect(inner.style.textShadow).toBe("0px 2px 4px #000");
    expect(inner.getAttribute("dir")).toBe("rtl");
    expect(geometry("img")).toEqual(["0px", "0px", "200px", "200px"]);
    expect(box("img").style.opacity).toBe("0.4");
    expect((box("img").querySelector("img") as HTMLElement).style.objectFit).toBe("contain");
    expect(box("noimg")).toBeNull();
    expect(geometry("shape")).toEqual(["0px", "0px", "400px", "400px"]);
    expect(box("shape").querySelector('[data-shape="triangle"]')).not.toBeNull();
    expect(geometry("vid")).toEqual(["0px", "0px", "1920px", "1080px"]);
    expect(box("vid").querySelector('[data-video-still="pending"]')).not.toBeNull();
    expect(document.querySelector('[data-background="color"]')).not.toBeNull();
  });

  it("lets the text layer with text take both boxes when the other language is empty", () => {
    const ar = layer("ar", { isDynamic: true, liturgyLanguage: "arabic", x: 0, y: 0, w: 900, h: 500 });
    const en = layer("en", { isDynamic: true, liturgyLanguage: "english", x: 1000, y: 600, w: 900, h: 400 });
    const liturgy = { arabic: "عربي", coptic: "", copticArabic: "", english: "" };
    render(tile({ template: template([ar, en, BG]), liturgy }));
    near();
    expect(texts()).toEqual(["عربي"]);
    const box = document.querySelector('[data-layer-id="ar"]') as HTMLElement;
    expect([box.style.left, box.style.top, box.style.width, box.style.height]).toEqual([
      "0px",
      "0px",
      "1900px",
      "1000px",
    ]);
  });

  it("fits text only for tiles that draw and only when the inputs change", () => {
    const t = template([MAIN, layer("fixed", { staticText: "ثابت" }), BG]);
    const liturgy = () => ({ arabic: "ع", coptic: "", copticArabic: "", english: "" });
    const { rerender } = render(tile({ template: t, liturgy: liturgy() }));
    expect(fitCalls.n).toBe(0);
    near();
    expect(fitCalls.n).toBe(1);
    expect((document.querySelector('[data-layer-id="main"]')!.firstElementChild as HTMLElement).style.fontSize).toBe(
      "50px",
    );
    rerender(tile({ template: t, liturgy: liturgy(), isActive: true }));
    near(false);
    near(true);
    expect(fitCalls.n).toBe(1);
    rerender(tile({ template: t, liturgy: liturgy(), content: "نص آخر" }));
    expect(fitCalls.n).toBe(2);
    rerender(tile({ template: t, liturgy: liturgy(), content: "نص آخر", reference: "مرجع" }));
    expect(fitCalls.n).toBe(3);
  });

  it("marks the selected and the on-air tile and reports clicks", () => {
    const onClick = vi.fn();
    const { rerender } = render(tile({ onClick }));
    const frame = () => document.querySelector("[data-frame]")!.getAttribute("data-frame");
    const badge = () => document.querySelector("[data-badge]")!.className;
    expect(frame()).toBe("idle");
    rerender(tile({ onClick, isActive: true }));
    expect(frame()).toBe("active");
    expect(badge()).toContain("bg-primary");
    rerender(tile({ onClick, isActive: true, isLive: true }));
    expect(frame()).toBe("live");
    expect(badge()).toContain("bg-live");
    rerender(tile({ onClick, isActive: false, isLive: true }));
    expect(frame()).toBe("idle");
    fireEvent.click(document.querySelector("[data-mini-render]")!);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
