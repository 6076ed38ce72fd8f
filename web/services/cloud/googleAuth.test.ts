import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  GOOGLE_SIGN_IN_TIMEOUT_MS,
  newOAuthState,
  waitForOAuthCallback,
  type Listen,
  type ProviderResult,
} from "./googleAuth";

type Handler = Parameters<Listen>[1];

function fakeHost() {
  const handlers = new Set<Handler>();
  let stops = 0;
  const listen: Listen = async (_event, h) => {
    handlers.add(h);
    return () => {
      stops++;
      handlers.delete(h);
    };
  };
  const emit = (payload: unknown) => {
    for (const h of [...handlers]) h({ event: "oauth-callback", payload, target: "main" });
  };
  return { listen, emit, handlers, stops: () => stops };
}

const OK: ProviderResult = { user: { displayName: "Mina", email: "m@example.com" } };
const STATE = "0123456789abcdef0123456789abcdef";
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("waitForOAuthCallback", () => {
  it.each<[string, unknown[], ProviderResult | "pending", number]>([
    // name, payloads in order, answer, completions run
    [
      "an earlier attempt's state is ignored",
      [JSON.stringify({ state: "old", access_token: "a", refresh_token: "r" })],
      "pending",
      0,
    ],
    [
      "recovery is ignored even with the right state",
      [JSON.stringify({ state: STATE, type: "recovery", access_token: "a", refresh_token: "r" })],
      "pending",
      0,
    ],
    ["not JSON fails", ["{nope"], { error: "فشل تسجيل الدخول بـ Google" }, 0],
    [
      "the matching callback completes",
      [JSON.stringify({ state: STATE, access_token: "a", refresh_token: "r" })],
      OK,
      1,
    ],
    [
      "a replay of the matching callback completes once",
      [
        JSON.stringify({ state: STATE, access_token: "a", refresh_token: "r" }),
        JSON.stringify({ state: STATE, access_token: "b", refresh_token: "s" }),
      ],
      OK,
      1,
    ],
    [
      "a forged state beside the right one changes nothing",
      [
        JSON.stringify({ state: "f".repeat(32), access_token: "evil", refresh_token: "evil" }),
        JSON.stringify({ state: STATE, access_token: "a", refresh_token: "r" }),
      ],
      OK,
      1,
    ],
  ])("%s", async (_name, payloads, want, completions) => {
    const host = fakeHost();
    const complete = vi.fn(async () => OK);
    let answer: ProviderResult | "pending" = "pending";
    void waitForOAuthCallback(host.listen, STATE, complete).then((r) => (answer = r));
    await flush();
    for (const p of payloads) host.emit(p);
    await flush();
    expect(answer).toEqual(want);
    expect(complete).toHaveBeenCalledTimes(completions);
    if (completions)
      expect((complete.mock.calls[0] as unknown[])[0]).toMatchObject({ state: STATE, access_token: "a" });
    expect(host.handlers.size).toBe(answer === "pending" ? 1 : 0);
  });

  it("times out as a cancellation after five minutes and hears no late callback", async () => {
    const host = fakeHost();
    const complete = vi.fn(async () => OK);
    let answer: ProviderResult | null = null;
    void waitForOAuthCallback(host.listen, STATE, complete).then((r) => (answer = r));
    await vi.advanceTimersByTimeAsync(GOOGLE_SIGN_IN_TIMEOUT_MS - 1);
    expect(answer).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(answer).toEqual({ error: "انتهت مهلة تسجيل الدخول", cancelled: true });
    host.emit(JSON.stringify({ state: STATE, access_token: "a", refresh_token: "r" }));
    await flush();
    expect(complete).not.toHaveBeenCalled();
    expect(host.handlers.size).toBe(0);
  });

  it("a listener registered only after the wait settled is removed at once", async () => {
    let release: (stop: () => void) => void = () => {};
    const stop = vi.fn();
    const listen: Listen = () => new Promise((r) => (release = r));
    let answer: ProviderResult | null = null;
    void waitForOAuthCallback(listen, STATE).then((r) => (answer = r));
    await vi.advanceTimersByTimeAsync(GOOGLE_SIGN_IN_TIMEOUT_MS);
    expect(answer).toMatchObject({ cancelled: true });
    release(stop);
    await flush();
    expect(stop).toHaveBeenCalledTimes(1);
  });

  it("a listener that cannot be registered ends the wait", async () => {
    const answer = waitForOAuthCallback(() => Promise.reject(new Error("no host")), STATE);
    await expect(answer).resolves.toEqual({ error: "تعذّر استقبال رد Google" });
  });
});

describe("newOAuthState", () => {
  it("is 32 lower-case hex digits, fresh each time", () => {
    const seen = new Set(Array.from({ length: 50 }, newOAuthState));
    expect(seen.size).toBe(50);
    for (const s of seen) expect(s).toMatch(/^[0-9a-f]{32}$/);
  });
});
