// The host's self-updater: ask for an update, then download and install it with progress. The
// host checks the release's signature before it writes anything.
import { invoke, listen } from "./bridge";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface CheckOptions {
  /** the whole check, in milliseconds */
  timeoutMs?: number;
  headers?: Record<string, string>;
}

export interface Update {
  version: string;
  currentVersion: string;
  date?: string;
  /** the release notes */
  body?: string;
  /** the endpoint's whole answer (with its `min_version`) */
  rawJson: Record<string, unknown>;
  download(onEvent?: (e: DownloadEvent) => void): Promise<void>;
  install(): Promise<void>;
  downloadAndInstall(onEvent?: (e: DownloadEvent) => void): Promise<void>;
}

interface CheckAnswer {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

interface ProgressMessage {
  channel: string;
  event: DownloadEvent["event"];
  data?: { contentLength?: number | null; chunkLength?: number };
}

function toEvent(m: ProgressMessage): DownloadEvent {
  if (m.event === "Started") {
    const n = m.data?.contentLength;
    return { event: "Started", data: typeof n === "number" ? { contentLength: n } : {} };
  }
  if (m.event === "Progress") return { event: "Progress", data: { chunkLength: m.data?.chunkLength ?? 0 } };
  return { event: "Finished" };
}

async function withProgress(
  command: string,
  rid: number,
  download: number,
  onEvent: ((e: DownloadEvent) => void) | undefined,
): Promise<void> {
  // The host numbers its offers (rid) and the offer its downloads: no two share a channel.
  const channel = `u${rid}.${download}-${Math.random().toString(36).slice(2, 8)}`;
  const stop = onEvent
    ? await listen<ProgressMessage>("updater://progress", ({ payload }) => {
        if (payload?.channel === channel) onEvent(toEvent(payload));
      })
    : () => {};
  try {
    await invoke<null>(command, { rid, channel });
  } finally {
    stop();
  }
}

/** The update the endpoint offers, or null when there is none (or it is not newer). Rejects with the host's error text. */
export async function check(options: CheckOptions = {}): Promise<Update | null> {
  const a = await invoke<CheckAnswer | null>("plugin:updater|check", {
    timeoutMs: options.timeoutMs ?? null,
    headers: options.headers ?? {},
  });
  if (!a) return null;
  let downloads = 0;
  return {
    version: a.version,
    currentVersion: a.currentVersion,
    date: a.date ?? undefined,
    body: a.body ?? undefined,
    rawJson: a.rawJson ?? {},
    download: (onEvent) => withProgress("plugin:updater|download", a.rid, ++downloads, onEvent),
    install: async () => {
      await invoke<null>("plugin:updater|install", { rid: a.rid });
    },
    downloadAndInstall: (onEvent) => withProgress("plugin:updater|download_and_install", a.rid, ++downloads, onEvent),
  };
}
