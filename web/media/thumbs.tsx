// Thumbnail addresses of page images, and the image element that prefers the thumbnail.
import { useEffect, useState } from "react";

const SLIDE_TAIL = /(\/|%2f)slide-(\d+)\.png(\?.*)?$/i;

/** ".../slide-<n>.png[?q]" → ".../thumb-<n>.jpg[?q]" (also after an encoded slash); else unchanged. */
export function thumbOf(url: string): string {
  const m = SLIDE_TAIL.exec(url);
  if (!m) return url;
  return `${url.slice(0, m.index)}${m[1]}thumb-${m[2]}.jpg${m[3] ?? ""}`;
}

/**
 * Shows the thumbnail of src; when that fails to load, src itself, once. `eager` for the first
 * screenful of a list: lazy images wait for a layout pass before they are even asked for.
 */
export function ThumbImage({ src, className, eager = false }: { src: string; className?: string; eager?: boolean }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [src]);
  const shown = failed ? src : thumbOf(src);
  return (
    <img
      src={shown}
      className={className}
      alt=""
      loading={eager ? "eager" : "lazy"}
      decoding="async"
      draggable={false}
      onError={() => {
        if (!failed && shown !== src) setFailed(true);
      }}
    />
  );
}
