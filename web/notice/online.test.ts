// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_FETCH_TIMEOUT_MS, fetchWithTimeout, isNetworkError, OnlineState } from "./online";
import { subscribeSnacks, type SnackMessage } from "./snack";

// A body whose chunks the test releases one by one.
function controlledBody() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  let cancelled: unknown = undefined;
  const stream = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
    },
    cancel(reason) {
      cancelled = reason ?? "cancelled";
    },
  });
  return {
    stream,
    push: (text: string) => controller.enqueue(new TextEncoder().encode(text)),
    end: () => controller.close(),
    cancelled: () => cancelled,
  };
}

/** A fetch that answers when told to and rejects with the signal's reason when aborted. */
function stubFetch(answer: (signal: AbortSignal) => Promise<Response> | null) {
  const fake = vi.fn((_url: RequestInfo | URL, init?: RequestInit) => {
    const signal = init!.signal!;
    return new Promise<Response>((resolve, reject) => {
      signal.addEventListener("abort", () => reject(signal.reason));
      const a = answer(signal);
      if (a) a.then(resolve, reject);
    });
  });
  vi.stubGlobal("fetch", fake);
  return fake;
}

const settle = async <T>(p: Promise<T>) =>
  p.then(
    (v) => ({ ok: true as const, v }),
    (e) => ({ ok: false as const, e }),
  );

describe("fetchWithTimeout", () => {
  let online: OnlineState;
  const fetchNow = (url: string, options: RequestInit = {}, ms = DEFAULT_FETCH_TIMEOUT_MS) =>
    fetchWithTimeout(url, options, ms, online);
  beforeEach(() => {
    vi.useFakeTimers();
    online = new OnlineState();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("a 500 counts as online and comes back as it is", async () => {
    online.markOffline();
    stubFetch(() => Promise.resolve(new Response("boom", { status: 500 })));
    const res = await fetchNow("https://x/");
    expect([res.status, await res.text(), online.isOnline()]).toEqual([500, "boom", true]);
  });

  it("the caller's own abort gives the abort error and the page stays online", async () => {
    stubFetch(() => null);
    const caller = new AbortController();
    const p = settle(fetchNow("https://x/", { signal: caller.signal }));
    caller.abort(new DOMException("user", "AbortError"));
    const r = await p;
    expect(r.ok).toBe(false);
    expect((r as { e: DOMException }).e.name).toBe("AbortError");
    expect(online.isOnline()).toBe(true);
  });

  it("no answer within 20 s fails with TimeoutError and turns the page offline", async () => {
    stubFetch(() => null);
    const p = settle(fetchNow("https://x/"));
    await vi.advanceTimersByTimeAsync(19_999);
    expect(online.isOnline()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    const r = await p;
    expect((r as { e: DOMException }).e.name).toBe("TimeoutError");
    expect(online.isOnline()).toBe(false);
  });

  it("a body that stalls after its headers fails with TimeoutError instead of hanging", async () => {
    const body = controlledBody();
    stubFetch(() => Promise.resolve(new Response(body.stream)));
    const res = await fetchNow("https://x/", {}, 1000);
    body.push("half");
    const text = settle(res.text());
    await vi.advanceTimersByTimeAsync(1000);
    const r = await text;
    expect(r.ok).toBe(false);
    expect((r as { e: DOMException }).e.name).toBe("TimeoutError");
    expect(online.isOnline()).toBe(false);
    expect(body.cancelled()).toBeDefined();
  });

  it("a slow steady body is not cut: each chunk restarts the stall limit", async () => {
    const body = controlledBody();
    stubFetch(() => Promise.resolve(new Response(body.stream)));
    const res = await fetchNow("https://x/", {}, 1000);
    const text = settle(res.text());
    for (let i = 0; i < 5; i++) {
      await vi.advanceTimersByTimeAsync(900);
      body.push(String(i));
    }
    body.end();
    expect(await text).toEqual({ ok: true, v: "01234" });
    expect(online.isOnline()).toBe(true);
  });

  it("the caller can still abort while the body is read, and the page stays online", async () => {
    const body = controlledBody();
    stubFetch(() => Promise.resolve(new Response(body.stream)));
    const caller = new AbortController();
    const res = await fetchNow("https://x/", { signal: caller.signal }, 1000);
    body.push("a");
    const text = settle(res.text());
    caller.abort(new DOMException("user", "AbortError"));
    const r = await text;
    expect((r as { e: DOMException }).e.name).toBe("AbortError");
    expect(online.isOnline()).toBe(true);
    // nothing is left running: the stall timer is gone
    await vi.advanceTimersByTimeAsync(5000);
    expect(online.isOnline()).toBe(true);
  });

  it("a body nobody reads is not timed out, and reads later still work", async () => {
    const body = controlledBody();
    stubFetch(() => Promise.resolve(new Response(body.stream)));
    const res = await fetchNow("https://x/", {}, 1000);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(online.isOnline()).toBe(true);
    body.push("late");
    body.end();
    expect(await res.text()).toBe("late");
  });

  it("a network failure turns the page offline; the next answer turns it online again", async () => {
    const seen: boolean[] = [];
    const stop = online.subscribe((v) => seen.push(v));
    stubFetch(() => Promise.reject(new TypeError("Failed to fetch")));
    await settle(fetchNow("https://x/"));
    stubFetch(() => Promise.resolve(new Response("ok")));
    await fetchNow("https://x/");
    stop();
    expect(seen).toEqual([false, true]);
  });
});

describe("isNetworkError", () => {
  it.each([
    [new DOMException("x", "AbortError"), true],
    [new DOMException("x", "TimeoutError"), true],
    [new TypeError("Failed to fetch"), true],
    [new Error("NetworkError when attempting"), true],
    [new Error("Load failed"), true],
    [new Error("request timed out"), true],
    [new Error("The operation was aborted"), true],
    [new SyntaxError("Unexpected token"), false],
    ["Failed to fetch", false],
    [null, false],
  ])("%s → %s", (err, want) => {
    expect(isNetworkError(err)).toBe(want);
  });
});

describe("requireOnline", () => {
  it("refuses with its snack while forced offline, though the browser says online", () => {
    const online = new OnlineState();
    const got: SnackMessage[] = [];
    const stop = subscribeSnacks((m) => got.push(m));
    online.markOffline();
    expect(online.require("الشاشة عن بُعد")).toBe(false);
    online.markOnline();
    expect(online.require("الشاشة عن بُعد")).toBe(true);
    stop();
    expect(got.map((m) => [m.text, m.kind])).toEqual([["الشاشة عن بُعد يحتاج اتصالاً بالإنترنت", "offline"]]);
  });

  it("the browser coming online clears what the requests found; going offline tells the listeners", () => {
    const online = new OnlineState();
    const browser = new EventTarget();
    online.followBrowser(browser);
    const seen: boolean[] = [];
    const stop = online.subscribe((v) => seen.push(v));
    online.markOffline();
    browser.dispatchEvent(new Event("online"));
    const afterOnline = online.isOnline();
    browser.dispatchEvent(new Event("offline"));
    stop();
    expect([afterOnline, seen]).toEqual([true, [false, true, true]]);
  });
});
