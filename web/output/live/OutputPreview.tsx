// The console's preview of one preset's output: the output page's drawing at the preset's canvas
// size, scaled to the box's width, always showing the current content whatever the screen mode.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { Image as ImageIcon } from "lucide-react";
import type { TransitionType } from "../../content/model";
import { DESIGN_HEIGHT, DESIGN_WIDTH, useAppStore } from "../../content/store";
import type { CanvasContent } from "../../render/payload";
import { layerPlan } from "../../render/layerPlan";
import { planBoxStyle, prepareTemplate } from "../../render/layerStyle";
import { recordSpan } from "../../render/timing";
import { InstructionOverlayView, TimerOverlayView } from "../../render/toolOverlays";
import { OutputCanvas } from "../page/OutputCanvas";
import { mergeClassNames } from "../../ui/classNames";
import { PANEL_AUTO_FIT_SPAN, PREVIEW_RENDER_SPAN, type OutputPreviewProps } from "./panelModel";

export type { OutputPreviewProps } from "./panelModel";

export const HIGHLIGHT_OUTLINE = "2px solid #ff2bd6";
export const HIGHLIGHT_SHADOW = "0 0 0 1px rgba(0,0,0,0.35), 0 0 12px rgba(255,43,214,0.45)";

/** Width of the element, followed on every resize of it and of the window. */
function useBoxWidth(): [React.RefObject<HTMLDivElement>, number] {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setWidth(el.getBoundingClientRect().width);
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, []);
  return [ref, width];
}

export function OutputPreview({
  template,
  preset,
  currentContent,
  nextContent = "",
  prevContent = "",
  verseReference = "",
  liturgyContents,
  isLiveRing = false,
  timerOverlay,
  instructionOverlay,
  drawOverlay,
  transitionKey,
  transitionType,
  mediaOverlay,
  videoPlaying,
  videoCurrentTime,
  canvasW = DESIGN_WIDTH,
  canvasH = DESIGN_HEIGHT,
  fontAutoScale = false,
  fontDelta = 0,
  highlightLayerId,
}: OutputPreviewProps) {
  const renderStarted = performance.now();
  const videoLoop = useAppStore((s) => s.videoLoop);
  const [boxRef, boxWidth] = useBoxWidth();
  const fit = boxWidth > 0 ? boxWidth / canvasW : 0;

  const content: CanvasContent = {
    content: currentContent,
    nextContent,
    prevContent,
    verseReference,
    template,
    isBlank: false,
    isDefault: false,
    transitionType: transitionType as TransitionType,
    transitionKey,
    canvasW,
    canvasH,
    layerVisibility: preset?.layerVisibility ?? {},
    liturgyContents,
    fontAutoScale,
    fontDelta,
    videoPlaying: videoPlaying !== false,
    videoLoop,
    videoCurrentTime: videoCurrentTime ?? 0,
    mediaOverlay,
    drawOverlay,
  };

  const visibility = preset?.layerVisibility;
  const merged = useMemo(
    () => prepareTemplate({ template, liturgyContents, layerVisibility: visibility ?? {}, content: currentContent }),
    [template, liturgyContents, visibility, currentContent],
  );
  const sx = canvasW / DESIGN_WIDTH;
  const sy = canvasH / DESIGN_HEIGHT;
  // An image layer without a picture shows where it goes: the plan keeps it, with its box.
  const emptyImages = useMemo(
    () =>
      layerPlan({ template: merged, layerVisibility: visibility }, { keepEmptyMedia: true }).layers.filter(
        (p) => p.kind === "image" && !p.url,
      ),
    [merged, visibility],
  );
  const highlighted = highlightLayerId ? merged?.layers.find((l) => l.id === highlightLayerId) : undefined;

  // From this render's start to its commit, the canvas below included.
  useLayoutEffect(() => {
    recordSpan(PREVIEW_RENDER_SPAN, renderStarted);
  });

  let highlightStyle: CSSProperties | null = null;
  if (highlighted) {
    const whole = highlighted.type === "background" || !highlighted.w || !highlighted.h;
    highlightStyle = whole
      ? { left: 0, top: 0, width: "100%", height: "100%" }
      : {
          left: `${((highlighted.x ?? 0) / DESIGN_WIDTH) * 100}%`,
          top: `${((highlighted.y ?? 0) / DESIGN_HEIGHT) * 100}%`,
          width: `${((highlighted.w ?? 0) / DESIGN_WIDTH) * 100}%`,
          height: `${((highlighted.h ?? 0) / DESIGN_HEIGHT) * 100}%`,
          transform: highlighted.rotation ? `rotate(${highlighted.rotation}deg)` : undefined,
        };
  }

  return (
    <div
      ref={boxRef}
      data-testid="output-preview"
      data-live={isLiveRing ? "true" : undefined}
      className={mergeClassNames(
        "relative isolate w-full overflow-hidden rounded-lg bg-black",
        isLiveRing ? "ring-2 ring-live shadow-[0_0_18px_hsl(var(--live)/0.45)]" : "border border-border",
      )}
      style={{ aspectRatio: `${canvasW} / ${canvasH}` }}
    >
      {fit > 0 && (
        <OutputCanvas
          content={content}
          fit={fit}
          live={false}
          measureSpan={PANEL_AUTO_FIT_SPAN}
          screenModes={false}
          toolOverlays={false}
          alwaysHint
          style={{ position: "absolute", inset: 0 }}
        >
          {emptyImages.map((p) => (
            <div
              key={p.id}
              data-image-placeholder={p.id}
              style={planBoxStyle(p.box, sx, sy)}
              className="flex items-center justify-center rounded border-4 border-dashed border-white/40 text-white/50"
            >
              <ImageIcon size={Math.max(24, 64 * Math.min(sx, sy))} />
            </div>
          ))}
        </OutputCanvas>
      )}
      {timerOverlay && <TimerOverlayView overlay={timerOverlay} scale={fit} />}
      {instructionOverlay && <InstructionOverlayView overlay={instructionOverlay} scale={fit} />}
      {highlightStyle && (
        <div
          data-testid="layer-highlight"
          className="pointer-events-none absolute"
          style={{
            ...highlightStyle,
            zIndex: 60,
            outline: HIGHLIGHT_OUTLINE,
            outlineOffset: -2,
            boxShadow: HIGHLIGHT_SHADOW,
            borderRadius: 2,
          }}
        />
      )}
      {isLiveRing && (
        <span className="absolute top-1.5 left-1.5 z-[61] rounded bg-live px-1.5 py-0.5 text-[9px] font-bold tracking-wider text-white">
          LIVE
        </span>
      )}
    </div>
  );
}
