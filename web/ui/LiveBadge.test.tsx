// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { mergeClassNames } from "./classNames";
import { LiveBadge } from "./LiveBadge";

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
