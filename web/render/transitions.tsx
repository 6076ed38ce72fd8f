// The nine transitions of live text, their labels and picker icon, and the text outline style.
import type { CSSProperties } from "react";
import { motion, type Target, type TargetAndTransition } from "framer-motion";
import type { TransitionType } from "../content/model";

export const TRANSITION_SECONDS = 0.22;
const EASE = "easeInOut" as const;
const timed = { duration: TRANSITION_SECONDS, ease: EASE };

interface TransitionStates {
  entering: Record<string, number | string>;
  settled: Record<string, number | string>;
  leaving: Record<string, number | string>;
}

/** Offsets are canvas pixels: x to the right, y downwards. */
const STATES: Record<TransitionType, TransitionStates> = {
  none: { entering: { opacity: 1 }, settled: { opacity: 1 }, leaving: { opacity: 0 } },
  fade: { entering: { opacity: 0 }, settled: { opacity: 1 }, leaving: { opacity: 0 } },
  slide: { entering: { opacity: 0, x: -16 }, settled: { opacity: 1, x: 0 }, leaving: { opacity: 0, x: 16 } },
  scale: {
    entering: { opacity: 0, scale: 0.93 },
    settled: { opacity: 1, scale: 1 },
    leaving: { opacity: 0, scale: 1.07 },
  },
  blur: {
    entering: { opacity: 0, filter: "blur(6px)" },
    settled: { opacity: 1, filter: "blur(0px)" },
    leaving: { opacity: 0, filter: "blur(6px)" },
  },
  zoom: {
    entering: { opacity: 0, scale: 1.1 },
    settled: { opacity: 1, scale: 1 },
    leaving: { opacity: 0, scale: 0.92 },
  },
  rise: { entering: { opacity: 0, y: 20 }, settled: { opacity: 1, y: 0 }, leaving: { opacity: 0, y: -20 } },
  fall: { entering: { opacity: 0, y: -20 }, settled: { opacity: 1, y: 0 }, leaving: { opacity: 0, y: 20 } },
  wipe: { entering: { opacity: 0, x: 24 }, settled: { opacity: 1, x: 0 }, leaving: { opacity: 0, x: -24 } },
};

export interface TransitionSpec {
  initial: Target;
  animate: TargetAndTransition;
  exit: TargetAndTransition;
}

function specOf(name: TransitionType): TransitionSpec {
  const s = STATES[name];
  return {
    initial: { ...s.entering } as Target,
    animate: { ...s.settled, transition: timed },
    exit: { ...s.leaving, transition: name === "none" ? { duration: 0 } : timed },
  };
}

export const TRANSITIONS: Record<TransitionType, TransitionSpec> = Object.fromEntries(
  (Object.keys(STATES) as TransitionType[]).map((n) => [n, specOf(n)]),
) as Record<TransitionType, TransitionSpec>;

export const TRANSITION_LABELS: Record<TransitionType, string> = {
  none: "بدون",
  fade: "تلاشي",
  slide: "انزلاق",
  scale: "تكبير",
  blur: "ضبابي",
  zoom: "تقريب",
  rise: "صعود",
  fall: "هبوط",
  wipe: "مسح",
};

export const TRANSITION_ORDER: readonly TransitionType[] = [
  "none",
  "rise",
  "fade",
  "slide",
  "scale",
  "blur",
  "zoom",
  "fall",
  "wipe",
];

/** The entry of `TRANSITIONS` for a name, "rise" for any other name. */
export function transitionFor(name: string | null | undefined): TransitionSpec {
  return TRANSITIONS[(name ?? "") as TransitionType] ?? TRANSITIONS.rise;
}

const ICON_CYCLE_SECONDS = 1.8;
const ICON_OFFSET_SHARE = 0.35;

/** Key frames of the picker icon: entering, settled, settled, leaving for each settled property. */
export function transitionIconFrames(type: TransitionType): {
  frames: Record<string, (number | string)[]>;
  times: number[];
} {
  if (type === "none") return { frames: { opacity: [1, 1, 0, 0] }, times: [0, 0.62, 0.62, 0.8] };
  const s = STATES[type] ?? STATES.rise;
  const frames: Record<string, (number | string)[]> = {};
  for (const key of Object.keys(s.settled)) {
    const settled = s.settled[key];
    const pick = (v: number | string | undefined) => {
      const value = v === undefined ? settled : v;
      return (key === "x" || key === "y") && typeof value === "number" ? value * ICON_OFFSET_SHARE : value;
    };
    frames[key] = [pick(s.entering[key]), pick(settled), pick(settled), pick(s.leaving[key])];
  }
  return { frames, times: [0, 0.3, 0.62, 0.8] };
}

export function TransitionIcon({ type, size = 18 }: { type: TransitionType; size?: number }) {
  const { frames, times } = transitionIconFrames(type);
  return (
    <span
      aria-hidden="true"
      data-transition-icon={type}
      style={{ display: "inline-flex", width: size, height: size, alignItems: "center", justifyContent: "center" }}
    >
      <motion.svg
        width={size}
        height={size}
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth={2}
        strokeLinecap="round"
        animate={frames}
        transition={{ duration: ICON_CYCLE_SECONDS, times, ease: EASE, repeat: Infinity }}
      >
        <rect x="3" y="4" width="18" height="16" rx="3" />
        <path d="M7 10h10M9 14h6" />
      </motion.svg>
    </span>
  );
}

/**
 * The CSS of a text outline: "outside" (default) paints a stroke of twice the width under the fill,
 * "inside" over it, any other position a stroke of the width itself.
 */
export function textOutlineStyle(
  width: number | null | undefined,
  colour: string | null | undefined,
  position: string | null | undefined,
  scale: number,
): CSSProperties | undefined {
  if (typeof width !== "number" || !(width > 0)) return undefined;
  const w = width * scale;
  const c = colour || "#000000";
  const pos = position ?? "outside";
  if (pos === "outside") return { WebkitTextStroke: `${2 * w}px ${c}`, paintOrder: "stroke fill" };
  if (pos === "inside") return { WebkitTextStroke: `${2 * w}px ${c}`, paintOrder: "fill stroke" };
  return { WebkitTextStroke: `${w}px ${c}` };
}
