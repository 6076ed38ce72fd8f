// The nine transitions of live text, their labels and picker icon, and the text outline style.
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { flushSync } from "react-dom";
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

// ---- the live text's change ---------------------------------------------------------------

// framer-motion's "easeInOut", so both roads draw the same curve.
export const TRANSITION_EASING = "cubic-bezier(0.42, 0, 0.58, 1)";
const TRANSITION_MS = TRANSITION_SECONDS * 1000;

/** The CSS of one state of a transition, as a key frame. */
export function transitionFrame(state: Record<string, number | string>): Keyframe {
  const transform: string[] = [];
  if (state.x !== undefined) transform.push(`translateX(${state.x}px)`);
  if (state.y !== undefined) transform.push(`translateY(${state.y}px)`);
  if (state.scale !== undefined) transform.push(`scale(${state.scale})`);
  const frame: Keyframe = { opacity: Number(state.opacity ?? 1) };
  if (transform.length > 0) frame.transform = transform.join(" ");
  if (state.filter !== undefined) frame.filter = String(state.filter);
  return frame;
}

/** Where an element stands now, in the properties of the frame it will go to. */
function frameNow(el: HTMLElement, to: Keyframe): Keyframe {
  const cs = getComputedStyle(el);
  const frame: Keyframe = { opacity: Number(cs.opacity) };
  if (to.transform !== undefined) frame.transform = cs.transform === "none" ? "none" : cs.transform;
  if (to.filter !== undefined) frame.filter = cs.filter === "none" ? "blur(0px)" : cs.filter;
  return frame;
}

const canAnimate = (el: HTMLElement | null): el is HTMLElement => !!el && typeof el.animate === "function";

/**
 * The live text's box with a transition, one item at a time: when the key changes, the shown
 * item leaves (starting in the task that brought the change, timed from then), then the newest
 * item enters in the frame the leaving ends. A change during the leaving waits for it; a change
 * during the entering leaves from where the entering stands. Without Web Animations (tests) the
 * new item replaces the old at once.
 */
export function TransitionBox({
  type,
  itemKey,
  keyPrefix,
  style,
  children,
}: {
  type: TransitionType;
  itemKey: string;
  keyPrefix: string;
  style?: CSSProperties;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState({ key: itemKey, swaps: 0 });
  const latestKey = useRef(itemKey);
  latestKey.current = itemKey;
  const running = useRef<{ anim: Animation; leaving: boolean } | null>(null);
  const left = useRef<Animation | null>(null);
  const due = useRef<ReturnType<typeof setTimeout>>(undefined);
  const shownChildren = useRef<ReactNode>(children);
  const live = itemKey === shown.key && !running.current?.leaving;
  if (live) shownChildren.current = children;
  const states = STATES[type] ?? STATES.rise;

  useLayoutEffect(() => {
    if (itemKey === shown.key || running.current?.leaving) return;
    const el = ref.current;
    if (!canAnimate(el)) {
      setShown((s) => ({ key: itemKey, swaps: s.swaps + 1 }));
      return;
    }
    const to = transitionFrame(states.leaving);
    const from = running.current ? frameNow(el, to) : transitionFrame(states.settled);
    running.current?.anim.cancel();
    const anim = el.animate([from, to], { duration: TRANSITION_MS, easing: TRANSITION_EASING, fill: "both" });
    anim.startTime = performance.now();
    running.current = { anim, leaving: true };
    const swap = () => {
      if (running.current?.anim !== anim) return;
      running.current = null;
      left.current = anim;
      flushSync(() => setShown((s) => ({ key: latestKey.current, swaps: s.swaps + 1 })));
    };
    // The engine starts the animation on its next frame and reports its end on a frame too: the
    // new item comes at the leaving's length from the change itself, whichever is first.
    clearTimeout(due.current);
    due.current = setTimeout(swap, TRANSITION_MS);
    anim.finished.then(swap, () => {});
  }, [itemKey, shown.key, states]);

  useLayoutEffect(() => {
    if (shown.swaps === 0) return;
    left.current?.cancel();
    left.current = null;
    const el = ref.current;
    if (!canAnimate(el)) return;
    const anim = el.animate([transitionFrame(states.entering), transitionFrame(states.settled)], {
      duration: TRANSITION_MS,
      easing: TRANSITION_EASING,
      fill: "backwards",
    });
    anim.startTime = performance.now();
    running.current = { anim, leaving: false };
    anim.finished.then(
      () => {
        if (running.current?.anim === anim) running.current = null;
      },
      () => {},
    );
    // the swap count alone starts an entrance
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown.swaps]);

  useLayoutEffect(
    () => () => {
      clearTimeout(due.current);
      running.current?.anim.cancel();
      running.current = null;
      left.current?.cancel();
    },
    [],
  );

  return (
    <div ref={ref} data-transition-key={`${keyPrefix}-${shown.key}`} style={style}>
      {shownChildren.current}
    </div>
  );
}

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
/** A text's outline as drawn: the stroke's width at scale 1 and its paint order. Outside and inside
 *  strokes are twice the outline, half of the stroke hidden behind or over the letters. */
export interface TextOutline {
  stroke: number;
  colour: string;
  paintOrder?: "stroke fill" | "fill stroke";
}

export function textOutline(
  width: number | null | undefined,
  colour: string | null | undefined,
  position: string | null | undefined,
): TextOutline | undefined {
  if (typeof width !== "number" || !(width > 0)) return undefined;
  const c = colour || "#000000";
  const pos = position ?? "outside";
  if (pos === "outside") return { stroke: 2 * width, colour: c, paintOrder: "stroke fill" };
  if (pos === "inside") return { stroke: 2 * width, colour: c, paintOrder: "fill stroke" };
  return { stroke: width, colour: c };
}

export function textOutlineStyle(
  width: number | null | undefined,
  colour: string | null | undefined,
  position: string | null | undefined,
  scale: number,
): CSSProperties | undefined {
  const o = textOutline(width, colour, position);
  if (!o) return undefined;
  const stroke = { WebkitTextStroke: `${o.stroke * scale}px ${o.colour}` };
  return o.paintOrder ? { ...stroke, paintOrder: o.paintOrder } : stroke;
}
