// The page side of the host bridge: the only code that knows how a page reaches the host.
// Calls go through the page channel (__ZLM__.post, a message to the host answered in place), or
// as POSTs to a reserved path on our own origin where the channel is missing or the answer is
// bytes; events arrive through __ZLM__.dispatch.

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
  /** label of the window the event was sent to, or null for a global event */
  target: string | null;
}

type Handler = (e: HostEvent<any>) => void;

interface ZlmBridgeGlobals {
  /** the calling window's label */
  label: string;
  /** "linux", "windows" or "macos" */
  platform: string;
  /** base URL of the loopback file listener ("http://127.0.0.1:<port>/<token>") */
  fileBase: string;
  /** the online service settings of this run (read through serviceSettings() in ./app) */
  services?: unknown;
  dispatch?: (event: string, payload: unknown, target: string | null) => void;
  /** The page channel: a command and its JSON arguments; resolves with the JSON answer's text. */
  post?: (command: string, args: string) => Promise<string>;
  /** The console's open subscriptions and listeners, read by the tests of a long run. */
  counts?: () => Record<string, number>;
}

declare global {
  interface Window {
    __ZLM__?: ZlmBridgeGlobals;
  }
}

export const IPC_PATH = "/__zlm/ipc";
export const BRIDGE_HEADER = "X-Zlm-Bridge";

function globals(): ZlmBridgeGlobals | undefined {
  return typeof window === "undefined" ? undefined : window.__ZLM__;
}

export function hostPresent(): boolean {
  return globals() !== undefined;
}

/** The platform the host runs on, or null without a host. */
export function hostPlatform(): string | null {
  return globals()?.platform ?? null;
}

/** The raw online service settings the host gave this page, or undefined without a host. */
export function hostServices(): unknown {
  return globals()?.services;
}

/** Label of this page's own window ("main" without a host). */
export function currentLabel(): string {
  return globals()?.label ?? "main";
}

export class NoHostError extends Error {
  constructor() {
    super("no host");
    this.name = "NoHostError";
  }
}

async function readError(res: Response): Promise<string> {
  const text = await res.text();
  return text || `host call failed (${res.status})`;
}

/**
 * Calls a host command with camelCase arguments. Resolves with its JSON answer; rejects with the
 * host's error text (a string), or NoHostError in a plain browser.
 */
/** Commands whose answer is bytes, which the channel cannot carry. */
const BYTE_ANSWERS = new Set(["plugin:fs|read_file"]);

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const g = globals();
  if (!g) throw new NoHostError();
  if (g.post && !BYTE_ANSWERS.has(cmd)) {
    let text: string;
    try {
      text = await g.post(cmd, JSON.stringify(args));
    } catch (err) {
      // The same rejection as the request path: the host's error text.
      throw err instanceof Error ? err.message : String(err);
    }
    return (text === "" ? null : JSON.parse(text)) as T;
  }
  const res = await fetch(IPC_PATH, {
    method: "POST",
    headers: { [BRIDGE_HEADER]: "1", "X-Zlm-Cmd": cmd, "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  if (!res.ok) throw await readError(res);
  const type = res.headers.get("content-type") ?? "";
  if (type.startsWith("application/octet-stream")) return (await res.arrayBuffer()) as T;
  const text = await res.text();
  return (text === "" ? null : JSON.parse(text)) as T;
}

/** Like invoke, but sends raw bytes as the body (never a Blob) and the arguments in a header. */
export async function invokeBinary<T = unknown>(
  cmd: string,
  args: Record<string, unknown>,
  bytes: ArrayBuffer | Uint8Array,
): Promise<T> {
  if (!hostPresent()) throw new NoHostError();
  const body = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const res = await fetch(IPC_PATH, {
    method: "POST",
    headers: {
      [BRIDGE_HEADER]: "1",
      "X-Zlm-Cmd": cmd,
      "X-Zlm-Args": encodeURIComponent(JSON.stringify(args)),
      "Content-Type": "application/octet-stream",
    },
    body: body as BodyInit,
  });
  if (!res.ok) throw await readError(res);
  const text = await res.text();
  return (text === "" ? null : JSON.parse(text)) as T;
}

const listeners = new Map<string, Set<Handler>>();

function deliver(event: string, payload: unknown, target: string | null): void {
  const set = listeners.get(event);
  if (!set) return; // events are not queued for pages that are not listening
  for (const h of [...set]) {
    try {
      h({ event, payload, target });
    } catch (err) {
      console.error(`[host] listener of ${event} failed`, err);
    }
  }
}

if (typeof window !== "undefined" && window.__ZLM__) window.__ZLM__.dispatch = deliver;

/** The page's event listeners, all events together. */
export function pageListenerCount(): number {
  let n = 0;
  for (const set of listeners.values()) n += set.size;
  return n;
}

/** Listens to a host or page event; resolves with the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: (e: HostEvent<T>) => void): Promise<() => void> {
  if (!hostPresent()) throw new NoHostError();
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  const first = set.size === 0;
  set.add(handler as Handler);
  // The host only needs to know about listeners that change what it does (close requests).
  if (first && event.startsWith("zlm://")) {
    try {
      await invoke("plugin:event|listen", { event });
    } catch (err) {
      // Not registered with the host: a later listen must ask again.
      set.delete(handler as Handler);
      throw err;
    }
  }
  return () => {
    const s = listeners.get(event);
    if (!s) return;
    s.delete(handler as Handler);
    if (s.size === 0 && event.startsWith("zlm://")) void invoke("plugin:event|unlisten", { event }).catch(() => {});
  };
}

/** Emits an event to every window. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}

/** Emits an event to the window with this label only. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target: label, event, payload: payload ?? null });
}

/** For tests: deliver an event as the host would. */
export function __deliverForTest(event: string, payload: unknown, target: string | null = null): void {
  deliver(event, payload, target);
}
