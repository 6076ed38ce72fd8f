// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { TemplateLayer } from "../content/model";
import {
  alignPatches,
  distributePatches,
  editorKeyAction,
  marqueeSelection,
  parseElementPayload,
  pressSelection,
  resizePatch,
  rotationFor,
  rowSelection,
} from "./editing";

const L = (
  id: string,
  x: number,
  y: number,
  w: number,
  h: number,
  more: Partial<TemplateLayer> = {},
): TemplateLayer => ({
  id,
  type: "shape",
  name: id,
  visible: true,
  x,
  y,
  w,
  h,
  ...more,
});

describe("align and distribute", () => {
  const layers = [L("a", 100, 100, 200, 100), L("b", 500, 300, 100, 50), L("c", 900, 50, 300, 200)];

  it.each([
    ["left", { a: { x: 100 }, b: { x: 100 } }],
    ["right", { a: { x: 400 }, b: { x: 500 } }],
    ["hcenter", { a: { x: 250 }, b: { x: 300 } }],
    ["top", { a: { y: 100 }, b: { y: 100 } }],
    ["bottom", { a: { y: 250 }, b: { y: 300 } }],
    ["vcenter", { a: { y: 175 }, b: { y: 200 } }],
  ] as const)("aligns two layers to %s", (edge, want) => {
    const got = Object.fromEntries(alignPatches(layers, ["a", "b"], edge).map((p) => [p.id, p.patch]));
    expect(got).toEqual(want);
  });

  it("does nothing with one unlocked and one locked layer, or with a background or a layer without size", () => {
    const locked = [layers[0], { ...layers[1], locked: true }];
    expect(alignPatches(locked, ["a", "b"], "left")).toEqual([]);
    const noSize = [layers[0], { ...layers[1], w: undefined }];
    expect(alignPatches(noSize, ["a", "b"], "left")).toEqual([]);
    const bg = [layers[0], { ...layers[1], type: "background" as const }];
    expect(alignPatches(bg, ["a", "b"], "left")).toEqual([]);
  });

  it("distributes three layers keeping the outer two and centring the middle one; two do nothing", () => {
    expect(distributePatches(layers, ["a", "b"], "h")).toEqual([]);
    const got = distributePatches(layers, ["c", "a", "b"], "h");
    // span 100..1200, sizes 600, gap 250: a 100, b 550, c 900
    expect(got).toEqual([
      { id: "a", patch: { x: 100 } },
      { id: "b", patch: { x: 550 } },
      { id: "c", patch: { x: 900 } },
    ]);
    const v = Object.fromEntries(distributePatches(layers, ["a", "b", "c"], "v").map((p) => [p.id, p.patch.y]));
    // by y: c 50 (200), a 100 (100), b 300 (50); span 50..350, overlapping: gap −25
    expect(v).toEqual({ c: 50, a: 225, b: 300 });
  });
});

describe("resize", () => {
  const box = { x: 100, y: 100, w: 400, h: 200 };
  it.each([
    ["br grows right and down", "br", 50, 20, {}, { w: 450, h: 220 }],
    ["tl moves the origin", "tl", 50, 20, {}, { w: 350, h: 180, x: 150, y: 120 }],
    ["minimum 40 × 24", "br", -1000, -1000, {}, { w: 40, h: 24 }],
    ["Alt grows about the centre", "br", 10, 10, { alt: true }, { w: 420, h: 220, x: 90, y: 90 }],
    ["Shift keeps the ratio from the wider move", "br", 100, 10, { shift: true }, { w: 500, h: 250 }],
    ["Shift keeps the ratio from the taller move", "br", 10, 100, { shift: true }, { w: 600, h: 300 }],
  ] as const)("%s", (_, handle, dx, dy, opts, want) => {
    expect(resizePatch(box, handle, dx, dy, opts)).toEqual(want);
  });

  it("a line's left end keeps the right end fixed and is never thinner than 1", () => {
    const line = { x: 600, y: 500, w: 600, h: 12 };
    const p = resizePatch(line, "l", -100, 0, { line: true });
    expect(p).toEqual({ w: 700, h: 12, x: 500 });
    expect(p.x! + p.w!).toBe(line.x + line.w);
    // Shift on a line keeps its ratio: shrunk to 40 wide, 2 / 15 would be thinner than 1.
    expect(resizePatch({ ...line, h: 2 }, "l", 560, 0, { line: true, shift: true })).toEqual({ w: 40, h: 1, x: 1160 });
  });

  it("rotation snaps to 15° with Shift and rounds to whole degrees", () => {
    expect(rotationFor(10, 0, 22.4, false)).toBe(32);
    expect(rotationFor(10, 0, 22.4, true)).toBe(30);
  });
});

