// The editor's pure rules: selection by click, row and marquee, alignment, distribution,
// resize and rotation arithmetic, dropped palette payloads and the editor's key table.
import type { TemplateLayer } from "../content/model";

export type LayerPatch = { id: string; patch: Partial<TemplateLayer> };
export type AlignEdge = "left" | "hcenter" | "right" | "top" | "vcenter" | "bottom";
export type Handle = "tl" | "tr" | "bl" | "br" | "l" | "r";

export const MIN_W = 40;
export const MIN_H = 24;
export const MIN_LINE_H = 1;
export const NUDGE = 4;
export const NUDGE_SHIFT = 20;
export const DROP_OFFSET = { x: 100, y: 60 };
export const ELEMENT_MIME = "application/x-zelmo-element";

export interface ElementPayload {
  type: string;
  shapeKind?: "circle" | "triangle" | "line";
  isDynamic?: boolean;
}

/** Selected layers that can be moved as a group: unlocked, not background, with w and h. */
export function eligibleLayers(layers: TemplateLayer[], selection: string[]): TemplateLayer[] {
  const chosen = new Set(selection);
  return layers.filter((l) => chosen.has(l.id) && !l.locked && l.type !== "background" && l.w != null && l.h != null);
}

export function alignPatches(layers: TemplateLayer[], selection: string[], edge: AlignEdge): LayerPatch[] {
  const items = eligibleLayers(layers, selection);
  if (items.length < 2) return [];
  const minX = Math.min(...items.map((l) => l.x ?? 0));
  const maxX = Math.max(...items.map((l) => (l.x ?? 0) + l.w!));
  const minY = Math.min(...items.map((l) => l.y ?? 0));
  const maxY = Math.max(...items.map((l) => (l.y ?? 0) + l.h!));
  const cx = (minX + maxX) / 2;
  const cy = (minY + maxY) / 2;
  return items.map((l) => {
    const w = l.w!;
    const h = l.h!;
    switch (edge) {
      case "left":
        return { id: l.id, patch: { x: Math.round(minX) } };
      case "right":
        return { id: l.id, patch: { x: Math.round(maxX - w) } };
      case "hcenter":
        return { id: l.id, patch: { x: Math.round(cx - w / 2) } };
      case "top":
        return { id: l.id, patch: { y: Math.round(minY) } };
      case "bottom":
        return { id: l.id, patch: { y: Math.round(maxY - h) } };
      default:
        return { id: l.id, patch: { y: Math.round(cy - h / 2) } };
    }
  });
}

export function distributePatches(layers: TemplateLayer[], selection: string[], axis: "h" | "v"): LayerPatch[] {
  const items = eligibleLayers(layers, selection);
  if (items.length < 3) return [];
  const pos = (l: TemplateLayer) => (axis === "h" ? (l.x ?? 0) : (l.y ?? 0));
  const size = (l: TemplateLayer) => (axis === "h" ? l.w! : l.h!);
  // A stable sort keeps list order for equal positions.
  const sorted = items.map((l, i) => ({ l, i })).sort((a, b) => pos(a.l) - pos(b.l) || a.i - b.i);
  const first = sorted[0].l;
  const last = sorted[sorted.length - 1].l;
  const start = pos(first);
  const end = pos(last) + size(last);
  const total = sorted.reduce((n, { l }) => n + size(l), 0);
  const gap = (end - start - total) / (sorted.length - 1);
  let cursor = start;
  return sorted.map(({ l }) => {
    const at = Math.round(cursor);
    cursor += size(l) + gap;
    return { id: l.id, patch: axis === "h" ? { x: at } : { y: at } };
  });
}

