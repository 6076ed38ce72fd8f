// The three screen-mode icons: a monitor outline with an eye (current content), a landscape
// picture (default screen) or a cross (black screen). Drawn in the current colour on a 30 × 30 grid.
import type { ReactNode } from "react";

interface IconProps {
  size?: number;
}

function MonitorFrame({ size = 18, children }: IconProps & { children: ReactNode }) {
  return (
    <svg
      aria-hidden="true"
      width={size}
      height={size}
      viewBox="0 0 30 30"
      fill="none"
      stroke="currentColor"
      strokeWidth={2.2}
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      <rect x="2.5" y="3" width="25" height="18" rx="4" />
      <path d="M15 21v4.5M9 26.5h12" />
      {children}
    </svg>
  );
}

export function CurrentContentIcon({ size = 18 }: IconProps) {
  return (
    <MonitorFrame size={size}>
      <path d="M8 12c2-3 4.3-4.5 7-4.5s5 1.5 7 4.5c-2 3-4.3 4.5-7 4.5S10 15 8 12Z" strokeWidth={1.8} />
      <circle cx="15" cy="12" r="1.8" fill="currentColor" stroke="none" />
    </MonitorFrame>
  );
}

export function DefaultScreenIcon({ size = 18 }: IconProps) {
  return (
    <MonitorFrame size={size}>
      <path d="m7 17.5 5-5.5 3.5 3.5 2.5-2.5 5 4.5" strokeWidth={1.8} />
      <circle cx="19.5" cy="8.5" r="1.6" fill="currentColor" stroke="none" />
    </MonitorFrame>
  );
}

export function BlackScreenIcon({ size = 18 }: IconProps) {
  return (
    <MonitorFrame size={size}>
      <path d="m11 8 8 8M19 8l-8 8" strokeWidth={2} />
    </MonitorFrame>
  );
}
