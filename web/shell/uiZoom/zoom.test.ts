import { describe, expect, it, vi } from "vitest";
import { handleUiZoomKey, modifierKeyLabel, uiZoomKeyAction } from "../../output/uiZoomKeys";
import {
  computeAutoUiZoom,
  formatZoomPercent,
  normalizeStoredUiZoom,
  readAppliedUiZoom,
  stepUiZoomValue,
} from "./zoom";

describe("automatic zoom of a screen (width, height, scale factor)", () => {
  it.each([
    [1920, 1080, 1, 0.85],
    [1366, 768, 1, 0.7],
    [2560, 1440, 1, 1.15],
    [3840, 2160, 1, 1.25],
    [3840, 2160, 1.5, 1.15],
    [1920, 1243, 1, 1],
    [0, 1080, 1, 1],
    [1920, -5, 1, 1],
  ])("%i × %i at %f gives %f", (w, h, scale, z) => expect(computeAutoUiZoom(w / scale, h / scale)).toBe(z));
});

describe("stored setting", () => {
  it.each([
    ["auto", "auto"],
    [1.234, 1.25],
    [3, 1.5],
    [2, 1.5],
    [0.3, 0.6],
    [0, null],
    [-1, null],
    ["1.2", null],
    ["Auto", null],
    [Number.NaN, null],
    [null, null],
  ])("%j loads as %j", (stored, z) => expect(normalizeStoredUiZoom(stored)).toBe(z));
});

it("stepping stays within the bounds", () => {
  expect(stepUiZoomValue(1.5, 1)).toBe(1.5);
  expect(stepUiZoomValue(0.85, -1)).toBe(0.8);
  expect(stepUiZoomValue(0.6, -1)).toBe(0.6);
});

it.each([
  [0.85, "85%"],
  [1, "100%"],
  [1.15, "115%"],
])("formatZoomPercent(%f)", (z, text) => expect(formatZoomPercent(z)).toBe(text));

describe("keys", () => {
  it.each([
    [{ key: "=", code: "Equal" }, 1],
    [{ key: "+", code: "" }, 1],
    [{ key: "x", code: "NumpadAdd" }, 1],
    [{ key: "-", code: "Minus" }, -1],
    [{ key: "_", code: "" }, -1],
    [{ key: "Subtract", code: "NumpadSubtract" }, -1],
    [{ key: "0", code: "" }, "auto"],
    [{ key: "", code: "Numpad0" }, "auto"],
    [{ key: ")", code: "Digit0" }, "auto"],
    [{ key: "1", code: "Digit1" }, null],
  ])("%j → %j", (e, action) => expect(uiZoomKeyAction(e)).toBe(action));

  const press = (over: Partial<KeyboardEvent>) => {
    const e = {
      key: "-",
      code: "NumpadSubtract",
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      shiftKey: false,
      preventDefault: vi.fn(),
      ...over,
    };
    const actions = { stepUiZoom: vi.fn(), setUiZoom: vi.fn() };
    return { handled: handleUiZoomKey(e, actions), e, actions };
  };

  it.each([
    ["Ctrl + keypad minus steps down", { ctrlKey: true }, [-1]],
    ["⌘ + keypad minus steps down", { metaKey: true }, [-1]],
    ["Ctrl + Shift + minus still steps", { ctrlKey: true, shiftKey: true }, [-1]],
    ["Ctrl + Alt + minus is no zoom key", { ctrlKey: true, altKey: true }, []],
    ["minus alone is no zoom key", {}, []],
  ])("%s", (_, over, steps) => {
    const { handled, e, actions } = press(over);
    expect(actions.stepUiZoom.mock.calls.map((c) => c[0])).toEqual(steps);
    expect(handled).toBe(steps.length > 0);
    expect(e.preventDefault).toHaveBeenCalledTimes(steps.length);
  });

  it("Ctrl + 0 returns to the automatic zoom", () => {
    const { actions } = press({ ctrlKey: true, key: "0", code: "Digit0" });
    expect(actions.setUiZoom).toHaveBeenCalledWith("auto");
    expect(actions.stepUiZoom).not.toHaveBeenCalled();
  });

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "⌘"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "Ctrl"],
  ])("modifier label for %s", (ua, label) => expect(modifierKeyLabel(ua)).toBe(label));
});

it.each([
  ["0.85", 0.85],
  ["0", null],
  ["-1", null],
  ["abc", null],
  [null, null],
])("the applied zoom kept in local storage %j reads as %j", (stored, z) => {
  const store = new Map<string, string>();
  if (stored !== null) store.set("ui-zoom-applied", stored);
  vi.stubGlobal("localStorage", { getItem: (k: string) => store.get(k) ?? null });
  expect(readAppliedUiZoom()).toBe(z);
  vi.unstubAllGlobals();
});
