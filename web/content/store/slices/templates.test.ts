import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DEFAULT_TEMPLATE } from "../defaults";
import { useAppStore } from "../index";
import { freshStore, manualClock } from "../store.fixture";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
});
afterEach(() => vi.unstubAllGlobals());

describe("templates and layers", () => {
  it("duplicating a layer offsets the copy and puts it ahead; a second copy lands between", () => {
    st().updateTemplate("tpl-dark", {
      layers: [{ id: "L", type: "image", name: "صورة", visible: true, x: 100, y: 50 }],
    });
    const first = st().duplicateTemplateLayer("tpl-dark", "L");
    const second = st().duplicateTemplateLayer("tpl-dark", "L");
    const layers = st().templates[0].layers;
    expect(layers.map((l) => l.id)).toEqual([first, second, "L"]);
    expect(layers[0]).toMatchObject({ x: 124, y: 74, name: "صورة نسخة" });
    expect(first).toMatch(/^lyr-\d+-[0-9a-z]{1,4}$/);
  });

  it("group duplication copies only the layers found, with longer suffixes; a missing x counts as 0", () => {
    st().updateTemplate("tpl-dark", {
      layers: [
        { id: "A", type: "text", name: "a", visible: true },
        { id: "B", type: "text", name: "b", visible: true, x: 10, y: 10 },
      ],
    });
    const made = st().duplicateTemplateLayers("tpl-dark", ["A", "nope", "B"], 5);
    expect(made).toHaveLength(2);
    made.forEach((id) => expect(id).toMatch(/^lyr-\d+-[0-9a-z]{1,5}$/));
    const layers = st().templates[0].layers;
    expect(layers.map((l) => l.name)).toEqual(["a نسخة", "a", "b نسخة", "b"]);
    expect([layers[0].x, layers[2].x]).toEqual([5, 15]);
  });

  it.each([
    [-100, 8],
    [10, 82],
  ])("bumpTemplateFontSize(%d) on a 72-px dynamic layer gives %d; static layers stay", (delta, expected) => {
    st().updateTemplate("tpl-dark", {
      layers: [
        { id: "d", type: "text", name: "d", visible: true, isDynamic: true },
        { id: "s", type: "text", name: "s", visible: true, isDynamic: false, fontSize: 30 },
      ],
    });
    st().bumpTemplateFontSize("tpl-dark", delta);
    expect(st().templates[0].layers.map((l) => l.fontSize)).toEqual([expected, 30]);
  });

  it("forward and backward swap with the neighbour and stop at the ends", () => {
    const ids = () => st().templates[0].layers.map((l) => l.id);
    st().bringLayerForward("tpl-dark", "bg");
    expect(ids()).toEqual(["bg", "txt-main", "txt-ref"]);
    st().bringLayerForward("tpl-dark", "txt-main");
    st().sendLayerBackward("tpl-dark", "txt-ref");
    expect(ids()).toEqual(["txt-main", "bg", "txt-ref"]);
  });

  it("new layers go first with their kind's defaults", () => {
    const line = st().addTemplateLayer("tpl-dark", "shape", { shapeKind: "line" });
    const img = st().addTemplateLayer("tpl-dark", "sticker", { position: { x: 1, y: 2 } });
    const [a, b] = st().templates[0].layers;
    expect(a).toMatchObject({ id: img, type: "image", name: "صورة", x: 1, y: 2, w: 400, h: 400 });
    expect(b).toMatchObject({ id: line, type: "shape", name: "خط", x: 660, y: 534, w: 600, h: 12 });
    expect(st().addTemplateLayer("nope", "text")).toMatch(/^lyr-/);
  });

  it("addTemplate opens the new template on the active preset; deleteTemplate unhooks presets", () => {
    manualClock(42);
    st().addTemplate();
    expect(st().editingTemplateId).toBe("tpl-42");
    expect(st().outputPresets[0]).toMatchObject({ templateId: "tpl-42", layerVisibility: {} });
    expect(st().templates[1].layers.map((l) => l.id)).toEqual(["bg-tpl-42", "txt-tpl-42"]);
    st().deleteTemplate("tpl-42");
    expect(st().templates).toEqual([DEFAULT_TEMPLATE]);
    expect(st().outputPresets[0].templateId).toBeNull();
  });
});
