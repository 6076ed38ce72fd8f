// Draws one payload's template and overlays on a canvas of the payload's size, scaled by `fit`.
// The output page and the console's preview draw through it; the layer plan, the tools'
// overlays, the text box, background, layer text and address quoting come from web/render, which
// the slide tiles' mini renderer and the template editor share.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../../content/store/defaults";
import { PlainVideo, ShapeView, VideoView } from "../../render/layers";
import { mediaSourceUrl } from "../../render/layerText";
import { layerPlan, type PlannedLayer, type PlannedText } from "../../render/layerPlan";
import { backgroundStyle, CANVAS_BACKGROUND } from "../../render/background";
import { usePicturesTold } from "../../content/pictureCost";
import { TieredVideo } from "../../render/TieredVideo";
import { useVideoHold } from "../../render/videoHold";
import { TransitionBox } from "../../render/transitions";
import type { CanvasContent } from "../../render/payload";
import {
  imageLookStyle,
  isVideoAddress,
  planBoxStyle,
  prepareTemplate,
  textLookStyle,
  useTemplateSizes,
} from "../../render/layerStyle";
import { InstructionOverlayView, StrokesView, TimerOverlayView } from "../../render/toolOverlays";

export interface OutputCanvasProps {
  content: CanvasContent;
  /** Scale of the whole canvas in its place (1 = canvas pixels). */
  fit?: number;
  /** Plain video elements at full size (the output page); false plays the lighter tiers. */
  live?: boolean;
  /** Names a User Timing measure of each measuring of the text (the benchmarks read it). */
  measureSpan?: string;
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

// An update callback keeps framer-motion on the page's own frame loop instead of the browser's
// accelerated animation.
const noop = () => {};
const full = { position: "absolute", inset: 0 } as const;

function isMac(): boolean {
  return typeof navigator !== "undefined" && /Mac/i.test(navigator.userAgent);
}

/**
 * One component: every layer and screen mode is drawn against the same prepared template,
 * fitted sizes and canvas scale; the media, drawing and tool overlays are views of their own.
 */
export function OutputCanvas({
  content: c,
  fit = 1,
  live = true,
  measureSpan,
  screenModes = true,
  toolOverlays = true,
  alwaysHint = false,
  children,
  className,
  style,
}: OutputCanvasProps) {
  const W = c.canvasW || DESIGN_WIDTH;
  const H = c.canvasH || DESIGN_HEIGHT;
  // a picture read since the last drawing is drawn now
  usePicturesTold();
  const sx = W / DESIGN_WIDTH;
  const sy = H / DESIGN_HEIGHT;
  const s = Math.min(sx, sy);

  // Every payload is a fresh object: compare the small records by value so that a timer tick
  // neither re-merges the template nor re-measures its text.
  const liturgyKey = JSON.stringify(c.liturgyContents ?? null);
  const visibilityKey = JSON.stringify(c.layerVisibility ?? {});
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the payload compared by value
  const prepared = useMemo(() => prepareTemplate(c), [c.template, liturgyKey, visibilityKey, c.content]);
  // The one measure every drawing takes, during render so the first painted frame has it.
  const sizes = useTemplateSizes(prepared, c, { span: measureSpan });

  const plan = layerPlan({ ...c, template: prepared, fontSizes: sizes });
  const bg = plan.background;
  const blank = screenModes && c.isBlank;
  const showDefault = screenModes && c.isDefault;
  const hints =
    alwaysHint || !isMac() ? ({ willChange: "opacity, transform, filter", backfaceVisibility: "hidden" } as const) : {};
  const Video = live ? PlainVideo : TieredVideo;

  // An opaque cover over the whole canvas (the black screen, a default image, a media overlay
  // once it has faded in) hides the background video: its frames, painted unseen in software at
  // the output's size, would keep the output's page thread from the next event and the next page.
  // The video holds under the cover and goes on when the cover starts to leave.
  const [mediaIn, setMediaIn] = useState<string | null>(null);
  const overlayType = c.mediaOverlay?.type ?? null;
  const overlayHidden = screenModes && !!c.isDefault && !c.defaultImageUrl;
  const covered =
    live &&
    (blank ||
      (showDefault && !!c.defaultImageUrl) ||
      (overlayType !== null && !overlayHidden && mediaIn === overlayType));
  const bgVideo = useRef<HTMLVideoElement | null>(null);
  const bgKey = bg?.bgType === "video" ? bg.bgUrl : undefined;
  useVideoHold(bgVideo, covered, bgKey);

  const box = (p: PlannedLayer): CSSProperties => planBoxStyle(p.box, sx, sy);

  const textLayer = (p: PlannedText) => (
    <div data-layer-id={p.id} style={{ ...box(p), ...textLookStyle(p.look, p.size, s) }}>
      <div>{p.text}</div>
    </div>
  );

  const drawLayer = (layer: PlannedLayer): ReactNode => {
    switch (layer.kind) {
      case "text": {
        const el = textLayer(layer);
        if (!layer.dynamic)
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
            <div data-layer-id={layer.id} style={box(layer)}>
              <img src={layer.url} alt="" draggable={false} style={imageLookStyle(layer.look, s)} />
            </div>
          </div>
        );
      case "shape":
        return (
          <div key={layer.id} style={full}>
            <div data-layer-id={layer.id} style={box(layer)}>
              <ShapeView look={layer.look} scale={s} />
            </div>
          </div>
        );
      case "video":
        return (
          <div key={layer.id} style={full}>
            <div data-layer-id={layer.id} style={box(layer)}>
              <VideoView url={layer.url} look={layer.look} live={live} />
            </div>
          </div>
        );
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
            ref={bgVideo}
            data-background-video=""
            src={live ? mediaSourceUrl(bg.bgUrl) : bg.bgUrl}
            autoPlay
            loop
            seamless
            muted
            playsInline
            style={{ ...full, width: "100%", height: "100%", objectFit: "cover" }}
          />
        )}
        {!blank && !showDefault && plan.layers.map(drawLayer)}
        <MediaOverlayView
          content={c}
          hidden={overlayHidden}
          paused={blank || showDefault}
          live={live}
          onShown={setMediaIn}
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
        {c.drawOverlay && c.drawOverlay.strokes.length > 0 && (
          <DrawOverlayView content={c} width={W} height={H} blend={live} />
        )}
        {children}
      </div>
    </div>
  );
}

