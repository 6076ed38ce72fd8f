// Shape and video looks written as React, the same way by the editor, the previews, the tiles and
// the output page.
import { forwardRef, useCallback, useState, type CSSProperties, type VideoHTMLAttributes } from "react";
import { mediaSourceUrl } from "./layerText";
import { TieredVideo, assignRef } from "./TieredVideo";
import { useSeamlessLoop } from "./seamlessLoop";
import type { VideoLook } from "./layerStyle";
import type { ShapeLook } from "./layerPlan";

const TRIANGLE_POLYGON = "polygon(50% 3%, 97% 97%, 3% 97%)";

/** A shape's look written as React at font scale `scale` (border widths), filling its box. */
export function ShapeView({ look, scale = 1 }: { look: ShapeLook; scale?: number }) {
  const { fill, opacity, border } = look;
  if (look.form === "triangle") {
    if (look.clipped) {
      return (
        <div
          data-shape="triangle"
          style={{ width: "100%", height: "100%", background: fill, clipPath: TRIANGLE_POLYGON, opacity }}
        />
      );
    }
    return (
      <svg
        data-shape="triangle"
        viewBox="0 0 100 100"
        preserveAspectRatio="none"
        width="100%"
        height="100%"
        style={{ display: "block", opacity }}
      >
        <polygon
          points="50,3 97,97 3,97"
          fill={fill}
          stroke={border?.colour}
          strokeWidth={border ? border.width / 4 : undefined}
          strokeLinejoin={border ? "round" : undefined}
        />
      </svg>
    );
  }
  return (
    <div
      data-shape={look.shapeKind}
      style={{
        width: "100%",
        height: "100%",
        boxSizing: "border-box",
        background: fill,
        border: border ? `${border.width * scale}px solid ${border.colour}` : undefined,
        borderRadius: look.form === "ellipse" ? "50%" : undefined,
        opacity,
      }}
    />
  );
}

export type PlainVideoProps = VideoHTMLAttributes<HTMLVideoElement> & {
  /** A looping clip in fragmented MP4 loops without a seek (see seamlessLoop.ts). */
  seamless?: boolean;
};

/** A plain video element; the live output plays through it, never through the tiered one. */
export const PlainVideo = forwardRef<HTMLVideoElement, PlainVideoProps>(function PlainVideo(
  { seamless = false, src, loop, ...props },
  ref,
) {
  const [el, setEl] = useState<HTMLVideoElement | null>(null);
  const setElement = useCallback(
    (v: HTMLVideoElement | null) => {
      setEl(v);
      assignRef(ref, v);
    },
    [ref],
  );
  const mode = useSeamlessLoop(el, src, seamless && !!loop);
  return (
    <video
      ref={setElement}
      {...props}
      src={mode === "element" ? src : undefined}
      loop={mode === "element" ? loop : false}
    />
  );
});

/** A video's look written as React, filling its box; nothing without an address. */
export function VideoView({ url, look, live = false }: { url: string; look: VideoLook; live?: boolean }) {
  if (!url) return null;
  const common = {
    autoPlay: true,
    playsInline: true,
    loop: look.loop,
    seamless: true,
    muted: look.muted,
    style: {
      width: "100%",
      height: "100%",
      objectFit: look.fit as CSSProperties["objectFit"],
      opacity: look.opacity,
      display: "block",
    },
  } as const;
  // Keyed by address: a new address is a new element, not a source swap on a playing one.
  return live ? (
    <PlainVideo key={url} src={mediaSourceUrl(url)} {...common} />
  ) : (
    <TieredVideo key={url} src={url} {...common} />
  );
}

export function VideoPlaceholder() {
  return (
    <div
      data-video-placeholder=""
      style={{
        width: "100%",
        height: "100%",
        boxSizing: "border-box",
        border: "2px dashed rgba(255,255,255,0.35)",
        background: "rgba(0,0,0,0.45)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        color: "rgba(255,255,255,0.45)",
        fontSize: 24,
        direction: "ltr",
      }}
    >
      ▶ Video
    </div>
  );
}