describe("selection", () => {
  const layers = [
    L("a", 0, 0, 100, 100),
    L("b", 200, 0, 100, 100, { visible: false }),
    L("c", 400, 0, 100, 100, { locked: true }),
    { id: "bg", type: "background" as const, name: "bg", visible: true },
  ];

  it("press: plain keeps a selected group, additive toggles and may leave nothing to drag", () => {
    expect(pressSelection(["a", "b"], "b", false)).toEqual({ selection: ["a", "b"], dragged: ["a", "b"] });
    expect(pressSelection(["a", "b"], "c", false)).toEqual({ selection: ["c"], dragged: ["c"] });
    expect(pressSelection(["a"], "a", true)).toEqual({ selection: [], dragged: [] });
    expect(pressSelection(["a"], "c", true).selection).toEqual(["a", "c"]);
  });

  it("marquee counts hidden and locked layers, never backgrounds, and needs positive overlap", () => {
    expect(marqueeSelection(layers, [], { x: 50, y: 50, w: 400, h: 10 })).toEqual(["a", "b", "c"]);
    expect(marqueeSelection(layers, [], { x: 100, y: 0, w: 100, h: 100 })).toEqual([]);
    expect(marqueeSelection(layers, ["c"], { x: 250, y: 50, w: -240, h: -10 })).toEqual(["c", "a", "b"]);
  });

  it("rows: Shift takes a range in list order, Ctrl toggles, plain selects one", () => {
    expect(rowSelection(layers, ["c"], "a", { shift: true })).toEqual(["a", "b", "c"]);
    expect(rowSelection(layers, [], "b", { shift: true })).toEqual(["b"]);
    expect(rowSelection(layers, ["a", "b"], "a", { toggle: true })).toEqual(["b"]);
    expect(rowSelection(layers, ["a", "b"], "c", {})).toEqual(["c"]);
  });
});

describe("palette drops", () => {
  it.each([
    ['{"type":"shape","shapeKind":"line"}', { type: "shape", shapeKind: "line" }],
    ['{"type":3}', null],
    ["[1]", null],
    ["not json", null],
    ["", null],
  ])("%s", (data, want) => {
    expect(parseElementPayload(data)).toEqual(want);
  });
});

describe("editor keys", () => {
  const input = document.createElement("input");
  const area = document.createElement("textarea");
  const editable = document.createElement("div");
  editable.contentEditable = "true";
  Object.defineProperty(editable, "isContentEditable", { value: true });
  const body = document.body;
  const k = (key: string, mods: Partial<KeyboardEvent> = {}, target: EventTarget = body) =>
    editorKeyAction(
      {
        key,
        ctrlKey: false,
        metaKey: false,
        shiftKey: false,
        altKey: false,
        target,
        ...mods,
      } as unknown as KeyboardEvent,
      true,
    );

  it.each([
    ["z", { ctrlKey: true }, { kind: "undo" }],
    ["Z", { metaKey: true, shiftKey: true }, { kind: "redo" }],
    ["y", { ctrlKey: true }, { kind: "redo" }],
    ["A", { ctrlKey: true }, { kind: "selectAll" }],
    ["d", { metaKey: true }, { kind: "duplicate" }],
    ["Escape", {}, { kind: "deselect" }],
    ["Backspace", {}, { kind: "remove" }],
    ["Delete", {}, { kind: "remove" }],
    ["ArrowRight", {}, { kind: "nudge", dx: 4, dy: 0 }],
    ["ArrowUp", { shiftKey: true }, { kind: "nudge", dx: 0, dy: -20 }],
    ["1", {}, null],
    ["Enter", {}, null],
  ] as const)("%s %o", (key, mods, want) => {
    expect(k(key, mods)).toEqual(want);
  });

  it("ignores keys typed in fields and leaves arrows and deletion alone without a selection", () => {
    for (const t of [input, area, editable]) expect(k("ArrowLeft", {}, t)).toBeNull();
    expect(k("z", { ctrlKey: true }, input)).toBeNull();
    const none = (key: string) =>
      editorKeyAction(
        {
          key,
          ctrlKey: false,
          metaKey: false,
          shiftKey: false,
          altKey: false,
          target: body,
        } as unknown as KeyboardEvent,
        false,
      );
    expect(none("ArrowLeft")).toBeNull();
    expect(none("Backspace")).toBeNull();
    expect(none("Escape")).toEqual({ kind: "deselect" });
  });
});
