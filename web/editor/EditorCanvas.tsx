// The editor's canvas: the template at the active preset's canvas size, zoomed to fit its area,
// with click and marquee selection, dragging, resizing, rotating and palette drops.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type DragEvent as ReactDragEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import type { LayerFontSizes, Template } from "../content/model";
import { useAppStore } from "../content/store";
import { TieredVideo } from "../render/TieredVideo";
import { backgroundStyle, CANVAS_BACKGROUND } from "../render/background";
import { fitZoom, type CanvasScales, type SampleTexts } from "./canvasModel";
import {
  DEFAULT_BOX,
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
import { EditorCanvasLayer } from "./EditorCanvasLayer";
import type { UndoHistory } from "./history";
import { applyLayerPatches, type EditorOps } from "./operations";
import { popovers } from "../ui/popover";

export interface EditorCanvasProps {
  template: Template;
  scales: CanvasScales;
  selection: string[];
  setSelection(ids: string[]): void;
  ops: EditorOps;
  history: UndoHistory;
  markDirty(): void;
  samples: SampleTexts;
  measured: LayerFontSizes;
  autoFit: boolean;
  fontDelta: number;
  editingId: string | null;
  setEditingId(id: string | null): void;
  showToast(text: string): void;
  zoom: number;
  setZoom(z: number): void;
  /** Drawn over the canvas box in screen pixels (the floating toolbar). */
  overlay?: (box: { z: number }) => ReactNode;
}

export const DYNAMIC_TEXT_TOAST = "النص الديناميكي يتغيّر تلقائياً — لا يمكن تعديله يدوياً";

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

export function EditorCanvas(p: EditorCanvasProps) {
  const { template, scales, zoom: z } = p;
  const { W, H, sx, sy } = scales;
  const areaRef = useRef<HTMLDivElement>(null);
  const innerRef = useRef<HTMLDivElement>(null);
  const [area, setArea] = useState({ w: 0, h: 0 });
  const [marquee, setMarquee] = useState<Rect | null>(null);
  const latest = useRef(p);
  latest.current = p;

  // Zoom now, on the next frame and on every resize of the area.
  useLayoutEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      setArea({ w: r.width, h: r.height });
      latest.current.setZoom(fitZoom(r.width, r.height, W, H, latest.current.zoom));
    };
    measure();
    const raf = requestAnimationFrame(measure);
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => {
      cancelAnimationFrame(raf);
      ro?.disconnect();
    };
  }, [W, H, template.id]);

  /** A pointer position in design pixels, or null when the canvas is not laid out. */
  const toDesign = useCallback(
    (clientX: number, clientY: number) => {
      const r = innerRef.current?.getBoundingClientRect();
      if (!r || r.width === 0 || r.height === 0) return null;
      return { x: (clientX - r.left) / (z * sx), y: (clientY - r.top) / (z * sy) };
    },
    [z, sx, sy],
  );

  const layersNow = () => useAppStore.getState().templates.find((t) => t.id === template.id)?.layers ?? template.layers;

  const startDrag = (e: ReactPointerEvent, id: string, mods: { additive: boolean; alt: boolean }) => {
    const cur = latest.current;
    const { selection, dragged: pickedIds } = pressSelection(cur.selection, id, mods.additive);
    cur.setSelection(selection);
    if (pickedIds.length === 0) return;
    let dragged = pickedIds;
    let starts = new Map(
      layersNow()
        .filter((l) => dragged.includes(l.id))
        .map((l) => [l.id, { x: l.x ?? 0, y: l.y ?? 0 }]),
    );
    let recorded = false;
    if (mods.alt) {
      cur.history.record(false);
      recorded = true;
      const copies = useAppStore.getState().duplicateTemplateLayers(template.id, dragged, 0);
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
      layersNow()
        .filter((l) => l.locked)
        .map((l) => l.id),
    );
    track((m) => {
      const dx = (m.clientX - x0) / (z * sx);
      const dy = (m.clientY - y0) / (z * sy);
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
      applyLayerPatches(template.id, patches);
      cur.markDirty();
    });
  };

  const startResize = (e: ReactPointerEvent, id: string, handle: Handle) => {
    const layer = layersNow().find((l) => l.id === id);
    if (!layer || layer.locked) return;
    const start = {
      x: layer.x ?? DEFAULT_BOX.x,
      y: layer.y ?? DEFAULT_BOX.y,
      w: layer.w ?? DEFAULT_BOX.w,
      h: layer.h ?? DEFAULT_BOX.h,
    };
    const line = layer.type === "shape" && layer.shapeKind === "line";
    const x0 = e.clientX;
    const y0 = e.clientY;
    track((m) => {
      const patch = resizePatch(start, handle, (m.clientX - x0) / (z * sx), (m.clientY - y0) / (z * sy), {
        shift: m.shiftKey,
        alt: m.altKey,
        line,
      });
      latest.current.ops.update(patch, id);
    });
  };

  const startRotate = (e: ReactPointerEvent, id: string) => {
    const layer = layersNow().find((l) => l.id === id);
    if (!layer || layer.locked) return;
    const el = (e.currentTarget as HTMLElement).closest("[data-editor-layer]");
    const r = el?.getBoundingClientRect();
    if (!r) return;
    const cx = r.left + r.width / 2;
    const cy = r.top + r.height / 2;
    const a0 = pointerAngle(cx, cy, e.clientX, e.clientY);
    const r0 = layer.rotation ?? 0;
    track((m) => {
      latest.current.ops.update(
        { rotation: rotationFor(r0, a0, pointerAngle(cx, cy, m.clientX, m.clientY), m.shiftKey) },
        id,
      );
    });
  };

  const startMarquee = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    popovers.closeAll();
    const cur = latest.current;
    const additive = e.shiftKey || e.ctrlKey || e.metaKey;
    const base = additive ? cur.selection : [];
    if (!additive) cur.setSelection([]);
    const at = toDesign(e.clientX, e.clientY);
    if (!at) return;
    track(
      (m) => {
        const now = toDesign(m.clientX, m.clientY);
        if (!now) return;
        const rect = { x: at.x, y: at.y, w: now.x - at.x, h: now.y - at.y };
        setMarquee(rect);
        latest.current.setSelection(marqueeSelection(layersNow(), base, rect));
      },
      () => setMarquee(null),
    );
  };

  const requestEdit = (id: string) => {
    const layer = layersNow().find((l) => l.id === id);
    if (!layer) return;
    if (layer.isDynamic) {
      latest.current.showToast(DYNAMIC_TEXT_TOAST);
      return;
    }
    latest.current.setSelection([id]);
    latest.current.setEditingId(id);
  };

  const onDrop = (e: ReactDragEvent) => {
    e.preventDefault();
    const payload = parseElementPayload(e.dataTransfer.getData(ELEMENT_MIME) || e.dataTransfer.getData("text/plain"));
    if (!payload) return;
    const at = toDesign(e.clientX, e.clientY);
    const position = at ? { x: Math.round(at.x - DROP_OFFSET.x), y: Math.round(at.y - DROP_OFFSET.y) } : undefined;
    latest.current.ops.addElement(payload, position);
  };

  const visible = template.layers.filter((l) => l.visible);
  const bg = visible.find((l) => l.type === "background");
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `visible` is a fresh array drawn from the layers
  const others = useMemo(() => visible.filter((l) => l.type !== "background").reverse(), [template.layers]);
  const boxW = W * z;
  const boxH = H * z;
  const left = Math.round((area.w - boxW) / 2);
  const top = Math.round((area.h - boxH) / 2);

  return (
    <div
      ref={areaRef}
      data-editor-area=""
      className="relative min-w-0 flex-1 overflow-hidden bg-[#0b0b0d]"
      onPointerDown={startMarquee}
      onDragOver={(e) => {
        e.preventDefault();
        e.dataTransfer.dropEffect = "copy";
      }}
      onDrop={onDrop}
    >
      <div
        data-editor-canvas=""
        className="absolute overflow-hidden ring-1 ring-white/10"
        style={{ left, top, width: boxW, height: boxH, boxShadow: "0 30px 80px rgba(0,0,0,0.6)" }}
      >
        <div
          ref={innerRef}
          style={{
            position: "absolute",
            left: 0,
            top: 0,
            width: W,
            height: H,
            transform: `scale(${z})`,
            transformOrigin: "0 0",
            ...backgroundStyle(
              bg && ["color", "gradient", "image", "video"].includes(bg.bgType ?? "") ? bg : undefined,
              CANVAS_BACKGROUND,
            ),
          }}
        >
          {bg?.bgType === "video" && bg.bgUrl && (
            <TieredVideo
              key={bg.bgUrl}
              src={bg.bgUrl}
              autoPlay
              loop
              muted
              playsInline
              style={{
                position: "absolute",
                inset: 0,
                width: "100%",
                height: "100%",
                objectFit: "cover",
                pointerEvents: "none",
              }}
            />
          )}
          {others.map((layer) => (
            <EditorCanvasLayer
              key={layer.id}
              layer={layer}
              selected={p.selection.includes(layer.id)}
              zoom={z}
              sx={sx}
              sy={sy}
              samples={p.samples}
              measured={p.measured}
              autoFit={p.autoFit}
              fontDelta={p.fontDelta}
              editing={p.editingId === layer.id}
              onStartDrag={(e, mods) => startDrag(e, layer.id, mods)}
              onStartResize={(e, hd) => startResize(e, layer.id, hd)}
              onStartRotate={(e) => startRotate(e, layer.id)}
              onRequestEdit={() => requestEdit(layer.id)}
              onCommitText={(text) => {
                latest.current.ops.update({ staticText: text }, layer.id);
                latest.current.setEditingId(null);
              }}
            />
          ))}
          {marquee && (
            <div
              data-marquee=""
              style={{
                position: "absolute",
                left: Math.min(marquee.x, marquee.x + marquee.w) * sx,
                top: Math.min(marquee.y, marquee.y + marquee.h) * sy,
                width: Math.abs(marquee.w) * sx,
                height: Math.abs(marquee.h) * sy,
                border: `${1 / z}px solid hsl(var(--primary))`,
                background: "hsl(var(--primary) / 0.1)",
                pointerEvents: "none",
              }}
            />
          )}
        </div>
      </div>
      {p.overlay && (
        <div className="pointer-events-none absolute" style={{ left, top, width: boxW, height: boxH }}>
          {p.overlay({ z })}
        </div>
      )}
      <span
        data-canvas-size=""
        dir="ltr"
        className="pointer-events-none absolute font-mono text-[10px] text-white/40"
        style={{ left: left + 6, top: top + boxH - 16 }}
      >
        {W} × {H}
      </span>
    </div>
  );
}
