// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import {
  TRANSITIONS,
  TRANSITION_LABELS,
  TRANSITION_ORDER,
  TransitionBox,
  TransitionIcon,
  textOutlineStyle,
  transitionFor,
  transitionIconFrames,
} from "./transitions";

describe("TRANSITIONS", () => {
  it.each([
    ["none", { opacity: 1 }, { opacity: 1 }, { opacity: 0 }],
    ["fade", { opacity: 0 }, { opacity: 1 }, { opacity: 0 }],
    ["slide", { opacity: 0, x: -16 }, { opacity: 1, x: 0 }, { opacity: 0, x: 16 }],
    ["scale", { opacity: 0, scale: 0.93 }, { opacity: 1, scale: 1 }, { opacity: 0, scale: 1.07 }],
    [
      "blur",
      { opacity: 0, filter: "blur(6px)" },
      { opacity: 1, filter: "blur(0px)" },
      { opacity: 0, filter: "blur(6px)" },
    ],
    ["zoom", { opacity: 0, scale: 1.1 }, { opacity: 1, scale: 1 }, { opacity: 0, scale: 0.92 }],
    ["rise", { opacity: 0, y: 20 }, { opacity: 1, y: 0 }, { opacity: 0, y: -20 }],
    ["fall", { opacity: 0, y: -20 }, { opacity: 1, y: 0 }, { opacity: 0, y: 20 }],
    ["wipe", { opacity: 0, x: 24 }, { opacity: 1, x: 0 }, { opacity: 0, x: -24 }],
  ] as const)("%s", (name, entering, settled, leaving) => {
    const t = TRANSITIONS[name];
    expect(t.initial).toEqual(entering);
    const { transition: settle, ...animate } = t.animate;
    const { transition: leave, ...exit } = t.exit;
    expect(animate).toEqual(settled);
    expect(exit).toEqual(leaving);
    expect(settle).toEqual({ duration: 0.22, ease: "easeInOut" });
    expect(leave).toEqual(name === "none" ? { duration: 0 } : { duration: 0.22, ease: "easeInOut" });
  });

  it("labels, picker order and the fallback to rise", () => {
    expect(TRANSITION_ORDER).toEqual(["none", "rise", "fade", "slide", "scale", "blur", "zoom", "fall", "wipe"]);
    expect(TRANSITION_ORDER.map((n) => TRANSITION_LABELS[n])).toEqual([
      "بدون",
      "صعود",
      "تلاشي",
      "انزلاق",
      "تكبير",
      "ضبابي",
      "تقريب",
      "هبوط",
      "مسح",
    ]);
    expect(transitionFor("sparkle")).toBe(TRANSITIONS.rise);
    expect(transitionFor(undefined)).toBe(TRANSITIONS.rise);
    expect(transitionFor("wipe")).toBe(TRANSITIONS.wipe);
  });
});

describe("TransitionIcon", () => {
  it.each([
    ["rise", { opacity: [0, 1, 1, 0], y: [7, 0, 0, -7] }, [0, 0.3, 0.62, 0.8]],
    ["wipe", { opacity: [0, 1, 1, 0], x: [8.4, 0, 0, -8.4] }, [0, 0.3, 0.62, 0.8]],
    [
      "blur",
      { opacity: [0, 1, 1, 0], filter: ["blur(6px)", "blur(0px)", "blur(0px)", "blur(6px)"] },
      [0, 0.3, 0.62, 0.8],
    ],
    ["none", { opacity: [1, 1, 0, 0] }, [0, 0.62, 0.62, 0.8]],
  ] as const)("%s key frames", (name, frames, times) => {
    const got = transitionIconFrames(name);
    for (const [k, v] of Object.entries(got.frames))
      got.frames[k] = v.map((x) => (typeof x === "number" ? Math.round(x * 1000) / 1000 : x));
    expect(got).toEqual({ frames, times });
  });

  it("renders an icon of the asked size", () => {
    const el = render(<TransitionIcon type="fade" size={22} />).container.firstElementChild as HTMLElement;
    expect(el.dataset.transitionIcon).toBe("fade");
    expect(el.querySelector("svg")!.getAttribute("width")).toBe("22");
  });
});

describe("textOutlineStyle", () => {
  it.each([
    [undefined, "#fff", "outside", 1, undefined],
    [0, "#fff", "outside", 1, undefined],
    [-2, "#fff", "outside", 1, undefined],
    [3, "#ff0000", undefined, 0.5, { WebkitTextStroke: "3px #ff0000", paintOrder: "stroke fill" }],
    [3, undefined, "outside", 1, { WebkitTextStroke: "6px #000000", paintOrder: "stroke fill" }],
    [2, "#00f", "inside", 2, { WebkitTextStroke: "8px #00f", paintOrder: "fill stroke" }],
    [2, "#00f", "center", 2, { WebkitTextStroke: "4px #00f" }],
  ])("width %s, colour %s, %s, scale %s", (w, c, pos, scale, want) => {
    expect(textOutlineStyle(w, c, pos, scale)).toEqual(want);
  });
});

