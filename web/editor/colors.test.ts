// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import {
  gradientCss,
  isGradient,
  parseGradient,
  pushRecentColor,
  readRecentColors,
  recentForPicker,
  RECENT_COLORS_KEY,
  splitHexAlpha,
  withAlpha,
} from "./colors";

describe("colour texts", () => {
  it.each([
    ["#ff000080", { hex: "#ff0000", alpha: 50 }],
    ["#FF000080", { hex: "#FF0000", alpha: 50 }],
    ["#123456", { hex: "#123456", alpha: 100 }],
    ["rgba(0,0,0,0.5)", { hex: "rgba(0,0,0,0.5)", alpha: 100 }],
  ])("splitHexAlpha(%s)", (v, want) => expect(splitHexAlpha(v)).toEqual(want));

  it.each([
    ["#ff0000", 50, "#ff000080"],
    ["#ff0000", 100, "#ff0000"],
    ["#ff0000", 0, "#ff000000"],
    ["red", 50, "red"],
  ])("withAlpha(%s, %d)", (hex, a, want) => expect(withAlpha(hex, a)).toBe(want));

  it.each([
    ["linear-gradient(45deg, #111, #222)", { type: "linear", angle: 45, from: "#111", to: "#222" }],
    ["LINEAR-GRADIENT( 90deg ,#a , #b )", { type: "linear", angle: 90, from: "#a", to: "#b" }],
    ["radial-gradient(circle, #111, #222)", { type: "radial", angle: 135, from: "#111", to: "#222" }],
    ["linear-gradient(45deg, rgba(0,0,0,1), #222)", { type: "linear", angle: 135, from: "#f59e0b", to: "#ef4444" }],
    ["#fff", { type: "linear", angle: 135, from: "#f59e0b", to: "#ef4444" }],
  ])("parseGradient(%s)", (t, want) => expect(parseGradient(t)).toEqual(want));

  it("writes both gradient forms", () => {
    expect(gradientCss("#a", "#b")).toBe("linear-gradient(135deg, #a, #b)");
    expect(gradientCss("#a", "#b", 10, "radial")).toBe("radial-gradient(circle, #a, #b)");
    expect(isGradient("radial-gradient(circle, #a, #b)")).toBe(true);
    expect(isGradient("#fff")).toBe(false);
  });
});

describe("recent colours", () => {
  beforeEach(() => localStorage.clear());

  it("moves a repeat to the front, keeps 12 and survives unreadable storage", () => {
    localStorage.setItem(RECENT_COLORS_KEY, "{not json");
    expect(readRecentColors()).toEqual([]);
    for (let i = 0; i < 13; i++) pushRecentColor(`#00000${i.toString(16)}`);
    const list = readRecentColors();
    expect(list).toHaveLength(12);
    expect(list).not.toContain("#000000");
    pushRecentColor(list[2]);
    expect(readRecentColors()[0]).toBe(list[2]);
    expect(readRecentColors()).toHaveLength(12);
    pushRecentColor("");
    expect(readRecentColors()[0]).toBe(list[2]);
  });

  it("a picker without gradients leaves gradients out of its recent colours; the stored list stays shared", () => {
    pushRecentColor("#ef4444");
    pushRecentColor("linear-gradient(135deg, #000, #333)");
    const stored = readRecentColors();
    expect(recentForPicker(stored, false)).toEqual(["#ef4444"]);
    expect(recentForPicker(stored, true)).toEqual(stored);
    expect(readRecentColors()).toHaveLength(2);
  });
});
