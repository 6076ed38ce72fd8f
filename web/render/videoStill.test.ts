// @vitest-environment jsdom
// The capture's time limit on a fake clock (jsdom loads no media, so nothing but the limit ends
// it); what a real engine draws is tested in tests/browser/video-still.test.mjs.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { captureVideoStill, STILL_TIMEOUT_MS } from "./videoStill";

beforeEach(() => {
  vi.useFakeTimers();
  // jsdom reports its media methods as not implemented
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it("a video that never loads gives null after 10 s and leaves no element behind", async () => {
  expect(STILL_TIMEOUT_MS).toBe(10_000);
  let result: string | null | undefined;
  void captureVideoStill("/clips/hangs.webm").then((r) => (result = r));
  await vi.advanceTimersByTimeAsync(STILL_TIMEOUT_MS - 1);
  expect(result).toBeUndefined();
  expect(document.querySelectorAll("video[data-still-capture]")).toHaveLength(1);
  await vi.advanceTimersByTimeAsync(1);
  expect(result).toBeNull();
  expect(document.querySelectorAll("video[data-still-capture]")).toHaveLength(0);
  // not remembered: the next thumbnail starts a capture of its own
  const again = captureVideoStill("/clips/hangs.webm");
  expect(document.querySelectorAll("video[data-still-capture]")).toHaveLength(1);
  await vi.advanceTimersByTimeAsync(STILL_TIMEOUT_MS);
  expect(await again).toBeNull();
  expect(document.querySelectorAll("video[data-still-capture]")).toHaveLength(0);
});
