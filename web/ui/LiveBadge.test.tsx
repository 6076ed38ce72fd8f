// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { mergeClassNames } from "./classNames";
import { alignPulse, LiveBadge } from "./LiveBadge";

describe("mergeClassNames", () => {
  it.each([
    [["px-2", false && "hidden", "text-sm", "px-4"], "text-sm px-4"],
    [["a", ["b", ["c"]], { d: true, e: false }, null, undefined, 0, 7], "a b c d 7"],
    [["bg-red-500 p-2", { "bg-blue-500": true }], "p-2 bg-blue-500"],
  ])("%j → %s", (values, want) => {
    expect(mergeClassNames(...values)).toBe(want);
  });
});

describe("LiveBadge", () => {
  it("is a square badge with the pulsing icon when empty, and merges className last", () => {
    const { container } = render(<LiveBadge title="مباشر" className="h-8" />);
    const badge = container.firstElementChild as HTMLElement;
    expect(badge.getAttribute("dir")).toBe("ltr");
    expect(badge.getAttribute("title")).toBe("مباشر");
    expect(badge.className).toContain("bg-live");
    expect(badge.className).toContain("w-5");
    expect(badge.className).toContain("h-8");
    expect(badge.className).not.toContain("h-5");
    const svg = badge.querySelector("svg")!;
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    expect(svg.getAttribute("class")).toContain("live-pulse");
    expect(svg.getAttribute("width")).toBe("7");
    expect(svg.querySelector("path")!.getAttribute("d")).toBe("M2.6 2 L8.2 5 L2.6 8 Z");
  });

  it.each([
    ["md", "h-6", "9"],
    ["sm", "h-5", "7"],
    ["tiny", "h-4", "6"],
  ])("size %s is %s with a %s px icon, and grows with children", (size, height, icon) => {
    const { container } = render(<LiveBadge size={size}>LIVE</LiveBadge>);
    const badge = container.firstElementChild as HTMLElement;
    expect(badge.className).toContain(height);
    expect(badge.className).not.toMatch(/\bw-\d/);
    expect(badge.textContent).toBe("LIVE");
    expect(badge.querySelector("svg")!.getAttribute("width")).toBe(icon);
  });
});

describe("the live pulse's frames", () => {
  // The pulse as drawn: its stops and their opacity, from the stylesheet.
  const css = readFileSync(join(import.meta.dirname, "../styles/main.css"), "utf8");
  const keyframes = /@keyframes live-pulse \{([\s\S]*?)\n\}/.exec(css)![1];
  const stops = [...keyframes.matchAll(/([\d.%,\s]+)\{\s*opacity:\s*([\d.]+);\s*\}/g)].flatMap(([, at, opacity]) =>
    at.split(",").map((p) => ({ at: Number.parseFloat(p) / 100, opacity: Number(opacity) })),
  );
  stops.sort((a, b) => a.at - b.at);
  // CSS's ease-in-out, cubic-bezier(0.42, 0, 0.58, 1), at x.
  const easeInOut = (x: number) => {
    const b = (p1: number, p2: number, t: number) => 3 * (1 - t) ** 2 * t * p1 + 3 * (1 - t) * t ** 2 * p2 + t ** 3;
    let lo = 0;
    let hi = 1;
    for (let i = 0; i < 50; i++) {
      const mid = (lo + hi) / 2;
      if (b(0.42, 0.58, mid) < x) lo = mid;
      else hi = mid;
    }
    return b(0, 1, (lo + hi) / 2);
  };
  const smooth = (at: number) => (at <= 0.5 ? 1 - 0.6 * easeInOut(at / 0.5) : 0.4 + 0.6 * easeInOut((at - 0.5) / 0.5));

  it("holds each value 100 ms of its 1.4 s, stepping, and follows the ease-in-out fade 1 → 0.4 → 1", () => {
    expect(/\.live-pulse \{\s*animation: live-pulse 1\.4s step-end infinite;/.test(css)).toBe(true);
    expect(stops.length).toBe(15);
    stops.forEach((s, i) => {
      expect(s.at * 1400).toBeCloseTo(i * 100, 0);
      expect(Math.abs(s.opacity - smooth(s.at))).toBeLessThan(0.01);
    });
    expect(Math.min(...stops.map((s) => s.opacity))).toBe(0.4);
    // never opaque (no step gives the icon a layer or takes it away), yet drawn as opaque
    expect(Math.max(...stops.map((s) => s.opacity))).toBe(0.999);
  });
});

describe("the badges' pulses in step", () => {
  // jsdom runs no animations: each element answers one of its own, whose start time is read back.
  const animations = new Map<Element, { startTime: number | null; playState: string }>();
  beforeEach(() => {
    animations.clear();
    Element.prototype.getAnimations = function (this: Element) {
      if (!animations.has(this)) animations.set(this, { startTime: 3210, playState: "running" });
      return [animations.get(this) as unknown as Animation];
    };
  });
  afterEach(() => {
    delete (Element.prototype as Partial<Element>).getAnimations;
  });

  it("starts every badge's pulse at the timeline's zero, a later one too, and again after a hold", () => {
    const first = render(<LiveBadge />).container.querySelector("svg")!;
    const second = render(<LiveBadge size="md">٠٠:١٢</LiveBadge>).container.querySelector("svg")!;
    expect(animations.get(first)?.startTime).toBe(0);
    expect(animations.get(second)?.startTime).toBe(0);
    // Held while the page is hidden; resumed where it stopped, then put back in step.
    const hidden = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    animations.get(first)!.startTime = 987;
    animations.get(first)!.playState = "paused";
    hidden.mockReturnValue("visible");
    animations.get(first)!.playState = "running";
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(animations.get(first)?.startTime).toBe(0);
    hidden.mockRestore();
  });

  it("leaves a paused animation as it is", () => {
    const el = document.createElement("span");
    animations.set(el, { startTime: 55, playState: "paused" });
    alignPulse(el);
    expect(animations.get(el)?.startTime).toBe(55);
  });
});
