// Usage counters: the install id and the report of built-in song opens (counted by songOpens.ts)
// to the data server, at most once a day.
import { fetchWithTimeout } from "../notice/online";
import { dataServer } from "./dataServerPort";
import { SONG_OPENS_KEY } from "./songOpens";

export const INSTALL_ID_KEY = "zelmora:install-id";
export const SONG_OPENS_SEEN_KEY = "zelmora:song-opens-seen";
export const SONG_OPENS_SENT_KEY = "zelmora:song-opens-sent";
export const REPORT_EVERY_MS = 86_400_000;
export const FIRST_REPORT_DELAY_MS = 60_000;
export const REPORT_CHECK_INTERVAL_MS = 3_600_000;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function read<T>(key: string, fallback: T, valid: (v: unknown) => v is T): T {
  try {
    const raw = storage()?.getItem(key);
    if (raw == null) return fallback;
    const v: unknown = JSON.parse(raw);
    return valid(v) ? v : fallback;
  } catch {
    return fallback;
  }
}

function write(key: string, value: unknown): void {
  try {
    storage()?.setItem(key, JSON.stringify(value));
  } catch {
    // a full or missing storage loses the value
  }
}

const isCounts = (v: unknown): v is Record<string, number> => typeof v === "object" && v !== null && !Array.isArray(v);
const isIdList = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string");
const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isText = (v: unknown): v is string => typeof v === "string" && v !== "";

function newUuid(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const b = new Uint8Array(16);
  crypto.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, "0")).join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export function installId(): string {
  const stored = read(INSTALL_ID_KEY, "", isText);
  if (stored) return stored;
  const id = newUuid();
  write(INSTALL_ID_KEY, id);
  return id;
}

const browserOffline = () => typeof navigator !== "undefined" && navigator.onLine === false;

/**
 * The report of song opens for one run: sent a minute after the start and checked hourly (or at
 * a test run's pace), and when the network comes back; one request at a time.
 */
export class SongOpenReporter {
  private inFlight = false;
  private stopTimers: (() => void) | null = null;

  /** `checkEveryMs` (a test run's service setting; 0 otherwise) replaces the first delay and the
   *  hourly check: a check every so often from the start. */
  constructor(private readonly checkEveryMs = 0) {}

  async send(now: () => number = Date.now): Promise<void> {
    if (this.inFlight || browserOffline()) return;
    const base = dataServer().url;
    if (!base) return;
    const counts = read(SONG_OPENS_KEY, {}, isCounts);
    const ids = Object.keys(counts).filter((id) => isNumber(counts[id]) && counts[id] > 0);
    if (ids.length === 0) return;
    if (now() - read(SONG_OPENS_SENT_KEY, 0, isNumber) < REPORT_EVERY_MS) return;
    const seen = new Set(read(SONG_OPENS_SEEN_KEY, [], isIdList));
    const opens: Record<string, number> = {};
    for (const id of ids) opens[id] = counts[id];
    const firstTime = ids.filter((id) => !seen.has(id));
    this.inFlight = true;
    try {
      // the default time-out: a hung request must not stop the reports for the rest of the run
      const res = await fetchWithTimeout(`${base}/track.php`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ installId: installId(), opens, firstTime }),
      });
      if (res.status === 429) {
        write(SONG_OPENS_SENT_KEY, now());
        return;
      }
      if (!res.ok) return;
      // opens counted while the request ran stay
      const latest = read(SONG_OPENS_KEY, {}, isCounts);
      for (const [id, sent] of Object.entries(opens)) {
        const left = (isNumber(latest[id]) ? latest[id] : 0) - sent;
        if (left > 0) latest[id] = left;
        else delete latest[id];
      }
      write(SONG_OPENS_KEY, latest);
      for (const id of firstTime) seen.add(id);
      write(SONG_OPENS_SEEN_KEY, [...seen]);
      write(SONG_OPENS_SENT_KEY, now());
    } catch {
      // a network failure changes nothing; the next trigger tries again
    } finally {
      this.inFlight = false;
    }
  }

  start(): void {
    if (this.stopTimers) return;
    const run = () => void this.send();
    const first = this.checkEveryMs ? undefined : setTimeout(run, FIRST_REPORT_DELAY_MS);
    const hourly = setInterval(run, this.checkEveryMs || REPORT_CHECK_INTERVAL_MS);
    if (typeof window !== "undefined") window.addEventListener("online", run);
    this.stopTimers = () => {
      clearTimeout(first);
      clearInterval(hourly);
      if (typeof window !== "undefined") window.removeEventListener("online", run);
    };
  }

  stop(): void {
    this.stopTimers?.();
    this.stopTimers = null;
  }
}
