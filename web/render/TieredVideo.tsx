// A video element that plays a lighter encoding of the built-in loop videos while it is small on
// screen, and a sharper one as it grows. Output pages always play the full file. Off the output
// pages the video holds while the page cannot be seen, and goes on where it was when it can.
import {
  forwardRef,
  useCallback,
  useEffect,
  useRef,
  useState,
  type ForwardedRef,
  type SyntheticEvent,
  type VideoHTMLAttributes,
} from "react";
import {
  TIER_CHECK_INTERVAL_MS,
  TIER_DOWNGRADE_DELAY_MS,
  TIER_UPGRADE_DELAY_MS,
  VIDEO_TIER_RANK,
  isBuiltinLoopVideo,
  isOutputPage,
  mediaSourceUrl,
  videoTierForWidth,
  type VideoTier,
} from "./layerText";
import { pageSeen, usePageSeen } from "../ui/pageSeen";
import { useVideoHold } from "./videoHold";
import { nextJoin, useSeamlessLoop, type LoopMode } from "./seamlessLoop";

export type TieredVideoProps = Omit<VideoHTMLAttributes<HTMLVideoElement>, "src"> & {
  src?: string;
  /** A looping clip in fragmented MP4 loops without a seek (see seamlessLoop.ts). */
  seamless?: boolean;
};

export function assignRef<T>(ref: ForwardedRef<T>, value: T | null) {
  if (typeof ref === "function") ref(value);
  else if (ref) ref.current = value;
}

export const TieredVideo = forwardRef<HTMLVideoElement, TieredVideoProps>(function TieredVideo(
  { src, onLoadedMetadata, seamless = false, loop, ...rest },
  ref,
) {
  const elRef = useRef<HTMLVideoElement | null>(null);
  const [el, setEl] = useState<HTMLVideoElement | null>(null);
  const [tier, setTier] = useState<VideoTier>("small");
  const tierRef = useRef<VideoTier>("small");
  const pending = useRef<{ tier: VideoTier; timer: ReturnType<typeof setTimeout> } | null>(null);
  const rememberedTime = useRef<number | null>(null);
  // the clip time a seamless loop's new tier starts at, and how the element loops now
  const startAt = useRef(0);
  const modeRef = useRef<LoopMode>("element");
  const onConsole = !isOutputPage();
  const active = isBuiltinLoopVideo(src) && onConsole;
  const seen = usePageSeen();

  const setElement = useCallback(
    (v: HTMLVideoElement | null) => {
      elRef.current = v;
      setEl(v);
      assignRef(ref, v);
    },
    [ref],
  );

  useEffect(() => {
    if (!active) return;
    const cancelPending = () => {
      if (pending.current) clearTimeout(pending.current.timer);
      pending.current = null;
    };
    const switchTo = (next: VideoTier, from?: number) => {
      pending.current = null;
      const el = elRef.current;
      if (from !== undefined) startAt.current = from;
      else if (el && Number.isFinite(el.currentTime)) rememberedTime.current = el.currentTime;
      tierRef.current = next;
      setTier(next);
    };
    // A seamless loop cannot be sought to the time it was at: it plays on until the new tier's
    // clip has a fragment start there, and the new tier's source starts from that fragment.
    const fire = (p: NonNullable<typeof pending.current>) => {
      const el = elRef.current;
      if (!el || modeRef.current !== "seamless" || !src) return switchTo(p.tier);
      void nextJoin(el, mediaSourceUrl(src, p.tier)).then((join) => {
        if (pending.current !== p) return;
        if (!join) return switchTo(p.tier);
        p.timer = setTimeout(() => pending.current === p && switchTo(p.tier, join.from), join.wait * 1000);
      });
    };
    const measure = (): VideoTier | null => {
      const el = elRef.current;
      if (!el) return null;
      const ratio = window.devicePixelRatio || 1;
      return videoTierForWidth(el.getBoundingClientRect().width * ratio);
    };
    const check = () => {
      if (!pageSeen()) return;
      const next = measure();
      if (next === null) return;
      if (next === tierRef.current) {
        cancelPending();
        return;
      }
      if (pending.current?.tier === next) return;
      cancelPending();
      const delay =
        VIDEO_TIER_RANK[next] > VIDEO_TIER_RANK[tierRef.current] ? TIER_UPGRADE_DELAY_MS : TIER_DOWNGRADE_DELAY_MS;
      const p = { tier: next, timer: setTimeout(() => fire(p), delay) };
      pending.current = p;
    };

    // A new source is measured at once and switched without waiting.
    cancelPending();
    const first = measure();
    if (first !== null && first !== tierRef.current) switchTo(first);

    const interval = setInterval(check, TIER_CHECK_INTERVAL_MS);
    window.addEventListener("resize", check);
    return () => {
      clearInterval(interval);
      window.removeEventListener("resize", check);
      cancelPending();
    };
  }, [active, src]);

  useVideoHold(elRef, onConsole && !seen);

  const handleMetadata = (e: SyntheticEvent<HTMLVideoElement, Event>) => {
    const el = e.currentTarget;
    const t = rememberedTime.current;
    // a seamless loop's new tier started where it was (startAt): a seek is what it avoids
    if (t !== null && mode !== "element") rememberedTime.current = null;
    else if (t !== null) {
      rememberedTime.current = null;
      const d = el.duration;
      try {
        el.currentTime = Number.isFinite(d) && d > 0 ? t % d : t;
      } catch {
        // a file that cannot seek yet starts from its beginning
      }
    }
    onLoadedMetadata?.(e);
  };

  const shown = src ? mediaSourceUrl(src, active ? tier : "full") : src;
  const mode = useSeamlessLoop(el, shown, seamless && !!loop, startAt);
  modeRef.current = mode;
  return (
    <video
      ref={setElement}
      src={mode === "element" ? shown : undefined}
      loop={mode === "element" ? loop : false}
      onLoadedMetadata={handleMetadata}
      {...rest}
    />
  );
});