const OVERLAY_FADE = {
  in: { opacity: 1, transition: { duration: 0.18 } },
  out: { opacity: 0, transition: { duration: 0.18 } },
};

function MediaOverlayView({
  content: c,
  hidden,
  paused,
  live,
  onShown,
}: {
  content: CanvasContent;
  hidden: boolean;
  paused: boolean;
  live: boolean;
  /** The overlay's type once it has faded in, null as it starts to leave. */
  onShown?: (type: string | null) => void;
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
  const type = overlay?.type ?? null;
  useEffect(() => {
    if (type === null) onShown?.(null);
  }, [type, onShown]);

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
          initial="out"
          animate="in"
          exit="out"
          variants={OVERLAY_FADE}
          onAnimationComplete={(name) => {
            if (name === "in") onShown?.(overlay.type);
          }}
          onUpdate={noop}
        >
          {overlay.type === "image" ? (
            <PageImages url={overlay.url} ahead={live ? overlay.ahead : undefined} />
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

const decodeAhead = (el: HTMLImageElement | null) => {
  if (el && typeof el.decode === "function") void el.decode().catch(() => {});
};

/**
 * The shown image and, unseen beside it, the pages that may come next, each decoded as soon as it
 * has loaded. A step to one of them only flips which element is seen: a new address on the shown
 * element would wait for its load and for decoding a full-screen picture. The pages ahead are
 * fetched only once the shown one has loaded, so after a jump they do not compete with it. Each
 * element is keyed by its address and kept in address order, so a step neither remounts nor moves
 * the one it shows.
 */
function PageImages({ url, ahead }: { url: string; ahead?: string[] }) {
  const [loaded, setLoaded] = useState<ReadonlySet<string>>(() => new Set());
  const wanted = loaded.has(url) ? (ahead ?? []) : [];
  const urls = [...new Set([url, ...wanted])].sort();
  const onLoad = (u: string) =>
    setLoaded((prev) => {
      if (prev.has(u)) return prev;
      // Only the addresses still on the page are remembered.
      const next = new Set([...prev].filter((x) => x === url || (ahead ?? []).includes(x)));
      return next.add(u);
    });
  return (
    <>
      {urls.map((u) => {
        const shown = u === url;
        return (
          <img
            key={u}
            ref={shown ? undefined : decodeAhead}
            src={u}
            alt=""
            draggable={false}
            data-ahead={shown ? undefined : ""}
            onLoad={() => onLoad(u)}
            style={{
              ...full,
              width: "100%",
              height: "100%",
              objectFit: "contain",
              display: "block",
              visibility: shown ? undefined : "hidden",
            }}
          />
        );
      })}
    </>
  );
}

/** Only the output page blends highlights into the slide; the console's preview does not. */
function DrawOverlayView({
  content: c,
  width,
  height,
  blend,
}: {
  content: CanvasContent;
  width: number;
  height: number;
  blend: boolean;
}) {
  return <StrokesView strokes={c.drawOverlay!.strokes} width={width} height={height} blend={blend} />;
}
