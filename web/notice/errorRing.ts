// The last errors a page met, kept in local storage so that a problem report can carry them.
// Every page (console and outputs) shares the one key, so each write merges with what the
// others stored since.

export interface RecentError {
  at: string;
  message: string;
  where: string;
}

export const RECENT_ERRORS_KEY = "zlm_recent_errors";
export const RECENT_ERRORS_LIMIT = 8;
export const ERROR_MESSAGE_LIMIT = 200;
export const WHERE_LIMIT = 120;

/** The first `max` code points (never half of a surrogate pair). */
export function cutCodePoints(text: string, max: number): string {
  let units = 0;
  let count = 0;
  for (const ch of text) {
    if (count === max) return text.slice(0, units);
    units += ch.length;
    count++;
  }
  return text;
}

/** The longest prefix of whole code points that is at most `maxUnits` UTF-16 units long. */
export function cutToUnits(text: string, maxUnits: number): string {
  if (text.length <= maxUnits) return text;
  let units = 0;
  for (const ch of text) {
    if (units + ch.length > maxUnits) break;
    units += ch.length;
  }
  return text.slice(0, units);
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function isEntry(x: unknown): x is RecentError {
  if (!x || typeof x !== "object") return false;
  const e = x as Record<string, unknown>;
  return typeof e.at === "string" && typeof e.message === "string" && typeof e.where === "string";
}

function readStored(): RecentError[] {
  try {
    const raw = storage()?.getItem(RECENT_ERRORS_KEY);
    if (!raw) return [];
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
  } catch {
    return [];
  }
}

/** Newest first by time, each identical entry once, at most the ring's size. */
export function mergeRecentErrors(...lists: RecentError[][]): RecentError[] {
  const seen = new Set<string>();
  const all: RecentError[] = [];
  for (const list of lists) {
    for (const e of list) {
      const key = `${e.at}\u0000${e.message}\u0000${e.where}`;
      if (seen.has(key)) continue;
      seen.add(key);
      all.push(e);
    }
  }
  all.sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : 0));
  return all.slice(0, RECENT_ERRORS_LIMIT);
}

// A stack frame as WebKit (and Gecko) write it: "name@url:line:col", the name possibly empty.
const AT_SIGN_FRAME = /@\S+:\d+:\d+$/;

/** The first stack line of our own code, without the origin and query part. */
export function whereFromStack(stack?: string | null): string {
  if (!stack) return "";
  const line = stack
    .split("\n")
    .map((l) => l.trim())
    .find((l) => (l.startsWith("at ") || AT_SIGN_FRAME.test(l)) && !l.includes("node_modules"));
  if (!line) return "";
  const place = line.replace(/https?:\/\/[^/\s)]*\/?/, "").replace(/\?[^:)]*/, "");
  return cutCodePoints(place, WHERE_LIMIT);
}

function asError(value: unknown): Error {
  if (value instanceof Error) return value;
  let text: string;
  try {
    text = String(value);
  } catch {
    text = "unknown error";
  }
  return new Error(text);
}

/**
 * One page's copy of the ring: read from storage when made, merged with what other pages stored
 * before each write. The page makes one (`pageErrors`); a test makes a fresh one for a fresh page.
 */
export class RecentErrors {
  private ring: RecentError[] = readStored();
  private hooksInstalled = false;

  /** Reads the stored ring again (making the object does it once). */
  readonly load = (): RecentError[] => {
    this.ring = readStored();
    return this.ring;
  };

  readonly get = (): RecentError[] => this.ring;

  readonly record = (value: unknown, where?: string, now: Date = new Date()): void => {
    const err = asError(value);
    const entry: RecentError = {
      at: now.toISOString(),
      message: cutCodePoints(String(err.message ?? ""), ERROR_MESSAGE_LIMIT),
      where: where ?? whereFromStack(err.stack),
    };
    const current = mergeRecentErrors(this.ring, readStored());
    if (current[0]?.message === entry.message) {
      this.ring = current;
      return;
    }
    this.ring = mergeRecentErrors([entry], current);
    try {
      storage()?.setItem(RECENT_ERRORS_KEY, JSON.stringify(this.ring));
    } catch {
      // the entry stays in this page's copy
    }
  };

  readonly installGlobalHooks = (): void => {
    if (this.hooksInstalled || typeof window === "undefined") return;
    this.hooksInstalled = true;
    window.addEventListener("error", (e: ErrorEvent) => this.record(e.error ?? e.message));
    window.addEventListener("unhandledrejection", (e: PromiseRejectionEvent) => this.record(e.reason));
  };
}

export const pageErrors = new RecentErrors();
export const loadRecentErrors = pageErrors.load;
export const getRecentErrors = pageErrors.get;
export const recordRecentError = pageErrors.record;
export const installGlobalErrorHooks = pageErrors.installGlobalHooks;
