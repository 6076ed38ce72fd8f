// One JPEG still per video address and page, shared by every thumbnail that shows the video.
import { useEffect, useState } from "react";
import { mediaSourceUrl } from "./layerText";

export const STILL_WIDTH = 320;
export const STILL_FALLBACK_HEIGHT = 180;
/** Seconds into the video tried in turn while the frame is dark. */
export const STILL_PROBE_TIMES = [1, 3, 6] as const;
/** Mean channel value (of 255) below which a frame counts as dark. */
export const STILL_DARK_LIMIT = 10;
export const STILL_JPEG_QUALITY = 0.7;
export const STILL_TIMEOUT_MS = 10_000;

// Caches keyed by the video's address: the stills taken, and the captures under way.
const stills = new Map<string, string>();
const inProgress = new Map<string, Promise<string | null>>();

export function cachedVideoStill(address: string | null | undefined): string | null {
  return address ? (stills.get(address) ?? null) : null;
}

/** Mean of the red, green and blue values of every sixteenth pixel. */
export function meanSampledChannel(data: Uint8ClampedArray): number {
  let sum = 0;
  let n = 0;
  for (let i = 0; i + 2 < data.length; i += 64) {
    sum += data[i] + data[i + 1] + data[i + 2];
    n += 3;
  }
  return n === 0 ? 0 : sum / n;
}

export function probeSeekTime(t: number, duration: number): number {
  const target = Number.isFinite(duration) && duration > 0 ? Math.min(t, duration - 0.1) : t;
  return Math.max(0, target);
}

const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));

type FrameCallbackVideo = HTMLVideoElement & { requestVideoFrameCallback?: (cb: () => void) => number };

/** Until the engine has presented the frame sought to (at most 1 s where it tells), then two
 *  animation frames: on a busy machine a frame drawn straight after "seeked" can still be black. */
async function seekedFramePainted(video: FrameCallbackVideo): Promise<void> {
  if (typeof video.requestVideoFrameCallback === "function") {
    await new Promise<void>((r) => {
      const t = setTimeout(r, 1000);
      video.requestVideoFrameCallback!(() => {
        clearTimeout(t);
        r();
      });
    });
  }
  await nextFrame();
  await nextFrame();
}

export function captureVideoStill(address: string): Promise<string | null> {
  if (!address) return Promise.resolve(null);
  const cached = stills.get(address);
  if (cached) return Promise.resolve(cached);
  const running = inProgress.get(address);
  if (running) return running;

  const capture = new Promise<string | null>((resolve) => {
    const video = document.createElement("video");
    video.muted = true;
    video.playsInline = true;
    video.preload = "auto";
    video.crossOrigin = "anonymous";
    // WebKitGTK decodes no frames for a video outside the document, or one that is transparent:
    // the still would come out black. It sits in the page, off screen, until the capture ends.
    video.setAttribute("aria-hidden", "true");
    video.dataset.stillCapture = "";
    Object.assign(video.style, {
      position: "fixed",
      left: "-10000px",
      top: "0",
      width: `${STILL_WIDTH}px`,
      height: `${STILL_FALLBACK_HEIGHT}px`,
      pointerEvents: "none",
    } satisfies Partial<CSSStyleDeclaration>);
    document.body.appendChild(video);
    let done = false;
    let probe = 0;

    // A still that stayed dark at every probe is shown but not kept: the next thumbnail tries again.
    let keep = true;
    const finish = (still: string | null) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      try {
        video.pause();
        video.removeAttribute("src");
        video.load(); // releases the file
      } catch {
        // the element is dropped anyway
      }
      video.remove();
      if (still && keep) stills.set(address, still);
      inProgress.delete(address);
      resolve(still);
    };
    const timer = setTimeout(() => finish(null), STILL_TIMEOUT_MS);

    const seekTo = (i: number) => {
      probe = i;
      try {
        video.currentTime = probeSeekTime(STILL_PROBE_TIMES[i], video.duration);
      } catch {
        finish(null);
      }
    };

    video.addEventListener(
      "loadeddata",
      () => {
        const paused = () => {
          if (done) return;
          video.pause();
          seekTo(0);
        };
        try {
          const p = video.play();
          if (p && typeof p.then === "function") p.then(paused, paused);
          else paused();
        } catch {
          paused();
        }
      },
      { once: true },
    );

    video.addEventListener("seeked", async () => {
      if (done) return;
      await seekedFramePainted(video);
      if (done) return;
      try {
        const canvas = document.createElement("canvas");
        const vw = video.videoWidth;
        const vh = video.videoHeight;
        canvas.width = STILL_WIDTH;
        canvas.height = vw > 0 && vh > 0 ? Math.max(1, Math.round((STILL_WIDTH * vh) / vw)) : STILL_FALLBACK_HEIGHT;
        const ctx = canvas.getContext("2d");
        if (!ctx) return finish(null);
        ctx.drawImage(video, 0, 0, canvas.width, canvas.height);
        const mean = meanSampledChannel(ctx.getImageData(0, 0, canvas.width, canvas.height).data);
        if (mean < STILL_DARK_LIMIT && probe + 1 < STILL_PROBE_TIMES.length) {
          seekTo(probe + 1);
          return;
        }
        keep = mean >= STILL_DARK_LIMIT;
        finish(canvas.toDataURL("image/jpeg", STILL_JPEG_QUALITY));
      } catch {
        // a tainted canvas (another origin without permission) or a failed draw
        finish(null);
      }
    });

    video.addEventListener("error", () => finish(null), { once: true });
    video.src = mediaSourceUrl(address, "small");
  });
  inProgress.set(address, capture);
  return capture;
}

/** The still of a video address; re-renders when it is ready. */
export function useVideoStill(address: string | null | undefined): string | null {
  const [still, setStill] = useState<string | null>(() => cachedVideoStill(address));
  useEffect(() => {
    if (!address) {
      setStill(null);
      return;
    }
    setStill(cachedVideoStill(address));
    let current = true;
    void captureVideoStill(address).then((s) => {
      if (current) setStill(s);
    });
    return () => {
      current = false;
    };
  }, [address]);
  return still;
}
