// Draws one payload's template and overlays on a canvas of the payload's size, scaled by `fit`.
// The output page and the console's preview draw through it; the slide tiles' mini renderer
// shares its text box, background, layer text and address quoting from web/render, and the
// store's design size.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { AnimatePresence, motion } from "framer-motion";
import type { DrawStroke, LayerFontSizes, Template, TemplateLayer } from "../../content/model";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../../content/store/defaults";
import {
  fitInputsKey,
  isAutoFitLayer,
  measureAutoFitSize,
  TEXT_LINE_HEIGHT,
  verticalAlignToJustify,
} from "../../render/fitText";
import { PlainVideo, ShapeLayer, VideoLayer } from "../../render/layers";
import {
  applyLanguageMerge,
  fontStackForLayer,
  layerTextOf,
  mediaSourceUrl,
  mergesMissingLanguage,
  DEFAULT_TEXT_BOX,
} from "../../render/layerText";
import { backgroundStyle, CANVAS_BACKGROUND } from "../../render/background";
import type { LiveContentPayload } from "../liveContent";
import { TieredVideo } from "../../render/TieredVideo";
import { textOutlineStyle, TransitionBox } from "../../render/transitions";

/** What a canvas draws: a payload without its addressing and template bookkeeping. */
export type CanvasContent = Omit<LiveContentPayload, "presetId" | "templateSame">;

export interface OutputCanvasProps {
  content: CanvasContent;
  /** Scale of the whole canvas in its place (1 = canvas pixels). */
  fit?: number;
  /** Plain video elements at full size (the output page); false plays the lighter tiers. */
  live?: boolean;
  /** Auto-fit sizes measured elsewhere; without them the canvas measures its own text. */
  fontSizes?: LayerFontSizes;
  onMeasured?: (sizes: LayerFontSizes) => void;
  /** Black and default screens; a preview shows the content whatever the mode. */
  screenModes?: boolean;
  /** Timer and instruction overlays inside the canvas. */
  toolOverlays?: boolean;
  /** Compositing hints on the animated text even on a Mac. */
  alwaysHint?: boolean;
  /** Extra canvas-sized content above everything. */
  children?: ReactNode;
  className?: string;
  style?: CSSProperties;
}

