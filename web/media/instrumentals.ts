// The offline cache of instrumental tracks: one enciphered file per song under the application
// data folder and an index of them, written whole through a temporary file. Off without the host.
import { useSyncExternalStore } from "react";
import { Listeners, withMember } from "../ui/listeners";
import { getInstrumentalAudioUrl } from "../services/cloud/dataServer";
import { hostPresent } from "../host/bridge";
import { decryptDataAsync, encryptDataAsync } from "../content/encrypted";
import { writeAtomic } from "../content/persistence/files";
import { useAppStore } from "../content/store";
import { isOnline, requireOnline } from "../notice/online";
import { showSnack } from "../notice/snack";

export const INSTRUMENTALS_DIR = "zelmora/instrumentals";
export const INSTRUMENTALS_INDEX_PATH = "zelmora/instrumentals-cache.json";
/** A download that receives no byte for this long is given up. */
export const DOWNLOAD_STALL_MS = 20_000;
const BASE = { baseDir: "appData" } as const;

export const TEXTS = {
  offlineAction: "تحميل الموسيقى",
  unavailable: "تعذّر تحميل الموسيقى الآن — تحقق من الاتصال ثم حاول مرة أخرى",
  failed: "تعذّر تحميل الموسيقى — حاول مرة أخرى",
  cut: "انقطع الاتصال أثناء التحميل",
} as const;

export interface InstrumentalCacheEntry {
  songId: string;
  file: string;
  bytes: number;
  sha256: string;
  durationSec?: number;
  cachedAt: string;
}
export type InstrumentalsCacheIndex = Record<string, InstrumentalCacheEntry>;

type HostFs = typeof import("../host/fs");
// A cache of the host's file module, loaded when a track is first wanted.
let fsLoad: Promise<HostFs | null> | null = null;
function loadFs(): Promise<HostFs | null> {
  if (!fsLoad) fsLoad = hostPresent() ? import("../host/fs").catch(() => null) : Promise.resolve(null);
  return fsLoad;
}

export const trackFileOf = (songId: string) => `${INSTRUMENTALS_DIR}/${songId}.enc`;

/**
 * The path when it names a track file directly inside the cache folder, else null: an index entry
 * or a song id of a damaged file must never lead a read, write or removal to another file.
 */
export function cachePathOf(path: unknown): string | null {
  if (typeof path !== "string" || !path.startsWith(`${INSTRUMENTALS_DIR}/`)) return null;
  const name = path.slice(INSTRUMENTALS_DIR.length + 1);
  return /^[^/\\\0]+\.enc$/.test(name) ? path : null;
}

// ---- the index -----------------------------------------------------------------------------

export async function readInstrumentalsIndex(): Promise<InstrumentalsCacheIndex> {
  const fs = await loadFs();
  if (!fs) return {};
  try {
    const parsed: unknown = JSON.parse(await fs.readTextFile(INSTRUMENTALS_INDEX_PATH, BASE));
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as InstrumentalsCacheIndex) : {};
  } catch {
    return {};
  }
}

async function writeInstrumentalsIndex(index: InstrumentalsCacheIndex): Promise<void> {
  const fs = await loadFs();
  if (!fs) return;
  await fs.mkdir(INSTRUMENTALS_DIR, { ...BASE, recursive: true }).catch(() => undefined);
  await writeAtomic(INSTRUMENTALS_INDEX_PATH, JSON.stringify(index));
}

// ---- bytes, digest --------------------------------------------------------------------------

export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  const step = 32_768;
  for (let i = 0; i < bytes.length; i += step) parts.push(String.fromCharCode(...bytes.subarray(i, i + step)));
  return btoa(parts.join(""));
}

async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

// ---- the page's offline tracks: cached ids, running downloads, index changes in turn ----------

/** The offline cache as one page holds it: which songs have a track kept, the downloads running
 *  and the index changes, made one after another. The page makes one (`offlineTracks`); a test
 *  makes a fresh one. */
