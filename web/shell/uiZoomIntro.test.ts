import { describe, expect, it } from "vitest";
import { markUiZoomIntroSeen, shouldShowUiZoomIntro } from "./uiZoomIntro";

const storage = (values: Record<string, string>, fail = false) => ({
  values,
  getItem(k: string) {
    if (fail) throw new Error("denied");
    return k in values ? values[k] : null;
  },
  setItem(k: string, v: string) {
    if (fail) throw new Error("denied");
    values[k] = v;
  },
});

describe("shouldShowUiZoomIntro", () => {
  it.each([
    ["an earlier user on 1.2.6", "1.2.6", { "onboarding-done": "1" }, false, true],
    ["already seen", "1.2.6", { "onboarding-done": "1", "ui-zoom-intro-seen": "1" }, false, false],
    ["seen key empty counts as unseen", "1.2.6", { "onboarding-done": "1", "ui-zoom-intro-seen": "" }, false, true],
    ["a first-time user", "1.2.6", {}, false, false],
    ["another version", "1.2.7", { "onboarding-done": "1" }, false, false],
    ["no version", null, { "onboarding-done": "1" }, false, false],
    ["unreadable storage", "1.2.6", { "onboarding-done": "1" }, true, false],
  ])("%s → %s", (_n, version, values, fail, want) => {
    expect(shouldShowUiZoomIntro(version, storage(values, fail))).toBe(want);
  });

  it("marking it seen stores 1, and a failing write is ignored", () => {
    const s = storage({ "onboarding-done": "1" });
    markUiZoomIntroSeen(s);
    expect(s.values["ui-zoom-intro-seen"]).toBe("1");
    expect(shouldShowUiZoomIntro("1.2.6", s)).toBe(false);
    expect(() => markUiZoomIntroSeen(storage({}, true))).not.toThrow();
  });
});
