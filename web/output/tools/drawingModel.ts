// Strokes of the drawing tool are kept in design pixels (the 1920 × 1080 template space), so
// every canvas, whatever its size, draws them at the same relative place.
import type { DrawStroke } from "../../content/model";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../../content/store/defaults";

export const DRAW_COLORS = ["#ffffff", "#ff0000", "#ff6600", "#ffdd00", "#00cc44", "#00aaff", "#aa44ff", "#ff44aa"];
export const DRAW_SIZES = [2, 4, 8, 14];
export const HIGHLIGHT_FACTOR = 6;
export const ERASER_REACH = 8;

export interface Point {
  x: number;
  y: number;
}

/** A pointer position over the surface as a design-pixel point. */
export function pointerToDesign(
  clientX: number,
  clientY: number,
  rect: { left: number; top: number; width: number; height: number },
): Point {
  return {
    x: ((clientX - rect.left) / rect.width) * DESIGN_WIDTH,
    y: ((clientY - rect.top) / rect.height) * DESIGN_HEIGHT,
  };
}

/** Stored width of a new stroke: the chosen size, × 6 for a highlight stroke. */
export function strokeWidthFor(size: number, mode: "pen" | "highlight"): number {
  return mode === "highlight" ? size * HIGHLIGHT_FACTOR : size;
}

/**
 * The strokes left after erasing at a point: a stroke goes when one of its points lies closer
 * than drawSize × 8 screen pixels, on a canvas cW × cH shown at `scale` screen pixels per canvas
 * pixel.
 */
export function eraseAt(
  strokes: readonly DrawStroke[],
  at: Point,
  drawSize: number,
  scale: number,
  cW: number,
  cH: number,
): DrawStroke[] {
  const sx = cW / DESIGN_WIDTH;
  const sy = cH / DESIGN_HEIGHT;
  const reach = (drawSize * ERASER_REACH) / scale; // canvas pixels
  const near = (p: Point) => Math.hypot((p.x - at.x) * sx, (p.y - at.y) * sy) < reach;
  const kept = strokes.filter((st) => !st.points.some(near));
  return kept.length === strokes.length ? (strokes as DrawStroke[]) : kept;
}

/** The list with this stroke replaced by id, or added at the end. */
export function withStroke(strokes: readonly DrawStroke[], stroke: DrawStroke): DrawStroke[] {
  const i = strokes.findIndex((s) => s.id === stroke.id);
  if (i < 0) return [...strokes, stroke];
  const out = strokes.slice();
  out[i] = stroke;
  return out;
}

export function newStrokeId(now = Date.now(), random = Math.random()): string {
  return `stroke-${now}-${random}`;
}
