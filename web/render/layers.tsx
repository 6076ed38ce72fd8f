// Shape and video layers, drawn the same way by the editor, the previews and the output page.
import { forwardRef, type CSSProperties, type VideoHTMLAttributes } from "react";
import type { TemplateLayer } from "../content/model";
import { mediaSourceUrl } from "./layerText";
import { TieredVideo } from "./TieredVideo";
import { videoLook } from "./layerStyle";

const TRIANGLE_POLYGON = "polygon(50% 3%, 97% 97%, 3% 97%)";

export function ShapeLayer({ layer, scale = 1 }: { layer: TemplateLayer; scale?: number }) {
  const kind: string = layer.shapeKind ?? "circle";
  const fill = layer.fill ?? "#ffffff";
  const borderColor = layer.strokeColor ?? "#000000";
  const b = layer.strokeWidth ?? 0;
  const opacity = (layer.opacity ?? 100) / 100;
  const border = b > 0 ? `${b * scale}px solid ${borderColor}` : undefined;

  if (kind === "triangle") {
    if (fill.includes("gradient")) {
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
          stroke={b > 0 ? borderColor : undefined}
          strokeWidth={b > 0 ? b / 4 : undefined}
          strokeLinejoin={b > 0 ? "round" : undefined}
        />
      </svg>
    );
  }
  return (
    <div
      data-shape={kind}
      style={{
        width: "100%",
        height: "100%",
        boxSizing: "border-box",
        background: fill,
        border,
        borderRadius: kind === "circle" ? "50%" : undefined,
        opacity,
      }}
    />
  );
}

/** A plain video element; the live output plays through it, never through the tiered one. */
export const PlainVideo = forwardRef<HTMLVideoElement, VideoHTMLAttributes<HTMLVideoElement>>(
  function PlainVideo(props, ref) {
    return <video ref={ref} {...props} />;
  },
);

export function VideoLayer({ layer, live = false }: { layer: TemplateLayer; live?: boolean }) {
  const url = layer.videoUrl;
  if (!url) return null;
  const look = videoLook(layer);
  const common = {
    autoPlay: true,
    playsInline: true,
    loop: look.loop,
    muted: layer.videoMuted !== false,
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
