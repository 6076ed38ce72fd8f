// One slide drawn as a small 16:9 picture of what the output would show with a preset and its
// template: a static drawing at design size shrunk by one scale transform. Only tiles near the
// viewport draw; videos appear as still frames. The background rules are the tile's; the layers
// are the output canvas's own plan (web/render), written at design size.
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactElement } from "react";
import type { OutputPreset, Template, TemplateLayer } from "../content/model";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../content/store/defaults";
import { applyLanguageMerge, fontStackForLayer, layerTextOf, type LiturgyContents } from "../render/layerText";
import { backgroundCss, TILE_BACKGROUND, VIDEO_PLACEHOLDER_GRADIENT } from "../render/background";
import { fitFontSize, isAutoFitLayer } from "../render/fitText";
import { ShapeView } from "../render/layers";
import { useVideoStill } from "../render/videoStill";
import { imageLookStyle, layerVisibleIn, planBoxStyle, textLookStyle } from "../render/layerStyle";
import { layerPlan, planBox, type PlannedLayer, type PlannedText } from "../render/layerPlan";
import { usePicturesTold } from "../content/pictureCost";
import { AdmittedImage } from "../render/AdmittedImage";
import { mergeClassNames } from "../ui/classNames";

/** How far outside the visible part of the scrolling list a tile still draws. */
export const NEAR_VIEWPORT_MARGIN_PX = 300;
export const VIDEO_STILL_PENDING_GRADIENT = VIDEO_PLACEHOLDER_GRADIENT;

/** The CSS background of a background layer; image addresses are quoted, so any file name works. */
export function backgroundLayerCss(
  layer: Pick<TemplateLayer, "bgType" | "bgColor" | "bgGradientFrom" | "bgGradientTo" | "bgUrl">,
): string {
  return backgroundCss(layer, TILE_BACKGROUND);
}

const FILL: CSSProperties = { position: "absolute", inset: 0, width: "100%", height: "100%" };

/** A video's still frame filling its box; dark until the still exists. */
export function VideoStillImage({ url, fit }: { url: string; fit?: CSSProperties["objectFit"] }) {
  const still = useVideoStill(url);
  if (!still) return <div data-video-still="pending" style={{ ...FILL, background: "#111" }} />;
  return (
    <img
      data-video-still="ready"
      src={still}
      alt=""
      decoding="async"
      draggable={false}
      style={{ ...FILL, objectFit: fit ?? "cover", pointerEvents: "none" }}
    />
  );
}

function BackgroundVideo({ url }: { url: string }) {
  const still = useVideoStill(url);
  if (!still)
    return <div data-background="video-pending" style={{ ...FILL, background: VIDEO_STILL_PENDING_GRADIENT }} />;
  return (
    <img
      data-background="video"
      src={still}
      alt=""
      decoding="async"
      draggable={false}
      style={{ ...FILL, objectFit: "cover", pointerEvents: "none" }}
    />
  );
}

export interface MiniOutputRendererProps {
  template?: Template | null;
  preset?: OutputPreset | null;
  content: string;
  reference?: string;
  liturgy?: LiturgyContents | null;
  background?: string | null;
  index: number;
  isActive: boolean;
  isLive: boolean;
  onClick?: () => void;
}

/** The tile has no neighbouring slides: a "next" or "previous" layer stays empty. */
function layerText(
  layer: TemplateLayer,
  content: string,
  reference: string,
  liturgy: LiturgyContents | null | undefined,
): string {
  return layerTextOf(layer, { content, verseReference: reference, liturgyContents: liturgy });
}

// The tile writes the plan in design pixels and scales as a whole.
function TextLayerBox({ p }: { p: PlannedText }) {
  return (
    <div
      data-layer-kind="text"
      data-layer-id={p.id}
      style={{ ...planBoxStyle(p.box), display: "flex", flexDirection: "column", justifyContent: p.look.justify }}
    >
      <div dir={p.look.direction} style={{ ...textLookStyle(p.look, p.size, 1), display: "block", width: "100%" }}>
        {p.text}
      </div>
    </div>
  );
}

