import { describe, expect, it } from "vitest";
import type { DrawStroke } from "../../content/model";
import { strokePathData } from "../../render/toolOverlays";
import { eraseAt, pointerToDesign, strokeWidthFor, withStroke } from "./drawingModel";

const stroke = (id: string, points: { x: number; y: number }[]): DrawStroke => ({
  id,
  points,
  color: "#f00",
  size: 4,
  mode: "pen",
});

describe("strokes in design pixels", () => {
  // A stroke drawn on a stage shown at 960 × 540 for a 1920 × 1080 preset.
  const stage = { left: 100, top: 50, width: 960, height: 540 };
  const p = pointerToDesign(100 + 480, 50 + 135, stage);

  it.each([
    [1920, 1080],
    [1024, 768],
    [1080, 1920],
  ])("lands at the same relative place on a %d × %d output", (W, H) => {
    const d = strokePathData([p], W / 1920, H / 1080);
    const [x, y] = d.slice(1).split(" ").map(Number);
    expect(x / W).toBeCloseTo(0.5, 6);
    expect(y / H).toBeCloseTo(0.25, 6);
  });

  it("a highlight stroke of size 8 is 48 wide", () => {
    expect(strokeWidthFor(8, "highlight")).toBe(48);
    expect(strokeWidthFor(8, "pen")).toBe(8);
  });

  it("the eraser reaches drawSize × 8 screen pixels: 64 canvas pixels at half scale", () => {
    const near = stroke("near", [
      { x: 900, y: 500 },
      { x: 1063, y: 500 },
    ]);
    const far = stroke("far", [
      { x: 1065, y: 500 },
      { x: 1200, y: 500 },
    ]);
    const kept = eraseAt([near, far], { x: 1000, y: 500 }, 4, 0.5, 1920, 1080);
    expect(kept.map((s) => s.id)).toEqual(["far"]);
    // On a 960-wide canvas the same design distance is half as many canvas pixels.
    expect(eraseAt([near, far], { x: 1000, y: 500 }, 4, 0.5, 960, 540).map((s) => s.id)).toEqual([]);
  });

  it("erasing keeps the order of the rest; a growing stroke replaces itself by id", () => {
    const a = stroke("a", [
      { x: 0, y: 0 },
      { x: 1, y: 1 },
    ]);
    const b = stroke("b", [
      { x: 500, y: 500 },
      { x: 501, y: 501 },
    ]);
    const c = stroke("c", [
      { x: 900, y: 900 },
      { x: 901, y: 901 },
    ]);
    expect(eraseAt([a, b, c], { x: 500, y: 500 }, 4, 1, 1920, 1080).map((s) => s.id)).toEqual(["a", "c"]);
    const grown = { ...b, points: [...b.points, { x: 502, y: 502 }] };
    expect(withStroke([a, b, c], grown).map((s) => s.points.length)).toEqual([2, 3, 2]);
    expect(withStroke([a], b).map((s) => s.id)).toEqual(["a", "b"]);
  });
});
