// The page's online state (the browser's flag and our own failed requests) and the fetch that
// every request to the cloud backend and the data server goes through.
import { useEffect, useState } from "react";
import { Listeners } from "../ui/listeners";
import { showSnack } from "./snack";

export const DEFAULT_FETCH_TIMEOUT_MS = 20000;

function browserOnline(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}

/**
 * One page's online value: the browser's flag and whether our own requests found the network
 * gone. The page makes one (`pageOnline`); a test makes a fresh one and hands it to the fetch.
 */
export class OnlineState {
  private forcedOffline = false;
  private readonly listeners = new Listeners<[online: boolean]>();

  readonly isOnline = (): boolean => browserOnline() && !this.forcedOffline;

  /** Calls the listener with the online value on every change; returns the function that stops it. */
  readonly subscribe = (listener: (online: boolean) => void): (() => void) => this.listeners.add(listener);

  readonly markOffline = (): void => {
    if (this.forcedOffline) return;
    this.forcedOffline = true;
    this.notify();
  };

  readonly markOnline = (): void => {
    if (!this.forcedOffline) return;
    this.forcedOffline = false;
    this.notify();
  };

  /** True when online; otherwise tells the user the action needs the network and answers false. */
  readonly require = (actionLabel: string): boolean => {
    if (this.isOnline()) return true;
    showSnack(`${actionLabel} يحتاج اتصالاً بالإنترنت`, "offline");
    return false;
  };

  /** The browser's own changes: coming online also clears what our requests found. */
  followBrowser(target: EventTarget): void {
    target.addEventListener("online", () => {
      this.forcedOffline = false;
      this.notify();
    });
    target.addEventListener("offline", () => this.notify());
  }

  private notify(): void {
    this.listeners.notify(this.isOnline());
  }
}

export const pageOnline = new OnlineState();
if (typeof window !== "undefined") pageOnline.followBrowser(window);

export const isOnline = pageOnline.isOnline;
export const subscribeOnline = pageOnline.subscribe;
export const markOffline = pageOnline.markOffline;
export const markOnline = pageOnline.markOnline;
export const requireOnline = pageOnline.require;

export function useOnlineStatus(): boolean {
  const [online, setOnline] = useState(isOnline);
  useEffect(() => {
    setOnline(isOnline());
    return subscribeOnline(setOnline);
  }, []);
  return online;
}

const NETWORK_WORDS = ["failed to fetch", "network", "load failed", "timed out", "aborted"];

export function isNetworkError(err: unknown): boolean {
  if (!err || typeof err !== "object") return false;
  const e = err as { name?: unknown; message?: unknown };
  if (e.name === "AbortError" || e.name === "TimeoutError") return true;
  const msg = typeof e.message === "string" ? e.message.toLowerCase() : "";
  return NETWORK_WORDS.some((w) => msg.includes(w));
}

// Statuses whose responses carry no body and that a Response cannot be built with.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

/**
 * fetch with a time-out: aborted when no answer came within timeoutMs or the caller's signal
 * fires. The time-out and the caller's signal also cover the body: while it is read the
 * time-out is a stall limit, restarted by every chunk, so a stalled body fails with a
 * "TimeoutError" instead of hanging, and a slow steady download is not cut.
 * A body nobody reads is left alone. What it finds about the network goes into `online`.
 */
export async function fetchWithTimeout(
  input: RequestInfo | URL,
  options: RequestInit = {},
  timeoutMs: number = DEFAULT_FETCH_TIMEOUT_MS,
  online: OnlineState = pageOnline,
): Promise<Response> {
  const own = new AbortController();
  const callerSignal = options.signal ?? null;
  let callerFired = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const armTimer = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => own.abort(new DOMException("timed out", "TimeoutError")), timeoutMs);
  };
  const onCallerAbort = () => {
    callerFired = true;
    own.abort(callerSignal!.reason);
  };
  const cleanup = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    callerSignal?.removeEventListener("abort", onCallerAbort);
  };
  const failed = (err: unknown) => {
    if (isNetworkError(err) && !callerFired && !callerSignal?.aborted) online.markOffline();
  };

  armTimer();
  if (callerSignal) {
    if (callerSignal.aborted) onCallerAbort();
    else callerSignal.addEventListener("abort", onCallerAbort, { once: true });
  }

  let res: Response;
  try {
    res = await globalThis.fetch(input, { ...options, signal: own.signal });
  } catch (err) {
    cleanup();
    failed(err);
    throw err;
  }
  online.markOnline();

  if (!res.body || NULL_BODY_STATUSES.has(res.status) || res.status < 200 || res.status > 599) {
    cleanup();
    return res;
  }

  // The time-out now counts only while the reader waits for the next chunk.
  if (timer !== undefined) clearTimeout(timer);
  timer = undefined;
  const reader = res.body.getReader();
  let done = false;
  let onOwnAbort: () => void = () => {};
  const finish = () => {
    if (done) return false;
    done = true;
    cleanup();
    own.signal.removeEventListener("abort", onOwnAbort);
    return true;
  };
  // No read ahead: a body nobody reads is never timed out.
  const body = new ReadableStream<Uint8Array>(
    {
      start(controller) {
        onOwnAbort = () => {
          const reason = own.signal.reason;
          if (!finish()) return;
          failed(reason);
          controller.error(reason);
          reader.cancel(reason).catch(() => {});
        };
        if (own.signal.aborted) onOwnAbort();
        else own.signal.addEventListener("abort", onOwnAbort);
      },
      async pull(controller) {
        try {
          armTimer();
          const chunk = await reader.read();
          if (timer !== undefined) clearTimeout(timer);
          timer = undefined;
          if (done) return;
          if (chunk.done) {
            finish();
            controller.close();
            return;
          }
          controller.enqueue(chunk.value);
        } catch (err) {
          if (!finish()) return;
          failed(err);
          controller.error(err);
        }
      },
      cancel(reason) {
        finish();
        return reader.cancel(reason);
      },
    },
    { highWaterMark: 0 },
  );
  const out = new Response(body, { status: res.status, statusText: res.statusText, headers: res.headers });
  for (const key of ["url", "redirected", "type"] as const) {
    Object.defineProperty(out, key, { value: res[key] });
  }
  return out;
}