const IMAGE_BOX = { x: 0, y: 0, w: 200, h: 200 };
const SHAPE_BOX = { x: 0, y: 0, w: 400, h: 400 };
const VIDEO_BOX = { x: 0, y: 0, w: 1920, h: 1080 };
// The extension ends the path: the end of the text, a query or a fragment follows it.
const VIDEO_EXT = /\.(mp4|mov|webm|m4v|mkv|avi)([?#].*)?$/i;
// An update callback keeps framer-motion on the page's own frame loop instead of the browser's
// accelerated animation.
const noop = () => {};
const full = { position: "absolute", inset: 0 } as const;

export const isVideoAddress = (url: string) => VIDEO_EXT.test(url);

function isMac(): boolean {
  return typeof navigator !== "undefined" && /Mac/i.test(navigator.userAgent);
}

/** The layer's visibility: the preset's entry for it when there is one, else its own flag. */
export function layerVisibleIn(visibility: Record<string, boolean> | undefined) {
  return (layer: TemplateLayer) => {
    const own = visibility?.[layer.id];
    return typeof own === "boolean" ? own : layer.visible;
  };
}

/** The template as drawn: the language merge applied with the preset's visibility. */
export function prepareTemplate(
  content: Pick<CanvasContent, "template" | "liturgyContents" | "content"> & {
    layerVisibility?: Record<string, boolean>;
  },
) {
  if (!content.template) return null;
  return applyLanguageMerge(
    content.template,
    content.liturgyContents,
    layerVisibleIn(content.layerVisibility),
    content.content,
  );
}

/** Auto-fit sizes of the template's auto-fit text layers that have text. */
export function measureTemplateSizes(template: Template | null, c: CanvasContent): LayerFontSizes {
  const sizes: LayerFontSizes = {};
  if (!template || c.fontAutoScale === false) return sizes;
  const visible = layerVisibleIn(c.layerVisibility);
  for (const layer of template.layers) {
    if (!visible(layer) || !isAutoFitLayer(layer)) continue;
    const text = layerTextOf(layer, c);
    if (!text) continue;
    sizes[layer.id] = measureAutoFitSize(text, layer);
  }
  return sizes;
}

/** Re-measures once web fonts finish loading (the first measure may have used a fallback font). */
function useFontsGeneration(): number {
  const [gen, setGen] = useState(0);
  useEffect(() => {
    const fonts = typeof document !== "undefined" ? document.fonts : undefined;
    if (!fonts?.addEventListener) return;
    const bump = () => setGen((g) => g + 1);
    fonts.addEventListener("loadingdone", bump);
    return () => fonts.removeEventListener("loadingdone", bump);
  }, []);
  return gen;
}

/** The text box's look (everything but its place): shared by every canvas that draws a text layer. */
export function textLayerStyle(layer: TemplateLayer, fontSize: number, s: number, shadowed: boolean): CSSProperties {
  return {
    display: "flex",
    flexDirection: "column",
    justifyContent: verticalAlignToJustify(layer.textVerticalAlign),
    fontFamily: fontStackForLayer(layer),
    fontWeight: layer.fontWeight ?? "bold",
    fontStyle: layer.fontStyle ?? "normal",
    color: layer.color ?? "#ffffff",
    textAlign: layer.textAlign ?? "center",
    direction: "rtl",
    whiteSpace: "pre-line",
    lineHeight: TEXT_LINE_HEIGHT,
    fontSize: fontSize * s,
    ...textOutlineStyle(layer.textOutlineWidth, layer.textOutlineColor, layer.textOutlinePosition, s),
    textShadow: shadowed
      ? `${(layer.textShadowOffsetX ?? 0) * s}px ${(layer.textShadowOffsetY ?? 2) * s}px ${(layer.textShadowBlur ?? 4) * s}px ${layer.textShadowColor || "rgba(0,0,0,0.8)"}`
      : undefined,
  };
}

/** An image layer's picture: fit, opacity, drop shadow and outline at font scale s. */
export function imageElementStyle(
  layer: TemplateLayer,
  s: number,
  shadowed: boolean,
  outlined: boolean,
): CSSProperties {
  return {
    width: "100%",
    height: "100%",
    display: "block",
    objectFit: layer.imageFit ?? "contain",
    opacity: (layer.imageOpacity ?? 100) / 100,
    filter: shadowed
      ? `drop-shadow(${(layer.imageShadowOffsetX ?? 4) * s}px ${(layer.imageShadowOffsetY ?? 4) * s}px ${(layer.imageShadowBlur ?? 8) * s}px ${layer.imageShadowColor || "rgba(0,0,0,0.6)"})`
      : undefined,
    outline: outlined
      ? `${(layer.imageOutlineWidth ?? 0) * s}px solid ${layer.imageOutlineColor || "#ffffff"}`
      : undefined,
  };
}

export function OutputCanvas({
  content: c,
  fit = 1,
  live = true,
  fontSizes,
  onMeasured,
  screenModes = true,
  toolOverlays = true,
  alwaysHint = false,
  children,
  className,
  style,
}: OutputCanvasProps) {
  const W = c.canvasW || DESIGN_WIDTH;
  const H = c.canvasH || DESIGN_HEIGHT;
  const sx = W / DESIGN_WIDTH;
  const sy = H / DESIGN_HEIGHT;
  const s = Math.min(sx, sy);

  // Every payload is a fresh object: compare the small records by value so that a timer tick
  // neither re-merges the template nor re-measures its text.
  const liturgyKey = JSON.stringify(c.liturgyContents ?? null);
  const visibilityKey = JSON.stringify(c.layerVisibility ?? {});
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the payload compared by value
  const prepared = useMemo(() => prepareTemplate(c), [c.template, liturgyKey, visibilityKey, c.content]);
  const fontsGen = useFontsGeneration();
  // Measured during render, so the first painted frame already has the fitted size.
  // Keyed by the texts' fitting inputs, not the template object: a moved layer measures nothing.
  const fitKey = prepared ? fitInputsKey(prepared.layers, mergesMissingLanguage(prepared)) : null;
  const measured = useMemo(
    () => (fontSizes ? null : measureTemplateSizes(prepared, c)),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed by the fitting inputs and the payload's texts
    [
      fontSizes,
      fitKey,
      c.content,
      c.nextContent,
      c.prevContent,
      c.verseReference,
      liturgyKey,
      c.fontAutoScale,
      fontsGen,
    ],
  );
  const sizes = fontSizes ?? measured ?? {};
  useEffect(() => {
    if (measured && onMeasured) onMeasured(measured);
  }, [measured, onMeasured]);

  const visible = layerVisibleIn(c.layerVisibility);
  const layers = prepared ? prepared.layers.filter(visible) : [];
  const bg = layers.find((l) => l.type === "background");
  const others = layers.filter((l) => l.type !== "background").reverse();
  const blank = screenModes && c.isBlank;
  const showDefault = screenModes && c.isDefault;
  const autoFitOn = c.fontAutoScale !== false;
  const hints =
    alwaysHint || !isMac() ? ({ willChange: "opacity, transform, filter", backfaceVisibility: "hidden" } as const) : {};
  const Video = live ? PlainVideo : TieredVideo;

  const box = (layer: TemplateLayer, d: { x: number; y: number; w: number; h: number }): CSSProperties => ({
    position: "absolute",
    left: (layer.x ?? d.x) * sx,
    top: (layer.y ?? d.y) * sy,
    width: (layer.w ?? d.w) * sx,
    height: (layer.h ?? d.h) * sy,
    transform: layer.rotation ? `rotate(${layer.rotation}deg)` : undefined,
  });

  const textLayer = (layer: TemplateLayer) => {
    const text = layerTextOf(layer, c);
    const fixed = layer.isDynamic ? Math.max(8, (layer.fontSize ?? 72) + (c.fontDelta ?? 0)) : (layer.fontSize ?? 72);
    const size = isAutoFitLayer(layer) && autoFitOn && sizes[layer.id] !== undefined ? sizes[layer.id] : fixed;
    const shadowed =
      layer.textShadowColor !== undefined ||
      layer.textShadowOffsetX !== undefined ||
      layer.textShadowOffsetY !== undefined ||
      layer.textShadowBlur !== undefined;
    return (
      <div
        data-layer-id={layer.id}
        style={{ ...box(layer, DEFAULT_TEXT_BOX), ...textLayerStyle(layer, size, s, shadowed) }}
      >
        <div>{text}</div>
      </div>
    );
  };

  const imageLayer = (layer: TemplateLayer) => {
    if (!layer.imageUrl) return null;
    return (
      <div data-layer-id={layer.id} style={box(layer, IMAGE_BOX)}>
        <img
          src={layer.imageUrl}
          alt=""
          draggable={false}
          style={imageElementStyle(layer, s, !!layer.imageShadowColor, !!layer.imageOutlineWidth)}
        />
      </div>
    );
  };

  const drawLayer = (layer: TemplateLayer): ReactNode => {
    switch (layer.type) {
      case "text": {
        const el = textLayer(layer);
        if (!layer.isDynamic)
          return (
            <div key={layer.id} style={{ ...full, pointerEvents: "none" }}>
              {el}
            </div>
          );
        // Without a transition the new text replaces the old in the same commit: waiting for an
        // exit of no length would still cost a frame.
        if (c.transitionType === "none")
          return (
            <div
              key={`${layer.id}-${c.transitionKey}`}
              data-transition-key={`${layer.id}-${c.transitionKey}`}
              style={{ ...full, pointerEvents: "none" }}
            >
              {el}
            </div>
          );
        return (
          <TransitionBox
            key={layer.id}
            type={c.transitionType ?? "rise"}
            itemKey={String(c.transitionKey)}
            keyPrefix={layer.id}
            style={{ ...full, pointerEvents: "none", ...hints }}
          >
            {el}
          </TransitionBox>
        );
      }
      case "image":
        return (
          <div key={layer.id} style={full}>
            {imageLayer(layer)}
          </div>
        );
      case "shape":
        return (
          <div key={layer.id} style={full}>
            <div data-layer-id={layer.id} style={box(layer, SHAPE_BOX)}>
              <ShapeLayer layer={layer} scale={s} />
            </div>
          </div>
        );
      case "video":
        if (!layer.videoUrl) return null;
        return (
          <div key={layer.id} style={full}>
            <div data-layer-id={layer.id} style={box(layer, VIDEO_BOX)}>
              <VideoLayer layer={layer} live={live} />
            </div>
          </div>
        );
      default:
        return null;
    }
  };

  return (
    <div
      className={className}
      data-output-canvas=""
      style={{ position: "relative", width: W * fit, height: H * fit, overflow: "hidden", ...style }}
    >
      <div
        data-canvas-inner=""
        style={{
          position: "absolute",
          left: 0,
          top: 0,
          width: W,
          height: H,
          overflow: "hidden",
          transform: `scale(${fit})`,
          transformOrigin: "0 0",
          ...backgroundStyle(bg, CANVAS_BACKGROUND),
        }}
      >
        {bg?.bgType === "video" && bg.bgUrl && (
          <Video
            key={bg.bgUrl}
            data-background-video=""
            src={live ? mediaSourceUrl(bg.bgUrl) : bg.bgUrl}
            autoPlay
            loop
            muted
            playsInline
            style={{ ...full, width: "100%", height: "100%", objectFit: "cover" }}
          />
        )}
        {!blank && !showDefault && others.map(drawLayer)}
        <MediaOverlayView
          content={c}
          hidden={screenModes && c.isDefault && !c.defaultImageUrl}
          paused={blank || showDefault}
          live={live}
        />
        <AnimatePresence>
          {showDefault && c.defaultImageUrl && (
            <motion.div
              key="default-screen"
              data-default-screen=""
              style={{ ...full, zIndex: 40, background: "#000" }}
              initial={{ opacity: 1 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0, transition: { duration: 0.22 } }}
              onUpdate={noop}
            >
              {isVideoAddress(c.defaultImageUrl) ? (
                <PlainVideo
                  src={mediaSourceUrl(c.defaultImageUrl)}
                  autoPlay
                  loop
                  muted
                  playsInline
                  style={{ width: "100%", height: "100%", objectFit: "cover", display: "block" }}
                />
              ) : (
                <img
                  src={c.defaultImageUrl}
                  alt=""
                  draggable={false}
                  style={{ width: "100%", height: "100%", objectFit: "cover", display: "block" }}
                />
              )}
            </motion.div>
          )}
        </AnimatePresence>
        {toolOverlays && c.timerOverlay && <TimerOverlayView overlay={c.timerOverlay} />}
        {toolOverlays && c.instructionOverlay && <InstructionOverlayView overlay={c.instructionOverlay} />}
        <AnimatePresence>
          {blank && (
            <motion.div
              key="black-screen"
              data-black-screen=""
              style={{ ...full, zIndex: 50, background: "#000" }}
              initial={{ opacity: 1 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0, transition: { duration: 0.15 } }}
              onUpdate={noop}
            />
          )}
        </AnimatePresence>
        {c.drawOverlay && c.drawOverlay.strokes.length > 0 && <DrawOverlayView content={c} width={W} height={H} />}
        {children}
      </div>
    </div>
  );
}

function MediaOverlayView({
  content: c,
  hidden,
  paused,
  live,
}: {
  content: CanvasContent;
  hidden: boolean;
  paused: boolean;
  live: boolean;
}) {
  const overlay = c.mediaOverlay;
  const videoRef = useRef<HTMLVideoElement | null>(null);
  const [element, setElement] = useState<HTMLVideoElement | null>(null);
  const lastSeek = useRef(-1);
  const attach = useCallback((el: HTMLVideoElement | null) => {
    videoRef.current = el;
    setElement(el);
  }, []);
  const shouldPlay = !paused && c.videoPlaying !== false;

  // Applied when the element is created and whenever the mode or the playing flag changes.
  useEffect(() => {
    if (!element) return;
    if (shouldPlay) {
      try {
        void element.play()?.catch?.(() => {});
      } catch {
        // play failures are ignored
      }
    } else {
      try {
        element.pause();
      } catch {
        // nothing to pause
      }
    }
  }, [element, shouldPlay]);

  useEffect(() => {
    const t = c.videoCurrentTime;
    if (!element || typeof t !== "number" || !Number.isFinite(t)) return;
    if (Math.abs(t - lastSeek.current) <= 0.5) return;
    try {
      element.currentTime = t;
    } catch {
      return;
    }
    lastSeek.current = t;
  }, [element, c.videoCurrentTime]);

  return (
    <AnimatePresence>
      {overlay && (
        <motion.div
          key={overlay.type}
          data-media-overlay={overlay.type}
          style={{ ...full, zIndex: 40, background: "#000", visibility: hidden ? "hidden" : undefined }}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1, transition: { duration: 0.18 } }}
          exit={{ opacity: 0, transition: { duration: 0.18 } }}
          onUpdate={noop}
        >
          {overlay.type === "image" ? (
            <img
              src={overlay.url}
              alt=""
              draggable={false}
              style={{ width: "100%", height: "100%", objectFit: "contain", display: "block" }}
            />
          ) : overlay.url ? (
            live ? (
              <PlainVideo
                key={overlay.url}
                ref={attach}
                src={mediaSourceUrl(overlay.url)}
                muted
                playsInline
                loop={c.videoLoop === true}
                style={{
                  width: "100%",
                  height: "100%",
                  objectFit: "contain",
                  display: "block",
                  visibility: paused ? "hidden" : undefined,
                }}
              />
            ) : (
              <TieredVideo
                key={overlay.url}
                ref={attach}
                src={overlay.url}
                muted
                playsInline
                loop={c.videoLoop === true}
                style={{ width: "100%", height: "100%", objectFit: "contain", display: "block" }}
              />
            )
          ) : null}
        </motion.div>
      )}
    </AnimatePresence>
  );
}

