// "A press outside closes it": one document mouse-down listener while a pop-up is open.
import { useEffect, useRef } from "react";

/**
 * While `active`, calls `onOutside` on each mouse press whose target `isOutside` accepts. The
 * callbacks are read at press time, so they may change every render. `capture` listens in the
 * capture phase, before the pressed element's own handlers run.
 */
export function useOutsidePress(
  active: boolean,
  isOutside: (target: EventTarget | null) => boolean,
  onOutside: () => void,
  capture = false,
): void {
  const latest = useRef({ isOutside, onOutside });
  latest.current = { isOutside, onOutside };
  useEffect(() => {
    if (!active) return;
    const onDown = (e: MouseEvent) => {
      if (latest.current.isOutside(e.target)) latest.current.onOutside();
    };
    document.addEventListener("mousedown", onDown, capture);
    return () => document.removeEventListener("mousedown", onDown, capture);
  }, [active, capture]);
}
