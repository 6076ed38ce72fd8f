// A hover label drawn into the body above everything, kept 6 px inside the window.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { mergeClassNames } from "./classNames";

export type TooltipSide = "left" | "right" | "top" | "bottom";

export interface TooltipProps {
  content: ReactNode;
  children: ReactNode;
  side?: TooltipSide;
  className?: string;
}

export const TOOLTIP_GAP = 8;
export const TOOLTIP_MARGIN = 6;
const OFF_SCREEN = -9999;

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Where the tooltip's top-left corner goes, clamped to the window. */
export function placeTooltip(
  trigger: Rect,
  size: { width: number; height: number },
  side: TooltipSide,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const cx = trigger.left + trigger.width / 2;
  const cy = trigger.top + trigger.height / 2;
  let left: number;
  let top: number;
  switch (side) {
    case "right":
      left = trigger.left + trigger.width + TOOLTIP_GAP;
      top = cy - size.height / 2;
      break;
    case "top":
      left = cx - size.width / 2;
      top = trigger.top - TOOLTIP_GAP - size.height;
      break;
    case "bottom":
      left = cx - size.width / 2;
      top = trigger.top + trigger.height + TOOLTIP_GAP;
      break;
    default:
      left = trigger.left - TOOLTIP_GAP - size.width;
      top = cy - size.height / 2;
  }
  const maxLeft = viewport.width - TOOLTIP_MARGIN - size.width;
  const maxTop = viewport.height - TOOLTIP_MARGIN - size.height;
  left = Math.max(TOOLTIP_MARGIN, Math.min(left, maxLeft));
  top = Math.max(TOOLTIP_MARGIN, Math.min(top, maxTop));
  return { left, top };
}

export function Tooltip({ content, children, side = "left", className }: TooltipProps) {
  const wrapRef = useRef<HTMLDivElement>(null);
  const tipRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);

  const hide = useCallback(() => {
    setOpen(false);
    setPos(null);
  }, []);

  useLayoutEffect(() => {
    if (!open) return;
    const wrap = wrapRef.current;
    const tip = tipRef.current;
    if (!wrap || !tip) return;
    const r = wrap.getBoundingClientRect();
    setPos(
      placeTooltip(
        { left: r.left, top: r.top, width: r.width, height: r.height },
        { width: tip.offsetWidth, height: tip.offsetHeight },
        side,
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [open, side, content]);

  useEffect(() => {
    if (!open) return;
    document.addEventListener("mousedown", hide, true);
    document.addEventListener("scroll", hide, true);
    return () => {
      document.removeEventListener("mousedown", hide, true);
      document.removeEventListener("scroll", hide, true);
    };
  }, [open, hide]);

  return (
    <div
      ref={wrapRef}
      className={mergeClassNames("relative flex", className)}
      onMouseEnter={() => setOpen(true)}
      onMouseLeave={hide}
    >
      {children}
      {open &&
        createPortal(
          <div
            ref={tipRef}
            role="tooltip"
            className="pointer-events-none fixed whitespace-nowrap rounded-md px-2 py-1 text-[12px] text-foreground shadow-lg"
            style={{
              left: pos?.left ?? OFF_SCREEN,
              top: pos?.top ?? OFF_SCREEN,
              zIndex: 9999,
              background: "var(--sidebar-bg)",
              border: "1px solid hsl(var(--border) / .8)",
            }}
          >
            {content}
          </div>,
          document.body,
        )}
    </div>
  );
}
