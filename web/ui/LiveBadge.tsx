import { type ReactNode, useLayoutEffect, useRef } from "react";
import { mergeClassNames } from "./classNames";
import { usePageSeen } from "./pageSeen";

export interface LiveBadgeProps {
  children?: ReactNode;
  /** "md", "sm" (default) or anything else for the smallest badge. */
  size?: string;
  className?: string;
  title?: string;
}

const SIZES = {
  md: { box: "h-6 text-[12px]", square: "w-6", icon: 9 },
  sm: { box: "h-5 text-[10px]", square: "w-5", icon: 7 },
  xs: { box: "h-4 text-[8px]", square: "w-4", icon: 6 },
} as const;

export function LiveBadge({ children, size = "sm", className, title }: LiveBadgeProps) {
  const s = size === "md" ? SIZES.md : size === "sm" ? SIZES.sm : SIZES.xs;
  const hasChildren = children !== undefined && children !== null && children !== false;
  // The pulse runs without end: held while nobody can see it.
  const seen = usePageSeen();
  const icon = useRef<SVGSVGElement>(null);
  // Every badge's pulse starts at the timeline's zero, so the badges step in the same frames and
  // not each in its own; again after a hold, which resumes where it stopped.
  useLayoutEffect(() => {
    if (seen) alignPulse(icon.current);
  }, [seen]);
  return (
    <span
      dir="ltr"
      title={title}
      className={mergeClassNames(
        "inline-flex items-center justify-center gap-1 rounded-md bg-live font-bold text-white leading-none",
        s.box,
        hasChildren ? "px-1.5" : s.square,
        className,
      )}
    >
      <svg
        ref={icon}
        aria-hidden="true"
        className="live-pulse shrink-0"
        style={seen ? undefined : { animationPlayState: "paused" }}
        width={s.icon}
        height={s.icon}
        viewBox="0 0 10 10"
        fill="currentColor"
        stroke="currentColor"
        strokeWidth={1.6}
        strokeLinejoin="round"
      >
        <path d="M2.6 2 L8.2 5 L2.6 8 Z" />
      </svg>
      {children}
    </span>
  );
}

/** Puts the element's running animations on the document timeline's zero. */
export function alignPulse(el: Element | null): void {
  if (!el || typeof el.getAnimations !== "function") return;
  for (const a of el.getAnimations()) if (a.playState !== "paused") a.startTime = 0;
}