function OtherLayer({ p }: { p: PlannedLayer }) {
  switch (p.kind) {
    case "text":
      return <TextLayerBox p={p} />;
    case "image":
      return (
        <div data-layer-kind="image" data-layer-id={p.id} style={{ ...planBoxStyle(p.box), opacity: p.look.opacity }}>
          <img
            src={p.url}
            alt=""
            decoding="async"
            draggable={false}
            style={{ ...imageLookStyle(p.look, 1), opacity: undefined }}
          />
        </div>
      );
    case "shape":
      return (
        <div data-layer-kind="shape" data-layer-id={p.id} style={planBoxStyle(p.box)}>
          <ShapeView look={p.look} scale={1} />
        </div>
      );
    case "video":
      return (
        <div data-layer-kind="video" data-layer-id={p.id} style={{ ...planBoxStyle(p.box), opacity: p.look.opacity }}>
          <VideoStillImage url={p.url} fit={p.look.fit as CSSProperties["objectFit"]} />
        </div>
      );
  }
}

/** The nearest ancestor that scrolls vertically, or null for the viewport. */
function scrollingAncestor(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const oy = getComputedStyle(p).overflowY;
    if (oy === "auto" || oy === "scroll") return p;
  }
  return null;
}

function sameContents(a: LiturgyContents | null | undefined, b: LiturgyContents | null | undefined): boolean {
  if (!a || !b) return !a === !b;
  return a.arabic === b.arabic && a.coptic === b.coptic && a.copticArabic === b.copticArabic && a.english === b.english;
}

interface FitInputs {
  template: Template;
  content: string;
  reference: string;
  liturgy: LiturgyContents | null | undefined;
}

/**
 * One component: what a tile draws hangs on its nearness and scale, which its one layout effect
 * observes, and on the fitted sizes it keeps on its own ref for the inputs it last drew.
 */
