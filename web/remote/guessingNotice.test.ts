// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { __deliverForTest } from "../host/bridge";
import { SNACK_EVENT } from "../notice/snack";
import { PIN_GUESSING_EVENT, PIN_GUESSING_TEXT, startPinGuessingNotice } from "./guessingNotice";
import { fakeHost } from "./host.fixture";

describe("PIN guessing notice", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("shows the notice for each warning of the host, and nothing once stopped", async () => {
    fakeHost();
    const seen: string[] = [];
    const onSnack = (e: Event) => seen.push((e as CustomEvent<{ text: string }>).detail.text);
    window.addEventListener(SNACK_EVENT, onSnack);
    const stop = startPinGuessingNotice();
    await vi.waitFor(() => {
      __deliverForTest(PIN_GUESSING_EVENT, null);
      expect(seen.length).toBeGreaterThan(0);
    });
    expect(seen.every((t) => t === PIN_GUESSING_TEXT)).toBe(true);
    const before = seen.length;
    stop();
    __deliverForTest(PIN_GUESSING_EVENT, null);
    expect(seen.length).toBe(before);
    window.removeEventListener(SNACK_EVENT, onSnack);
  });
});