export class OfflineTracks {
  private readonly listeners = new Listeners();
  private cachedSongIds: ReadonlySet<string> = new Set();
  private downloadProgress: ReadonlyMap<string, number> = new Map();
  private cachedIdsLoad: Promise<void> | null = null;
  private indexChain: Promise<unknown> = Promise.resolve();

  private notify(): void {
    this.listeners.notify();
  }
  readonly subscribe = (l: () => void): (() => void) => this.listeners.add(l);

  private setCached(id: string, on: boolean): void {
    const next = withMember(this.cachedSongIds, id, on);
    if (next === this.cachedSongIds) return;
    this.cachedSongIds = next;
    this.notify();
  }
  private setProgress(id: string, pct: number | null): void {
    const next = new Map(this.downloadProgress);
    if (pct === null) next.delete(id);
    else next.set(id, pct);
    this.downloadProgress = next;
    this.notify();
  }

  /** Reads the index once and fills the cached ids from it. */
  loadCachedSongIds(): Promise<void> {
    this.cachedIdsLoad ??= readInstrumentalsIndex().then((index) => {
      this.cachedSongIds = new Set([...this.cachedSongIds, ...Object.keys(index)]);
      this.notify();
    });
    return this.cachedIdsLoad;
  }
  readonly cachedIds = (): ReadonlySet<string> => this.cachedSongIds;
  readonly progress = (): ReadonlyMap<string, number> => this.downloadProgress;

  /** Runs index changes one after another, each on a fresh read; a failed one stops no other. */
  updateInstrumentalsIndex(change: (index: InstrumentalsCacheIndex) => void): Promise<void> {
    const run = this.indexChain.then(async () => {
      const index = await readInstrumentalsIndex();
      change(index);
      await writeInstrumentalsIndex(index);
    });
    this.indexChain = run.catch(() => undefined);
    return run.catch(() => undefined);
  }

  /** Fetches a track and caches it; the entry, or null when anything went wrong. */
  async fetchAndCacheInstrumental(
    songId: string,
    url: string,
    durationSec: number | undefined,
    onProgress?: (pct: number) => void,
    headers: Record<string, string> = {},
  ): Promise<InstrumentalCacheEntry | null> {
    const abort = new AbortController();
    let stall: ReturnType<typeof setTimeout> | undefined;
    const armStall = () => {
      if (stall) clearTimeout(stall);
      stall = setTimeout(() => abort.abort(), DOWNLOAD_STALL_MS);
    };
    try {
      const fs = await loadFs();
      const file = cachePathOf(trackFileOf(songId));
      if (!fs || !file) return null;
      armStall();
      const res = await fetch(url, { signal: abort.signal, headers });
      if (!res.ok) {
        console.warn(`[instrumental] download answered ${res.status}`);
        return null;
      }
      const announced = Number(res.headers.get("content-length") ?? 0) || 0;
      const chunks: Uint8Array[] = [];
      let received = 0;
      if (res.body) {
        const reader = res.body.getReader();
        for (;;) {
          armStall();
          const { done, value } = await reader.read();
          if (done) break;
          chunks.push(value);
          received += value.length;
          if (announced > 0) onProgress?.((received / announced) * 100);
        }
      } else {
        const whole = new Uint8Array(await res.arrayBuffer());
        chunks.push(whole);
        received = whole.length;
      }
      clearTimeout(stall);
      if (announced > 0 && received < announced) {
        console.warn(`[instrumental] download cut off after ${received} of ${announced} bytes`);
        return null;
      }
      const bytes = new Uint8Array(received);
      let at = 0;
      for (const c of chunks) {
        bytes.set(c, at);
        at += c.length;
      }
      const base64 = bytesToBase64(bytes);
      const sha256 = await sha256Hex(base64);
      const enciphered = await encryptDataAsync(base64);
      await fs.mkdir(INSTRUMENTALS_DIR, { ...BASE, recursive: true }).catch(() => undefined);
      await fs.writeTextFile(file, enciphered, BASE);
      const entry: InstrumentalCacheEntry = {
        songId,
        file,
        bytes: received,
        sha256,
        ...(durationSec !== undefined ? { durationSec } : {}),
        cachedAt: new Date().toISOString(),
      };
      await this.updateInstrumentalsIndex((index) => {
        index[songId] = entry;
      });
      onProgress?.(100);
      return entry;
    } catch (e) {
      // A data server that does not answer the page's origin with Access-Control-Allow-Origin
      // shows up here as a bare network error: the page's console has the reason.
      console.warn("[instrumental] download failed:", String(e));
      return null;
    } finally {
      if (stall) clearTimeout(stall);
    }
  }

