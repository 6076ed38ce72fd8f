import { describe, expect, it } from "vitest";
import type { Template, TemplateLayer } from "../content/model";
import { layerPlan, planBox, shapeLook, type PlanInput, type PlannedLayer, type PlanOptions } from "./layerPlan";
import { backgroundCss, backgroundStyle, CANVAS_BACKGROUND } from "./background";

const layer = (id: string, extra: Partial<TemplateLayer> = {}): TemplateLayer => ({
  id,
  name: id,
  type: "text",
  visible: true,
  ...extra,
});
const template = (layers: TemplateLayer[]): Template => ({ id: "t", name: "t", defaultImageUrl: "", layers });
const texts = { content: "الآن", nextContent: "التالي", prevContent: "السابق", verseReference: "يو 3:16" };
const plan = (layers: TemplateLayer[], extra: Partial<PlanInput> = {}) =>
  layerPlan({ template: template(layers), ...texts, ...extra });
const only = (l: TemplateLayer, extra: Partial<PlanInput> = {}): PlannedLayer => {
  const p = plan([l], extra).layers;
  expect(p).toHaveLength(1);
  return p[0];
};

describe("which layers, in which order", () => {
  it("draws the first background behind, the rest from the last listed to the first", () => {
    const p = plan([
      layer("a"),
      layer("bg1", { type: "background", bgType: "color", bgColor: "#123" }),
      layer("b", { type: "shape" }),
      layer("bg2", { type: "background" }),
      layer("c", { type: "image", imageUrl: "/x.png" }),
    ]);
    expect(p.background?.id).toBe("bg1");
    expect(p.layers.map((l) => l.id)).toEqual(["c", "b", "a"]);
  });

  it.each([
    ["the layer's own flag without an entry", { visible: false }, undefined, false],
    ["the preset's entry over the layer's flag", { visible: false }, { a: true }, true],
    ["the preset hides a visible layer", {}, { a: false }, false],
  ] as const)("visibility: %s", (_, own, visibility, drawn) => {
    const p = plan([layer("a", own)], { layerVisibility: visibility });
    expect(p.layers.length).toBe(drawn ? 1 : 0);
  });

  it.each<[string, Partial<TemplateLayer>, boolean, PlanOptions?]>([
    ["an image without an address", { type: "image" }, false],
    ["a video without an address", { type: "video", videoUrl: "" }, false],
    ["an unknown kind", { type: "sticker" as TemplateLayer["type"] }, false],
    ["an image without an address, kept for the editor", { type: "image" }, true, { keepEmptyMedia: true }],
  ])("%s", (_, extra, drawn, options = {}) => {
    expect(layerPlan({ template: template([layer("a", extra)]), ...texts }, options).layers.length).toBe(drawn ? 1 : 0);
  });

  it("no template draws nothing", () => {
    expect(layerPlan({ template: null, ...texts })).toEqual({ layers: [] });
  });
});

describe("boxes", () => {
  it.each([
    ["text", { type: "text" }, { x: 96, y: 220, w: 1728, h: 640 }],
    ["image", { type: "image" }, { x: 0, y: 0, w: 200, h: 200 }],
    ["shape", { type: "shape" }, { x: 0, y: 0, w: 400, h: 400 }],
    ["video", { type: "video" }, { x: 0, y: 0, w: 1920, h: 1080 }],
    ["own values, a zero kept", { type: "shape", x: 0, y: 5, w: 600, h: 12 }, { x: 0, y: 5, w: 600, h: 12 }],
    ["a value that is no number", { type: "image", x: "9" as unknown as number }, { x: 0, y: 0, w: 200, h: 200 }],
  ] as const)("%s", (_, extra, want) => {
    expect(planBox(layer("a", extra))).toEqual({ ...want, rotation: 0 });
  });

  it("carries the rotation", () => {
    expect(planBox(layer("a", { rotation: 30 })).rotation).toBe(30);
  });
});