// Web Animations stand-in: each animation is recorded and finishes when the test says.
interface FakeAnimation {
  el: HTMLElement;
  frames: Keyframe[];
  options: KeyframeAnimationOptions;
  startTime: number | null;
  cancelled: boolean;
  finish: () => Promise<void>;
}
function fakeAnimations() {
  const all: FakeAnimation[] = [];
  const proto = HTMLElement.prototype as unknown as { animate?: unknown };
  const before = proto.animate;
  proto.animate = function (this: HTMLElement, frames: Keyframe[], options: KeyframeAnimationOptions) {
    let resolve!: () => void;
    const finished = new Promise<void>((r) => (resolve = r));
    const a: FakeAnimation = {
      el: this,
      frames,
      options,
      startTime: null,
      cancelled: false,
      finish: async () => {
        resolve();
        await finished;
        await Promise.resolve();
      },
    };
    all.push(a);
    return {
      finished,
      set startTime(t: number) {
        a.startTime = t;
      },
      cancel() {
        a.cancelled = true;
      },
    };
  };
  return { all, restore: () => (proto.animate = before) };
}

describe("TransitionBox", () => {
  afterEach(cleanup);
  const box = (k: string, text: string) => (
    <TransitionBox type="rise" itemKey={k} keyPrefix="txt">
      <span>{text}</span>
    </TransitionBox>
  );
  const shown = () => document.querySelector("[data-transition-key]") as HTMLElement;

  it("leaves from the change's own task, timed from it, and the newest item enters when the leaving ends", async () => {
    const fake = fakeAnimations();
    try {
      const { rerender } = render(box("s1", "أولى"));
      expect(fake.all).toHaveLength(0); // the first item is drawn without an entrance
      const t0 = performance.now();
      rerender(box("s2", "ثانية"));
      expect(fake.all).toHaveLength(1);
      const leave = fake.all[0];
      expect(leave.frames).toEqual([
        { opacity: 1, transform: "translateY(0px)" },
        { opacity: 0, transform: "translateY(-20px)" },
      ]);
      expect(leave.options).toMatchObject({ duration: 220, easing: "cubic-bezier(0.42, 0, 0.58, 1)" });
      expect(leave.startTime).toBeGreaterThanOrEqual(t0);
      expect(shown().textContent).toBe("أولى");
      // a change during the leaving waits for it; only the newest item follows
      rerender(box("s3", "ثالثة"));
      expect(fake.all).toHaveLength(1);
      expect(shown().textContent).toBe("أولى");
      await leave.finish();
      expect(shown().textContent).toBe("ثالثة");
      expect(shown().dataset.transitionKey).toBe("txt-s3");
      expect(leave.cancelled).toBe(true);
      expect(fake.all).toHaveLength(2);
      expect(fake.all[1].frames).toEqual([
        { opacity: 0, transform: "translateY(20px)" },
        { opacity: 1, transform: "translateY(0px)" },
      ]);
      // the same item with new content changes in place, without a transition
      rerender(box("s3", "ثالثة معدلة"));
      expect(shown().textContent).toBe("ثالثة معدلة");
      expect(fake.all).toHaveLength(2);
    } finally {
      fake.restore();
    }
  });

  it("a change during the entrance leaves from where the entrance stands", async () => {
    const fake = fakeAnimations();
    try {
      const { rerender } = render(box("a", "أ"));
      rerender(box("b", "ب"));
      await fake.all[0].finish();
      const enter = fake.all[1];
      shown().style.opacity = "0.5";
      rerender(box("c", "ج"));
      expect(enter.cancelled).toBe(true);
      expect(fake.all[2].frames[0]).toMatchObject({ opacity: 0.5 });
      expect(fake.all[2].frames[1]).toEqual({ opacity: 0, transform: "translateY(-20px)" });
      // back to the item that is leaving: it still leaves, then enters again
      rerender(box("b", "ب"));
      await fake.all[2].finish();
      expect(shown().textContent).toBe("ب");
      expect(fake.all[3].frames[0]).toEqual({ opacity: 0, transform: "translateY(20px)" });
    } finally {
      fake.restore();
    }
  });

  it("without Web Animations the new item replaces the old at once", () => {
    const { rerender } = render(box("x", "س"));
    rerender(box("y", "ص"));
    expect(shown().textContent).toBe("ص");
  });
});
