// The editor's canvas: the template at the active preset's canvas size, zoomed to fit its area;
// its pointer work (selection, dragging, resizing, rotating, drops) is `useCanvasGestures`'s.
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { LayerFontSizes, TemplateLayer } from "../content/model";
import { TieredVideo } from "../render/TieredVideo";
import { backgroundStyle, CANVAS_BACKGROUND } from "../render/background";
import { fitZoom, type SampleTexts } from "./canvasModel";
import type { Rect } from "./editing";
import { EditorCanvasLayer } from "./EditorCanvasLayer";
import { layerPlan } from "../render/layerPlan";
import { usePicturesTold } from "../content/pictureCost";
import { useCanvasGestures, type CanvasGestureProps } from "./useCanvasGestures";

export interface EditorCanvasProps extends CanvasGestureProps {
  samples: SampleTexts;
  measured: LayerFontSizes;
  autoFit: boolean;
  fontDelta: number;
  editingId: string | null;
  setZoom(z: number): void;
  /** Drawn over the canvas box in screen pixels (the floating toolbar). */
  overlay?: (box: { z: number }) => ReactNode;
}

/** The area's size, the zoom fitted to it now, on the next frame and on every resize. */
function useFittedArea(
  areaRef: { readonly current: HTMLElement | null },
  { W, H }: { W: number; H: number },
  templateId: string,
  zoom: { zoom: number; setZoom(z: number): void },
) {
  const [area, setArea] = useState({ w: 0, h: 0 });
  const latest = useRef(zoom);
  latest.current = zoom;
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
  }, [areaRef, W, H, templateId]);
  return area;
}

const COVER: CSSProperties = {
  position: "absolute",
  inset: 0,
  width: "100%",
  height: "100%",
  objectFit: "cover",
  pointerEvents: "none",
};

function MarqueeBox({ r, sx, sy, z }: { r: Rect; sx: number; sy: number; z: number }) {
  return (
    <div
      data-marquee=""
      style={{
        position: "absolute",
        left: Math.min(r.x, r.x + r.w) * sx,
        top: Math.min(r.y, r.y + r.h) * sy,
        width: Math.abs(r.w) * sx,
        height: Math.abs(r.h) * sy,
        border: `${1 / z}px solid hsl(var(--primary))`,
        background: "hsl(var(--primary) / 0.1)",
        pointerEvents: "none",
      }}
    />
  );
}

/** The unscaled design box's style: the zoom and the background layer's look. */
function stageStyle(W: number, H: number, z: number, bg: TemplateLayer | undefined): CSSProperties {
  return {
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
  };
}

export function EditorCanvas(p: EditorCanvasProps) {
  const { template, scales, zoom: z } = p;
  const { W, H, sx, sy } = scales;
  const areaRef = useRef<HTMLDivElement>(null);
  const innerRef = useRef<HTMLDivElement>(null);
  const area = useFittedArea(areaRef, scales, template.id, p);
  const gestures = useCanvasGestures(p, innerRef);
  const picturesTold = usePicturesTold();

  // The editor shows the template's own visibility, and layers without media as placeholders;
  // each text layer's text is the editor's (its samples and markers).
  const plan = useMemo(
    () =>
      layerPlan(
        { template, fontSizes: p.measured, fontAutoScale: p.autoFit, fontDelta: p.fontDelta },
        { keepEmptyMedia: true },
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- planned again when a picture is read: it is drawn now
    [template, p.measured, p.autoFit, p.fontDelta, picturesTold],
  );
  const bg = plan.background;
  const boxW = W * z;
  const boxH = H * z;
  const left = Math.round((area.w - boxW) / 2);
  const top = Math.round((area.h - boxH) / 2);

  return (
    <div
      ref={areaRef}
      data-editor-area=""
      className="relative min-w-0 flex-1 overflow-hidden bg-[#0b0b0d]"
      onPointerDown={gestures.startMarquee}
      onDragOver={(e) => {
        e.preventDefault();
        e.dataTransfer.dropEffect = "copy";
      }}
      onDrop={gestures.onDrop}
    >
      <div
        data-editor-canvas=""
        className="absolute overflow-hidden ring-1 ring-white/10"
        style={{ left, top, width: boxW, height: boxH, boxShadow: "0 30px 80px rgba(0,0,0,0.6)" }}
      >
        <div ref={innerRef} style={stageStyle(W, H, z, bg)}>
          {bg?.bgType === "video" && bg.bgUrl && (
            <TieredVideo key={bg.bgUrl} src={bg.bgUrl} autoPlay loop muted playsInline style={COVER} />
          )}
          {plan.layers.map(({ layer, ...planned }) => (
            <EditorCanvasLayer
              key={layer.id}
              layer={layer}
              planned={planned}
              selected={p.selection.includes(layer.id)}
              zoom={z}
              sx={sx}
              sy={sy}
              samples={p.samples}
              editing={p.editingId === layer.id}
              onStartDrag={(e, mods) => gestures.startDrag(e, layer.id, mods)}
              onStartResize={(e, hd) => gestures.startResize(e, layer.id, hd)}
              onStartRotate={(e) => gestures.startRotate(e, layer.id)}
              onRequestEdit={() => gestures.requestEdit(layer.id)}
              onCommitText={(text) => gestures.commitText(layer.id, text)}
            />
          ))}
          {gestures.marquee && <MarqueeBox r={gestures.marquee} sx={sx} sy={sy} z={z} />}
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