export function TimerOverlayView({
  overlay,
  scale = 1,
}: {
  overlay: NonNullable<CanvasContent["timerOverlay"]>;
  scale?: number;
}) {
  const size = overlay.fontSize * scale;
  const title = overlay.title ? (
    <div
      style={{
        color: "rgba(255,255,255,0.7)",
        fontWeight: 500,
        textAlign: "center",
        direction: "rtl",
        fontFamily: "Tajawal, sans-serif",
        fontSize: 0.38 * size,
      }}
    >
      {overlay.title}
    </div>
  ) : null;
  return (
    <div
      data-timer-overlay=""
      style={{
        ...full,
        zIndex: 45,
        background: overlay.bgColor,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: 8 * scale,
      }}
    >
      {overlay.titlePosition === "above" && title}
      <div
        style={{
          fontFamily: "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace",
          fontWeight: 700,
          color: "#fff",
          fontVariantNumeric: "tabular-nums",
          fontSize: size,
          lineHeight: 1.1,
          direction: "ltr",
        }}
      >
        {overlay.label}
      </div>
      {overlay.titlePosition === "below" && title}
    </div>
  );
}

export function InstructionOverlayView({
  overlay,
  scale = 1,
}: {
  overlay: NonNullable<CanvasContent["instructionOverlay"]>;
  scale?: number;
}) {
  return (
    <div
      data-instruction-overlay=""
      style={{
        ...full,
        zIndex: 45,
        background: overlay.bgColor,
        padding: "8%",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <div
        className="instruction-html"
        style={{
          maxWidth: "90%",
          color: "#fff",
          lineHeight: 1.625,
          fontFamily: "Tajawal, sans-serif",
          fontSize: overlay.fontSize * scale,
          textAlign: "right",
          direction: "rtl",
        }}
        // sanitised by the tools panel before it is put on air
        dangerouslySetInnerHTML={{ __html: overlay.html }}
      />
    </div>
  );
}

function DrawOverlayView({ content: c, width, height }: { content: CanvasContent; width: number; height: number }) {
  return <StrokesView strokes={c.drawOverlay!.strokes} width={width} height={height} />;
}

/** SVG path data of a stroke kept in design pixels, drawn on a canvas of these scales. */
export function strokePathData(points: readonly { x: number; y: number }[], sx: number, sy: number): string {
  return points.map((p, i) => `${i === 0 ? "M" : "L"}${p.x * sx} ${p.y * sy}`).join(" ");
}

/** Strokes in design pixels drawn on a canvas of width × height: x·sx, y·sy, width·s like a layer. */
export function StrokesView({
  strokes,
  width,
  height,
  zIndex = 50,
}: {
  strokes: readonly DrawStroke[];
  width: number;
  height: number;
  zIndex?: number;
}) {
  const sx = width / DESIGN_WIDTH;
  const sy = height / DESIGN_HEIGHT;
  const s = Math.min(sx, sy);
  return (
    <svg
      data-draw-overlay=""
      viewBox={`0 0 ${width} ${height}`}
      preserveAspectRatio="none"
      style={{ ...full, width: "100%", height: "100%", zIndex, pointerEvents: "none" }}
    >
      {strokes
        .filter((st) => st.points.length >= 2)
        .map((st) => (
          <path
            key={st.id}
            d={strokePathData(st.points, sx, sy)}
            fill="none"
            stroke={st.color}
            strokeWidth={st.size * s}
            strokeLinecap="round"
            strokeLinejoin="round"
            style={st.mode === "highlight" ? { opacity: 0.45, mixBlendMode: "multiply" } : undefined}
          />
        ))}
    </svg>
  );
}