describe("text", () => {
  const text = (extra: Partial<TemplateLayer>, input: Partial<PlanInput> = {}) => {
    const p = only(layer("a", extra), input);
    if (p.kind !== "text") throw new Error(p.kind);
    return p;
  };

  it.each([
    ["static", { staticText: "ثابت" }, "ثابت", false],
    ["current", { isDynamic: true }, "الآن", true],
    ["next", { isDynamic: true, dynamicSource: "next" }, "التالي", true],
    ["reference", { isDynamic: true, dynamicSource: "reference" }, "يو 3:16", true],
  ] as const)("the %s text", (_, extra, want, dynamic) => {
    const p = text(extra);
    expect(p.text).toBe(want);
    expect(p.dynamic).toBe(dynamic);
  });

  it.each([
    ["the fitted size of an auto-fit layer", { isDynamic: true }, { fontSizes: { a: 140 } }, 140],
    [
      "its own size with auto-fit off",
      { isDynamic: true, fontSize: 60 },
      { fontSizes: { a: 140 }, fontAutoScale: false },
      60,
    ],
    ["a dynamic layer moved by the delta", { isDynamic: true, fontSize: 60 }, { fontDelta: 10 }, 70],
    ["never below 8", { isDynamic: true, fontSize: 12 }, { fontDelta: -10 }, 8],
    ["a static layer keeps its size", { fontSize: 60 }, { fontDelta: 10 }, 60],
    ["72 without a size", {}, {}, 72],
  ] as const)("size: %s", (_, extra, input, want) => {
    expect(text(extra, input).size).toBe(want);
  });

  it.each([
    ["no shadow field", {}, undefined],
    [
      "an offset alone: the other defaults",
      { textShadowOffsetX: 3 },
      { x: 3, y: 2, blur: 4, colour: "rgba(0,0,0,0.8)" },
    ],
    ["a zero blur is set", { textShadowBlur: 0 }, { x: 0, y: 2, blur: 0, colour: "rgba(0,0,0,0.8)" }],
    ["an empty colour takes the default", { textShadowColor: "" }, { x: 0, y: 2, blur: 4, colour: "rgba(0,0,0,0.8)" }],
  ] as const)("shadow: %s", (_, extra, want) => {
    expect(text(extra).look.shadow).toEqual(want);
  });

  it.each([
    [{}, "center"],
    [{ textVerticalAlign: "top" }, "flex-start"],
    [{ textVerticalAlign: "bottom" }, "flex-end"],
    [{ textVerticalAlign: "middle" }, "center"],
  ] as const)("vertical alignment %o", (extra, want) => {
    expect(text(extra).look.justify).toBe(want);
  });

  it.each([
    [{}, "rtl"],
    [{ liturgyLanguage: "arabic" }, "rtl"],
    [{ liturgyLanguage: "copticArabic" }, "rtl"],
    [{ liturgyLanguage: "english" }, "ltr"],
  ] as const)("direction %o", (extra, want) => {
    expect(text(extra).look.direction).toBe(want);
  });

  it("the look's defaults, its outline and its line height", () => {
    expect(text({}).look).toEqual({
      justify: "center",
      fontFamily: "Tajawal, sans-serif",
      fontWeight: "bold",
      fontStyle: "normal",
      color: "#ffffff",
      textAlign: "center",
      direction: "rtl",
      lineHeight: 1.55,
    });
    expect(text({ textOutlineWidth: 2 }).look.outline).toEqual({
      stroke: 4,
      colour: "#000000",
      paintOrder: "stroke fill",
    });
  });

  it("a drawing with fonts of its own gives the stack", () => {
    const p = layerPlan({ template: template([layer("a")]), ...texts }, { fontStack: () => "Own" }).layers[0];
    expect(p.kind === "text" && p.look.fontFamily).toBe("Own");
  });
});

