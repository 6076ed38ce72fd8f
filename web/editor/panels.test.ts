import { describe, expect, it } from "vitest";
import type { TemplateLayer } from "../content/model";
import { fontListModel, SUGGESTED_FONTS } from "./fonts";
import { backgroundTypePatch, shadowPatch, toolbarPlace } from "./LayerToolbar";
import { moveLayer } from "./LayerPanel";
import { placePopover, PopoverRegistry } from "../ui/popover";

const bg = (more: Partial<TemplateLayer> = {}): TemplateLayer => ({
  id: "bg",
  type: "background",
  name: "bg",
  visible: true,
  ...more,
});

describe("font list", () => {
  it.each([
    ["not loaded", null, "", { suggestions: 15, device: 0, count: 0 }],
    ["loaded empty", [], "", { suggestions: 15, device: 0, count: 0 }],
    ["loaded", ["Amiri", "DejaVu Sans", "Noto Sans", "Arial"], "", { suggestions: 3, device: 2, count: 2 }],
    ["searching", ["Amiri", "DejaVu Sans", "Noto Sans", "Arial"], " noto ", { suggestions: 0, device: 1, count: 2 }],
    ["nothing matches", ["DejaVu Sans"], "zzz", { suggestions: 0, device: 0, count: 1 }],
  ] as const)("%s", (_, installed, query, want) => {
    const m = fontListModel(installed as string[] | null, query);
    expect({ suggestions: m.suggestions.length, device: m.device.length, count: m.deviceCount }).toEqual(want);
  });

  it("keeps Tajawal whatever is installed and the device fonts in the installed order", () => {
    const m = fontListModel(["Zeta", "Amiri", "Alpha"], "");
    expect(m.suggestions).toEqual(["Tajawal", "Amiri"]);
    expect(m.device).toEqual(["Zeta", "Alpha"]);
    expect(SUGGESTED_FONTS).toHaveLength(15);
  });
});

describe("background type", () => {
  it.each([
    [
      "image",
      bg({ bgType: "color", bgColor: "#123456" }),
      { bgType: "image", bgUrl: "/assets/background-images/Loop2.png" },
    ],
    ["video", bg(), { bgType: "video", bgUrl: "/assets/background-videos/loop1.mp4" }],
    [
      "gradient",
      bg({ bgGradientFrom: "#111111" }),
      { bgType: "gradient", bgGradientFrom: "#111111", bgGradientTo: "#333333" },
    ],
    ["color", bg({ bgType: "image", bgColor: "#123456" }), { bgType: "color", bgColor: "#123456" }],
    ["color", bg({ bgType: "image" }), { bgType: "color", bgColor: "#000000" }],
  ] as const)("switching to %s", (type, layer, want) => {
    expect(backgroundTypePatch(layer, type)).toEqual(want);
  });

  it("color → image → color restores the earlier colour", () => {
    let layer = bg({ bgType: "color", bgColor: "#abcdef" });
    layer = { ...layer, ...backgroundTypePatch(layer, "image") };
    layer = { ...layer, ...backgroundTypePatch(layer, "color") };
    expect(layer.bgColor).toBe("#abcdef");
  });
});

describe("toolbar", () => {
  const shape = (x: number, y: number, w?: number, h?: number): TemplateLayer => ({
    id: `${x}`,
    type: "shape",
    name: "s",
    visible: true,
    x,
    y,
    w,
    h,
  });

  it("sits 46 px above the selection, centred on it, never above 8; without sizes at the canvas top centre", () => {
    expect(toolbarPlace([shape(100, 200, 400, 100), shape(700, 300, 100, 100)], 0.5, 1, 1, 1920)).toEqual({
      top: 54,
      centre: 225,
    });
    expect(toolbarPlace([shape(100, 20, 400, 100)], 0.5, 1, 1, 1920).top).toBe(8);
    expect(toolbarPlace([shape(100, 200)], 0.5, 1, 1, 1920)).toEqual({ top: 8, centre: 480 });
  });

  it("a shadow change writes all four fields, the untouched ones at their shown values: what the outputs draw", () => {
    const t: TemplateLayer = { id: "t", type: "text", name: "t", visible: true, textShadowOffsetY: 5 };
    expect(shadowPatch(t, "text", { blur: 9 })).toEqual({
      textShadowColor: "rgba(0,0,0,0.8)",
      textShadowOffsetX: 0,
      textShadowOffsetY: 5,
      textShadowBlur: 9,
    });
    expect(shadowPatch(t, "image", { x: -3 })).toEqual({
      imageShadowColor: "rgba(0,0,0,0.6)",
      imageShadowOffsetX: -3,
      imageShadowOffsetY: 4,
      imageShadowBlur: 8,
    });
  });

  it("a row moved in the layer list keeps the others in order", () => {
    const l = ["a", "b", "c", "d"].map((id) => shape(0, 0) && { ...shape(0, 0), id });
    expect(moveLayer(l, 0, 2).map((x) => x.id)).toEqual(["b", "c", "a", "d"]);
    expect(moveLayer(l, 3, 0).map((x) => x.id)).toEqual(["d", "a", "b", "c"]);
    expect(moveLayer(l, 1, 9)).toBe(l);
  });
});

describe("popovers", () => {
  it.each([
    [
      "a nested popover keeps its parent open",
      [
        ["show", 1, 0],
        ["show", 2, 1],
      ],
      [1, 2],
    ],
    [
      "a second top-level popover closes the first and its children",
      [
        ["show", 1, 0],
        ["show", 2, 1],
        ["show", 3, 0],
      ],
      [3],
    ],
    [
      "closing a parent closes its children",
      [
        ["show", 1, 0],
        ["show", 2, 1],
        ["hide", 1],
      ],
      [],
    ],
    [
      "closing a child keeps its parent",
      [
        ["show", 1, 0],
        ["show", 2, 1],
        ["hide", 2],
      ],
      [1],
    ],
    [
      "a sibling at the same depth replaces the other",
      [
        ["show", 1, 0],
        ["show", 2, 1],
        ["show", 3, 1],
      ],
      [1, 3],
    ],
  ] as const)("%s", (_, steps, open) => {
    const r = new PopoverRegistry();
    for (const [op, id, depth] of steps as readonly (readonly [string, number, number?])[]) {
      if (op === "show") r.show(id, depth!);
      else r.hide(id);
    }
    expect(r.open().map((p) => p.id)).toEqual(open);
  });

  it("a panel sits 6 px under its trigger, right edges aligned, kept 8 px inside the window", () => {
    expect(placePopover({ bottom: 100, right: 500 }, 232, 1200)).toEqual({ top: 106, left: 268 });
    expect(placePopover({ bottom: 100, right: 100 }, 232, 1200).left).toBe(8);
    expect(placePopover({ bottom: 100, right: 1300 }, 232, 1200).left).toBe(960);
  });
});