  /** Removes the track file and its entry; every failure is ignored. */
  async removeCachedInstrumental(songId: string): Promise<void> {
    try {
      const fs = await loadFs();
      const index = await readInstrumentalsIndex();
      const file = cachePathOf(index[songId]?.file);
      if (fs && file) await fs.remove(file, BASE).catch(() => undefined);
      else if (index[songId]) console.warn("[instrumental] an index entry names a file outside the cache; left alone");
      await this.updateInstrumentalsIndex((i) => {
        delete i[songId];
      });
    } catch {
      // nothing more to do
    }
  }

  /**
   * The cached track as an object address ("audio/mpeg"), or null. A track that is missing, cannot
   * be deciphered or fails its digest is removed with its entry and its offline mark, so the player
   * fetches it anew instead of keeping a mark that no longer holds.
   */
  async loadCachedInstrumental(songId: string): Promise<string | null> {
    const fs = await loadFs();
    if (!fs) return null;
    const entry = (await readInstrumentalsIndex())[songId];
    if (!entry) return null;
    const drop = async () => {
      await this.removeCachedInstrumental(songId);
      this.setCached(songId, false);
      return null;
    };
    try {
      let text: string;
      try {
        const file = cachePathOf(entry.file || trackFileOf(songId));
        if (!file) return drop();
        text = await decryptDataAsync(await fs.readTextFile(file, BASE));
      } catch {
        return drop();
      }
      if (!text) return drop();
      if (entry.sha256 && (await sha256Hex(text)) !== entry.sha256) return drop();
      const binary = atob(text);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      return URL.createObjectURL(new Blob([bytes], { type: "audio/mpeg" }));
    } catch {
      return null;
    }
  }

  /** Downloads the song's track into the cache; true when it is cached afterwards. */
  async downloadInstrumental(songId: string, silent = false): Promise<boolean> {
    const song = useAppStore.getState().songs.find((s) => s.id === songId);
    const track = song?.instrumental;
    if (!track || this.downloadProgress.has(songId)) return false;
    if (!isOnline()) {
      if (!silent) requireOnline(TEXTS.offlineAction);
      return false;
    }
    let url = track.remoteUrl;
    let headers: Record<string, string> = {};
    if (track.storagePath) {
      const answer = await getInstrumentalAudioUrl(track.storagePath).catch(() => ({ error: "unavailable" as const }));
      if ("error" in answer) {
        if (answer.error === "auth-required") useAppStore.getState().requestSignIn("download");
        else showSnack(TEXTS.unavailable, "error");
        return false;
      }
      url = answer.url;
      headers = answer.headers;
    }
    if (!url) return false;
    this.setProgress(songId, 0);
    let entry: InstrumentalCacheEntry | null = null;
    try {
      entry = await this.fetchAndCacheInstrumental(
        songId,
        url,
        track.durationSec,
        (pct) => this.setProgress(songId, pct),
        headers,
      );
    } finally {
      this.setProgress(songId, null);
    }
    if (entry) {
      this.setCached(songId, true);
      return true;
    }
    if (!silent) showSnack(isOnline() ? TEXTS.failed : TEXTS.cut, "error");
    return false;
  }
}