export interface ResizeStart {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The patch of a resize handle dragged by (dx, dy) design pixels. */
export function resizePatch(
  start: ResizeStart,
  handle: Handle,
  dx: number,
  dy: number,
  opts: { shift?: boolean; alt?: boolean; line?: boolean },
): Partial<TemplateLayer> {
  const { x, y, w, h } = start;
  const ratio = h === 0 ? 1 : w / h;
  const right = handle === "tr" || handle === "br" || handle === "r";
  const left = handle === "tl" || handle === "bl" || handle === "l";
  const bottom = handle === "bl" || handle === "br";
  const top = handle === "tl" || handle === "tr";
  const dw = right ? dx : left ? -dx : 0;
  const dh = bottom ? dy : top ? -dy : 0;
  const f = opts.alt ? 2 : 1;
  const minH = opts.line ? MIN_LINE_H : MIN_H;
  let w2 = Math.max(MIN_W, w + dw * f);
  let h2 = Math.max(minH, h + dh * f);
  if (opts.shift) {
    if (handle === "l" || handle === "r") h2 = w2 / ratio;
    else if (Math.abs(dw) >= Math.abs(dh)) h2 = w2 / ratio;
    else w2 = h2 * ratio;
    w2 = Math.max(MIN_W, w2);
    h2 = Math.max(minH, h2);
  }
  const patch: Partial<TemplateLayer> = { w: Math.round(w2), h: Math.round(h2) };
  if (opts.alt) {
    patch.x = Math.round(x - (w2 - w) / 2);
    patch.y = Math.round(y - (h2 - h) / 2);
  } else {
    if (left) patch.x = Math.round(x + (w - w2));
    if (top) patch.y = Math.round(y + (h - h2));
  }
  return patch;
}

/** Degrees of the pointer around a centre. */
export function pointerAngle(cx: number, cy: number, px: number, py: number): number {
  return (Math.atan2(py - cy, px - cx) * 180) / Math.PI;
}

export function rotationFor(startRotation: number, startAngle: number, angle: number, snap: boolean): number {
  const r = startRotation + (angle - startAngle);
  return Math.round(snap ? Math.round(r / 15) * 15 : r);
}

/** Selection after a press on a layer box: the new selection and the set to drag. */
export function pressSelection(
  selection: string[],
  id: string,
  additive: boolean,
): { selection: string[]; dragged: string[] } {
  if (additive) {
    const next = selection.includes(id) ? selection.filter((s) => s !== id) : [...selection, id];
    return { selection: next, dragged: next };
  }
  if (selection.includes(id)) return { selection, dragged: selection };
  return { selection: [id], dragged: [id] };
}

/** Selection after a click on a row of the layer list. */
export function rowSelection(
  layers: TemplateLayer[],
  selection: string[],
  id: string,
  mods: { shift?: boolean; toggle?: boolean },
): string[] {
  if (mods.shift) {
    const anchor = selection.length > 0 ? selection[selection.length - 1] : id;
    const a = layers.findIndex((l) => l.id === anchor);
    const b = layers.findIndex((l) => l.id === id);
    if (a >= 0 && b >= 0) {
      const [from, to] = a <= b ? [a, b] : [b, a];
      return layers.slice(from, to + 1).map((l) => l.id);
    }
    return selection.includes(id) ? selection : [...selection, id];
  }
  if (mods.toggle) return selection.includes(id) ? selection.filter((s) => s !== id) : [...selection, id];
  return selection.length === 1 && selection[0] === id ? selection : [id];
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Base selection plus every non-background layer the rectangle overlaps, in list order. */
export function marqueeSelection(layers: TemplateLayer[], base: string[], r: Rect): string[] {
  const rx0 = Math.min(r.x, r.x + r.w);
  const rx1 = Math.max(r.x, r.x + r.w);
  const ry0 = Math.min(r.y, r.y + r.h);
  const ry1 = Math.max(r.y, r.y + r.h);
  const out = [...base];
  for (const l of layers) {
    if (l.type === "background") continue;
    const x0 = l.x ?? 0;
    const y0 = l.y ?? 0;
    const x1 = x0 + (l.w ?? 0);
    const y1 = y0 + (l.h ?? 0);
    const ow = Math.min(x1, rx1) - Math.max(x0, rx0);
    const oh = Math.min(y1, ry1) - Math.max(y0, ry0);
    if (ow > 0 && oh > 0 && !out.includes(l.id)) out.push(l.id);
  }
  return out;
}

/** A dropped palette payload, or null when the data is not a JSON object with a text `type`. */
export function parseElementPayload(data: string | null | undefined): ElementPayload | null {
  if (!data) return null;
  try {
    const value: unknown = JSON.parse(data);
    if (!value || typeof value !== "object" || Array.isArray(value)) return null;
    const type = (value as { type?: unknown }).type;
    if (typeof type !== "string") return null;
    return value as ElementPayload;
  } catch {
    return null;
  }
}

export type EditorKeyAction =
  | { kind: "undo" }
  | { kind: "redo" }
  | { kind: "selectAll" }
  | { kind: "duplicate" }
  | { kind: "deselect" }
  | { kind: "remove" }
  | { kind: "nudge"; dx: number; dy: number };

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey" | "target">;

function isTypingTarget(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || el.isContentEditable === true;
}

/** The editor's action for a key, or null when the key is not the editor's. */
export function editorKeyAction(e: KeyLike, hasSelection: boolean): EditorKeyAction | null {
  if (isTypingTarget(e.target)) return null;
  const ctrl = e.ctrlKey || e.metaKey;
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (ctrl) {
    if (k === "z") return e.shiftKey ? { kind: "redo" } : { kind: "undo" };
    if (k === "y") return { kind: "redo" };
    if (k === "a") return { kind: "selectAll" };
    if (k === "d") return { kind: "duplicate" };
    return null;
  }
  if (k === "Escape") return { kind: "deselect" };
  if (!hasSelection) return null;
  if (k === "Delete" || k === "Backspace") return { kind: "remove" };
  const step = e.shiftKey ? NUDGE_SHIFT : NUDGE;
  if (k === "ArrowLeft") return { kind: "nudge", dx: -step, dy: 0 };
  if (k === "ArrowRight") return { kind: "nudge", dx: step, dy: 0 };
  if (k === "ArrowUp") return { kind: "nudge", dx: 0, dy: -step };
  if (k === "ArrowDown") return { kind: "nudge", dx: 0, dy: step };
  return null;
}
