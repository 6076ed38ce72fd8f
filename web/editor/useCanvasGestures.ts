// The editor canvas's pointer work: click and marquee selection, dragging (with Alt, copies),
// resizing, rotating, the in-place text edit and palette drops. The canvas only draws.
import { planBox } from "../render/layerPlan";
import { useRef, useState, type DragEvent as ReactDragEvent, type PointerEvent as ReactPointerEvent } from "react";
import type { Template, TemplateLayer } from "../content/model";
import { useAppStore } from "../content/store";
import { popovers } from "../ui/popover";
import type { CanvasScales } from "./canvasModel";
import {
  DROP_OFFSET,
  ELEMENT_MIME,
  marqueeSelection,
  parseElementPayload,
  pointerAngle,
  pressSelection,
  resizePatch,
  rotationFor,
  type Handle,
  type Rect,
} from "./editing";
import type { UndoHistory } from "./history";
import { applyLayerPatches, type EditorOps } from "./operations";

export const DYNAMIC_TEXT_TOAST = "النص الديناميكي يتغيّر تلقائياً — لا يمكن تعديله يدوياً";

/** What the gestures read of the canvas's props and change through them. */
export interface CanvasGestureProps {
  template: Template;
  scales: CanvasScales;
  zoom: number;
  selection: string[];
  setSelection(ids: string[]): void;
  ops: EditorOps;
  history: UndoHistory;
  markDirty(): void;
  setEditingId(id: string | null): void;
  showToast(text: string): void;
}

export interface CanvasGestures {
  /** The marquee being drawn, in design pixels. */
  marquee: Rect | null;
  startDrag(e: ReactPointerEvent, id: string, mods: { additive: boolean; alt: boolean }): void;
  startResize(e: ReactPointerEvent, id: string, handle: Handle): void;
  startRotate(e: ReactPointerEvent, id: string): void;
  /** A press on the empty area. */
  startMarquee(e: ReactPointerEvent): void;
  requestEdit(id: string): void;
  commitText(id: string, text: string): void;
  onDrop(e: ReactDragEvent): void;
}

/** A gesture's view of the canvas as it was pressed; `latest` holds the props of the last render. */
interface Press {
  latest: { readonly current: CanvasGestureProps };
  templateId: string;
  /** Design pixels per screen pixel along each axis. */
  kx: number;
  ky: number;
  /** The layers in the store now (the props' until the store has the template). */
  layersNow(): TemplateLayer[];
  /** A pointer position in design pixels, or null when the canvas is not laid out. */
  toDesign(clientX: number, clientY: number): { x: number; y: number } | null;
}

/** Follows the pointer on the window until the button is released. */
function track(onMove: (e: PointerEvent) => void, onEnd?: () => void) {
  const move = (e: PointerEvent) => onMove(e);
  const up = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointercancel", up);
    onEnd?.();
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
  window.addEventListener("pointercancel", up);
}

function startDrag(g: Press, e: ReactPointerEvent, id: string, mods: { additive: boolean; alt: boolean }) {
  const cur = g.latest.current;
  const { selection, dragged: pickedIds } = pressSelection(cur.selection, id, mods.additive);
  cur.setSelection(selection);
  if (pickedIds.length === 0) return;
  let dragged = pickedIds;
  let starts = new Map(
    g
      .layersNow()
      .filter((l) => dragged.includes(l.id))
      .map((l) => [l.id, { x: l.x ?? 0, y: l.y ?? 0 }]),
  );
  let recorded = false;
  if (mods.alt) {
    cur.history.record(false);
    recorded = true;
    const copies = useAppStore.getState().duplicateTemplateLayers(g.templateId, dragged, 0);
    if (copies.length === dragged.length) {
      const copyStarts = new Map<string, { x: number; y: number }>();
      copies.forEach((c, i) => copyStarts.set(c, starts.get(dragged[i]) ?? { x: 0, y: 0 }));
      dragged = copies;
      starts = copyStarts;
      cur.setSelection(copies);
    }
    cur.markDirty();
  }
  const x0 = e.clientX;
  const y0 = e.clientY;
  const locked = new Set(
    g
      .layersNow()
      .filter((l) => l.locked)
      .map((l) => l.id),
  );
  track((m) => {
    const dx = (m.clientX - x0) / g.kx;
    const dy = (m.clientY - y0) / g.ky;
    if (!recorded) {
      cur.history.record(true);
      recorded = true;
    }
    const patches = [];
    for (const lid of dragged) {
      const st = starts.get(lid);
      if (!st || locked.has(lid)) continue;
      patches.push({ id: lid, patch: { x: Math.round(st.x + dx), y: Math.round(st.y + dy) } });
    }
    applyLayerPatches(g.templateId, patches);
    cur.markDirty();
  });
}