/** The page's offline tracks. */
export const offlineTracks = new OfflineTracks();

export function useCachedSongIds(tracks: OfflineTracks = offlineTracks): ReadonlySet<string> {
  void tracks.loadCachedSongIds();
  return useSyncExternalStore(tracks.subscribe, tracks.cachedIds);
}
export function useDownloadProgress(tracks: OfflineTracks = offlineTracks): ReadonlyMap<string, number> {
  return useSyncExternalStore(tracks.subscribe, tracks.progress);
}

const STREAM_TYPE = "audio/mpeg";

/** Whether this engine can play MP3 fed piece by piece, so a streamed track sounds before it is all in. */
function canFeedMp3(): boolean {
  return typeof MediaSource !== "undefined" && MediaSource.isTypeSupported(STREAM_TYPE);
}

/** Resolves once the buffer has taken its last piece (or failed on it). */
function settled(buffer: SourceBuffer): Promise<void> {
  return new Promise((resolve) => buffer.addEventListener("updateend", () => resolve(), { once: true }));
}

/**
 * Feeds the body into a media source as it arrives. When the buffer is full, what was played
 * more than a few seconds ago is dropped, else the next piece waits for playback to move on.
 * Stops quietly once the element lets go of the source (another track, the player closed).
 */
async function feed(source: MediaSource, body: ReadableStream<Uint8Array<ArrayBuffer>>): Promise<void> {
  if (source.readyState !== "open") {
    await new Promise((resolve) => source.addEventListener("sourceopen", resolve, { once: true }));
  }
  const buffer = source.addSourceBuffer(STREAM_TYPE);
  const reader = body.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      for (;;) {
        if (source.readyState !== "open") return;
        try {
          buffer.appendBuffer(value);
          await settled(buffer);
          break;
        } catch (e) {
          if (!(e instanceof DOMException && e.name === "QuotaExceededError")) throw e;
          await roomIn(source, buffer);
        }
      }
    }
    if (source.readyState === "open") source.endOfStream();
  } catch (e) {
    console.warn("[instrumental] stream cut:", String(e));
    if (source.readyState === "open") source.endOfStream("network");
  } finally {
    reader.cancel().catch(() => undefined);
  }
}

/** Makes room in a full buffer: drops what was played, or waits for playback to move on. */
async function roomIn(source: MediaSource, buffer: SourceBuffer): Promise<void> {
  const media = [...document.querySelectorAll("audio")].find((a) => a.src && a.src === streamedUrls.get(source));
  const played = (media?.currentTime ?? 0) - 5;
  if (buffer.buffered.length > 0 && played > buffer.buffered.start(0) + 1) {
    buffer.remove(buffer.buffered.start(0), played);
    await settled(buffer);
    return;
  }
  await new Promise((resolve) => setTimeout(resolve, 1000));
}

const streamedUrls = new WeakMap<MediaSource, string>();

/**
 * A track that is not kept offline, fetched with its headers (an audio element cannot send any)
 * and handed over as an object address; null when it could not be fetched. Where the engine can,
 * the address is a media source fed as the body arrives, so the track plays before it is all in;
 * elsewhere it is the whole file.
 */
export async function streamInstrumental(audio: {
  url: string;
  headers: Record<string, string>;
}): Promise<string | null> {
  try {
    const res = await fetch(audio.url, { headers: audio.headers });
    if (!res.ok) {
      console.warn(`[instrumental] stream answered ${res.status}`);
      return null;
    }
    if (res.body && canFeedMp3()) {
      const source = new MediaSource();
      const url = URL.createObjectURL(source);
      streamedUrls.set(source, url);
      void feed(source, res.body);
      return url;
    }
    return URL.createObjectURL(new Blob([await res.arrayBuffer()], { type: STREAM_TYPE }));
  } catch (e) {
    console.warn("[instrumental] stream failed:", String(e));
    return null;
  }
}
