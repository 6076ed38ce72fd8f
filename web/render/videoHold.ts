// A video held while nobody can see it (a covered page, an opaque cover over it): its frames would
// be painted unseen in software. It plays on afterwards only if it was playing when held.
import { useEffect, useRef, type RefObject } from "react";

/** Holds `ref`'s video while `hold` is true; `element` names the element, so a new one is held too. */
export function useVideoHold(ref: RefObject<HTMLVideoElement | null>, hold: boolean, element?: unknown): void {
  const held = useRef(false);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (hold) {
      if (!el.paused) {
        held.current = true;
        el.pause();
      }
    } else if (held.current) {
      held.current = false;
      void Promise.resolve(el.play()).catch(() => {});
    }
  }, [ref, hold, element]);
}