function startResize(g: Press, e: ReactPointerEvent, id: string, handle: Handle) {
  const layer = g.layersNow().find((l) => l.id === id);
  if (!layer || layer.locked) return;
  const { x, y, w, h } = planBox(layer);
  const start = { x, y, w, h };
  const line = layer.type === "shape" && layer.shapeKind === "line";
  const x0 = e.clientX;
  const y0 = e.clientY;
  track((m) => {
    const patch = resizePatch(start, handle, (m.clientX - x0) / g.kx, (m.clientY - y0) / g.ky, {
      shift: m.shiftKey,
      alt: m.altKey,
      line,
    });
    g.latest.current.ops.update(patch, id);
  });
}

function startRotate(g: Press, e: ReactPointerEvent, id: string) {
  const layer = g.layersNow().find((l) => l.id === id);
  if (!layer || layer.locked) return;
  const el = (e.currentTarget as HTMLElement).closest("[data-editor-layer]");
  const r = el?.getBoundingClientRect();
  if (!r) return;
  const cx = r.left + r.width / 2;
  const cy = r.top + r.height / 2;
  const a0 = pointerAngle(cx, cy, e.clientX, e.clientY);
  const r0 = layer.rotation ?? 0;
  track((m) => {
    g.latest.current.ops.update(
      { rotation: rotationFor(r0, a0, pointerAngle(cx, cy, m.clientX, m.clientY), m.shiftKey) },
      id,
    );
  });
}

function startMarquee(g: Press, e: ReactPointerEvent, setMarquee: (r: Rect | null) => void) {
  if (e.button !== 0) return;
  popovers.closeAll();
  const cur = g.latest.current;
  const additive = e.shiftKey || e.ctrlKey || e.metaKey;
  const base = additive ? cur.selection : [];
  if (!additive) cur.setSelection([]);
  const at = g.toDesign(e.clientX, e.clientY);
  if (!at) return;
  track(
    (m) => {
      const now = g.toDesign(m.clientX, m.clientY);
      if (!now) return;
      const rect = { x: at.x, y: at.y, w: now.x - at.x, h: now.y - at.y };
      setMarquee(rect);
      g.latest.current.setSelection(marqueeSelection(g.layersNow(), base, rect));
    },
    () => setMarquee(null),
  );
}

function requestEdit(g: Press, id: string) {
  const layer = g.layersNow().find((l) => l.id === id);
  if (!layer) return;
  const cur = g.latest.current;
  if (layer.isDynamic) {
    cur.showToast(DYNAMIC_TEXT_TOAST);
    return;
  }
  cur.setSelection([id]);
  cur.setEditingId(id);
}

function drop(g: Press, e: ReactDragEvent) {
  e.preventDefault();
  const payload = parseElementPayload(e.dataTransfer.getData(ELEMENT_MIME) || e.dataTransfer.getData("text/plain"));
  if (!payload) return;
  const at = g.toDesign(e.clientX, e.clientY);
  const position = at ? { x: Math.round(at.x - DROP_OFFSET.x), y: Math.round(at.y - DROP_OFFSET.y) } : undefined;
  g.latest.current.ops.addElement(payload, position);
}

/** The canvas's gestures; `inner` is the unscaled design box the pointer is measured against. */
export function useCanvasGestures(
  p: CanvasGestureProps,
  inner: { readonly current: HTMLElement | null },
): CanvasGestures {
  const [marquee, setMarquee] = useState<Rect | null>(null);
  const latest = useRef(p);
  latest.current = p;
  const { template, zoom: z } = p;
  const { sx, sy } = p.scales;
  const g: Press = {
    latest,
    templateId: template.id,
    kx: z * sx,
    ky: z * sy,
    layersNow: () => useAppStore.getState().templates.find((t) => t.id === template.id)?.layers ?? template.layers,
    toDesign: (clientX, clientY) => {
      const r = inner.current?.getBoundingClientRect();
      if (!r || r.width === 0 || r.height === 0) return null;
      return { x: (clientX - r.left) / (z * sx), y: (clientY - r.top) / (z * sy) };
    },
  };
  return {
    marquee,
    startDrag: (e, id, mods) => startDrag(g, e, id, mods),
    startResize: (e, id, handle) => startResize(g, e, id, handle),
    startRotate: (e, id) => startRotate(g, e, id),
    startMarquee: (e) => startMarquee(g, e, setMarquee),
    requestEdit: (id) => requestEdit(g, id),
    commitText: (id, text) => {
      latest.current.ops.update({ staticText: text }, id);
      latest.current.setEditingId(null);
    },
    onDrop: (e) => drop(g, e),
  };
}