describe("images and videos", () => {
  it.each([
    ["the defaults", {}, { fit: "contain", opacity: 1 }],
    [
      "a shadow with a colour",
      { imageShadowColor: "red" },
      { fit: "contain", opacity: 1, shadow: { x: 4, y: 4, blur: 8, colour: "red" } },
    ],
    ["offsets without a colour: no shadow", { imageShadowOffsetX: 2 }, { fit: "contain", opacity: 1 }],
    ["an outline", { imageOutlineWidth: 3 }, { fit: "contain", opacity: 1, outline: { width: 3, colour: "#ffffff" } }],
  ] as const)("image: %s", (_, extra, want) => {
    const p = only(layer("a", { type: "image", imageUrl: "/x.png", ...extra }));
    expect(p.kind === "image" && p.look).toEqual(want);
  });

  // 2^24 rectangles in about 2 KB: never handed to a page to draw, as an image layer or as the
  // background; a small SVG in the same form is drawn.
  it.each([
    ["draws too much", 24, false],
    ["is small", 2, true],
  ])("an SVG inside the address that %s", (_, levels, drawn) => {
    let defs = '<g id="l0"><rect width="1" height="1"/></g>';
    for (let k = 1; k <= levels; k++) defs += `<g id="l${k}"><use href="#l${k - 1}"/><use href="#l${k - 1}"/></g>`;
    const url =
      "data:image/svg+xml," +
      encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg"><defs>${defs}</defs><use href="#l${levels}"/></svg>`);
    const p = only(layer("a", { type: "image", imageUrl: url }));
    expect(p.kind === "image" && p.url).toBe(drawn ? url : "");
    const bg = layer("bg", { type: "background", bgType: "image", bgUrl: url });
    expect(backgroundCss(bg, CANVAS_BACKGROUND).includes("data:")).toBe(drawn);
    expect(backgroundStyle(bg, CANVAS_BACKGROUND).backgroundImage !== undefined).toBe(drawn);
  });

  it("a video's address and look", () => {
    const p = only(layer("a", { type: "video", videoUrl: "/v.mp4", videoLoop: false, videoOpacity: 50 }));
    expect(p).toMatchObject({
      kind: "video",
      url: "/v.mp4",
      look: { fit: "cover", opacity: 0.5, loop: false, muted: true },
    });
  });
});

describe("shapes", () => {
  const shape = (extra: Partial<TemplateLayer>) => shapeLook(layer("s", { type: "shape", ...extra }));

  it.each([
    [
      "no kind: a white circle without a border",
      {},
      { shapeKind: "circle", form: "ellipse", fill: "#ffffff", clipped: false, opacity: 1 },
    ],
    [
      "a new line (600 × 12, white, black border colour, width 0): a white box",
      { shapeKind: "line", fill: "#ffffff", strokeColor: "#000000", strokeWidth: 0 },
      { shapeKind: "line", form: "box", fill: "#ffffff", clipped: false, opacity: 1 },
    ],
    [
      "a border takes black without a colour",
      { shapeKind: "rect" as TemplateLayer["shapeKind"], strokeWidth: 4 },
      {
        shapeKind: "rect",
        form: "box",
        fill: "#ffffff",
        clipped: false,
        opacity: 1,
        border: { width: 4, colour: "#000000" },
      },
    ],
    [
      "a triangle with a gradient is clipped and has no border",
      { shapeKind: "triangle", fill: "linear-gradient(red, blue)", strokeWidth: 4 },
      { shapeKind: "triangle", form: "triangle", fill: "linear-gradient(red, blue)", clipped: true, opacity: 1 },
    ],
    [
      "a plain triangle with a border and an opacity",
      { shapeKind: "triangle", strokeWidth: 4, strokeColor: "#f00", opacity: 40 },
      {
        shapeKind: "triangle",
        form: "triangle",
        fill: "#ffffff",
        clipped: false,
        opacity: 0.4,
        border: { width: 4, colour: "#f00" },
      },
    ],
  ] as const)("%s", (_, extra, want) => {
    expect(shape(extra)).toEqual(want);
  });
});