export function MiniOutputRenderer({
  template,
  preset,
  content,
  reference = "",
  liturgy,
  background,
  index,
  isActive,
  isLive,
  onClick,
}: MiniOutputRendererProps) {
  const ref = useRef<HTMLButtonElement>(null);
  // a picture read since the last drawing is drawn now
  usePicturesTold();
  const [scale, setScale] = useState(0);
  const [near, setNear] = useState(() => typeof IntersectionObserver === "undefined");

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setScale(el.getBoundingClientRect().width / DESIGN_WIDTH);
    let resize: ResizeObserver | undefined;
    if (typeof ResizeObserver !== "undefined") {
      resize = new ResizeObserver((entries) => {
        const w = entries[entries.length - 1]?.contentRect.width ?? el.getBoundingClientRect().width;
        setScale(w / DESIGN_WIDTH);
      });
      resize.observe(el);
    }
    let intersect: IntersectionObserver | undefined;
    if (typeof IntersectionObserver !== "undefined") {
      intersect = new IntersectionObserver(
        (entries) => {
          const last = entries[entries.length - 1];
          if (last) setNear(last.isIntersecting);
        },
        { root: scrollingAncestor(el), rootMargin: `${NEAR_VIEWPORT_MARGIN_PX}px 0px` },
      );
      intersect.observe(el);
    }
    return () => {
      resize?.disconnect();
      intersect?.disconnect();
    };
  }, []);

  const visibility = preset?.layerVisibility;
  const noLiturgy = !liturgy;
  const merged = useMemo(() => {
    if (!template) return null;
    return applyLanguageMerge(template, liturgy, layerVisibleIn(visibility), content);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- compared by value: callers may pass an equal object per render
  }, [
    template,
    visibility,
    content,
    liturgy?.arabic,
    liturgy?.coptic,
    liturgy?.copticArabic,
    liturgy?.english,
    noLiturgy,
  ]);

  // Auto-fit sizes: measured only by a tile that draws, and again only when their inputs change.
  const fit = useRef<{ inputs: FitInputs; sizes: Map<string, number> } | null>(null);
  let sizes: Map<string, number> | null = null;
  if (near && merged && !background) {
    const last = fit.current;
    if (
      !last ||
      last.inputs.template !== merged ||
      last.inputs.content !== content ||
      last.inputs.reference !== reference ||
      !sameContents(last.inputs.liturgy, liturgy)
    ) {
      const next = new Map<string, number>();
      for (const layer of merged.layers) {
        if (!isAutoFitLayer(layer)) continue;
        next.set(
          layer.id,
          fitFontSize(
            layerText(layer, content, reference, liturgy),
            planBox(layer).w,
            planBox(layer).h,
            fontStackForLayer(layer),
            layer.fontWeight ?? "bold",
            layer.fontSize ?? 72,
          ),
        );
      }
      fit.current = { inputs: { template: merged, content, reference, liturgy }, sizes: next };
      sizes = next;
    } else {
      sizes = last.sizes;
    }
  }

  let picture: ReactElement | null = null;
  if (near) {
    if (background) {
      picture = (
        <AdmittedImage
          data-own-background
          src={background}
          decoding="async"
          draggable={false}
          style={{ ...FILL, objectFit: "cover" }}
        />
      );
    } else if (merged) {
      // The preset's font delta and auto-fit flag play no part in a tile: its sizes are its own fit.
      const plan = layerPlan({
        template: merged,
        layerVisibility: visibility,
        content,
        verseReference: reference,
        liturgyContents: liturgy,
        fontSizes: sizes ? Object.fromEntries(sizes) : {},
      });
      const bg = plan.background;
      picture = (
        <div
          data-stage
          style={{
            position: "absolute",
            left: 0,
            top: 0,
            width: DESIGN_WIDTH,
            height: DESIGN_HEIGHT,
            transform: `scale(${scale})`,
            transformOrigin: "top left",
            overflow: "hidden",
            // Nothing inside reaches out of the stage: scrolling the grid repaints less.
            contain: "strict",
          }}
        >
          {bg && bg.bgType === "video" && bg.bgUrl ? (
            <BackgroundVideo url={bg.bgUrl} />
          ) : (
            <div
              data-background={bg ? (bg.bgType ?? "other") : "none"}
              style={{ ...FILL, background: bg ? backgroundLayerCss(bg) : "#111827" }}
            />
          )}
          {plan.layers.map((p) => (
            <OtherLayer key={p.id} p={p} />
          ))}
        </div>
      );
    } else {
      picture = (
        <div data-no-template className="absolute inset-0 flex items-center justify-center bg-[#1a1a1a] p-2">
          <p
            dir="rtl"
            className="line-clamp-4 whitespace-pre-line text-center text-[9px] font-medium text-white/70"
            style={{ fontFamily: "Tajawal, sans-serif" }}
          >
            {content}
          </p>
        </div>
      );
    }
  }

  const onAir = isActive && isLive;
  return (
    <button
      ref={ref}
      type="button"
      onClick={onClick}
      data-mini-render
      data-near={near ? "" : undefined}
      aria-pressed={isActive}
      className="group relative block aspect-video w-full overflow-hidden rounded-md bg-black transition-transform active:scale-[0.97]"
    >
      {picture}
      <span
        aria-hidden="true"
        data-frame={onAir ? "live" : isActive ? "active" : "idle"}
        className={mergeClassNames(
          "pointer-events-none absolute inset-0 rounded-md",
          // Borders rather than inset shadows: a grid of hundreds of tiles repaints them on every scroll.
          onAir
            ? "border-2 border-live shadow-[0_0_12px_hsl(var(--live)/0.5)]"
            : isActive
              ? "border-2 border-primary shadow-[0_0_12px_hsl(var(--primary)/0.45)]"
              : "border border-white/10 group-hover:border-white/30",
        )}
      />
      <span
        data-badge
        className={mergeClassNames(
          "absolute bottom-1 right-1 z-10 flex h-[18px] w-[18px] items-center justify-center rounded text-[9px] font-bold tabular-nums leading-none",
          onAir ? "bg-live text-white" : isActive ? "bg-primary text-primary-foreground" : "bg-black/70 text-white/80",
        )}
      >
        {index + 1}
      </span>
    </button>
  );
}
