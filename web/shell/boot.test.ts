// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadPersistedDataWithRetries, PERSISTED_LOAD_RETRY_DELAYS } from "./boot";
import { isPersistedLoadSettled } from "../content/persistence";
import { subscribeSnacks, type SnackMessage } from "../notice/snack";

describe("loadPersistedDataWithRetries", () => {
  let snacks: SnackMessage[];
  let stop: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    snacks = [];
    stop = subscribeSnacks((m) => snacks.push(m));
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("retries after 1 s, 3 s and 8 s and stops at the first success", async () => {
    const times: number[] = [];
    const start = Date.now();
    let calls = 0;
    const load = async () => {
      times.push(Date.now() - start);
      if (++calls < 3) throw new Error("busy");
    };
    const done = loadPersistedDataWithRetries(load);
    await vi.runAllTimersAsync();
    await done;
    expect(times).toEqual([0, 1000, 4000]);
    expect(snacks).toEqual([]);
  });

  it("gives up after the fourth failure, about 12 s after the first, with the error snack, and settles the load", async () => {
    let calls = 0;
    const done = loadPersistedDataWithRetries(async () => {
      calls++;
      throw new Error("unreadable");
    });
    await vi.advanceTimersByTimeAsync(11_999);
    expect(calls).toBe(PERSISTED_LOAD_RETRY_DELAYS.length);
    expect(snacks).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await expect(done).resolves.toBeUndefined();
    expect(calls).toBe(PERSISTED_LOAD_RETRY_DELAYS.length + 1);
    expect(snacks).toEqual([
      expect.objectContaining({
        text: "تعذّر قراءة الإعدادات المحفوظة — لن تُحفظ التغييرات حتى تعيد فتح البرنامج",
        kind: "error",
      }),
    ]);
    expect(isPersistedLoadSettled()).toBe(true);
  });
});
