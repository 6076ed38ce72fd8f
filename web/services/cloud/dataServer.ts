// The maker's data server: song-database version and download, the instrumentals manifest and
// the address of an instrumental's audio.
import { decryptToText } from "../../content/encrypted";
import {
  SONG_DB_MAX_DOWNLOAD_BYTES,
  SONG_DB_MAX_TEXT_BYTES,
  type InstrumentalTrack,
  type InstrumentalsManifest,
} from "../../content/songs";
import { fetchWithTimeout } from "../../notice/online";
import { DATA_SERVER_URL, isSupabaseConfigured } from "./config";
import { loadCloudModule } from "./load";
import { storedSessionUser } from "./session";
import type { SongDbVersion } from "../dataServerPort";

const SONGS = "/data/songs";

/**
 * The song database's published version at a data server: null when it answered without one, a
 * rejection when it could not be asked (network failure, an error answer, a body that is not JSON).
 * The one request for it: the silent check and the dialog's both come here.
 */
export async function requestSongsDbVersion(base: string): Promise<SongDbVersion | null> {
  const res = await fetchWithTimeout(`${base}${SONGS}/version.json?t=${Date.now()}`, { cache: "no-store" }, 20000);
  if (!res.ok) throw new Error(`version request answered ${res.status}`);
  const j = (await res.json()) as { version?: unknown; updatedAt?: unknown } | null;
  if (!j || typeof j.version !== "string" || j.version === "") return null;
  return { version: j.version, updatedAt: typeof j.updatedAt === "string" ? j.updatedAt : "" };
}

/** The published version, null when there is none or it could not be asked. */
export async function fetchSongsDbVersion(): Promise<SongDbVersion | null> {
  if (!DATA_SERVER_URL) return null;
  return requestSongsDbVersion(DATA_SERVER_URL).catch(() => null);
}

/** The body as text, or null once it passes `limit` bytes (the rest is not read). */
async function boundedText(res: Response, limit: number): Promise<string | null> {
  if (Number(res.headers.get("content-length") ?? 0) > limit) {
    await res.body?.cancel().catch(() => undefined);
    return null;
  }
  if (!res.body) return "";
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  const parts: string[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > limit) {
      await reader.cancel().catch(() => undefined);
      return null;
    }
    parts.push(decoder.decode(value, { stream: true }));
  }
  parts.push(decoder.decode());
  return parts.join("");
}

/** The published database; null when it cannot be had or is larger than a song database can be. */
export async function downloadSongsDb(): Promise<unknown | null> {
  if (!DATA_SERVER_URL) return null;
  try {
    const res = await fetchWithTimeout(`${DATA_SERVER_URL}${SONGS}/db.enc.json`, {}, 90000);
    if (!res.ok) return null;
    const body = await boundedText(res, SONG_DB_MAX_DOWNLOAD_BYTES);
    if (body === null) return null;
    const j = JSON.parse(body) as { enc?: unknown } | null;
    if (!j || typeof j.enc !== "string") return null;
    return JSON.parse(await decryptToText(j.enc, SONG_DB_MAX_TEXT_BYTES));
  } catch {
    return null;
  }
}

const SONG_ID = /^[A-Za-z0-9_-]+$/;

export async function fetchInstrumentalsManifest(): Promise<InstrumentalsManifest> {
  if (!DATA_SERVER_URL) return { tracks: [] };
  const res = await fetchWithTimeout(
    `${DATA_SERVER_URL}/data/instrumentals/manifest.json`,
    { cache: "no-cache" },
    20000,
  );
  if (!res.ok) return { tracks: [] };
  const j = (await res.json()) as { distributors?: Record<string, unknown>; tracks?: unknown } | null;
  const tracks = (Array.isArray(j?.tracks) ? j.tracks : []) as Record<string, unknown>[];
  return {
    distributors: j?.distributors,
    tracks: tracks
      .filter((t) => t && typeof t.songId === "string" && SONG_ID.test(t.songId))
      .map((t): InstrumentalTrack => ({
        songId: t.songId as string,
        storagePath: `${t.songId as string}.mp3`,
        durationSec: t.durationSec as number | undefined,
        downloadable: t.downloadable as boolean | undefined,
        distributor: t.distributor as string | undefined,
      })),
  };
}

/** A track's address and the headers its request needs. */
export interface InstrumentalAudio {
  url: string;
  headers: Record<string, string>;
}

export async function getInstrumentalAudioUrl(
  storagePath: string,
): Promise<InstrumentalAudio | { error: "unavailable" | "auth-required" }> {
  if (!isSupabaseConfigured) return { error: "unavailable" };
  let token: string | undefined;
  try {
    const { supabase } = await loadCloudModule();
    token = (await supabase!.auth.getSession()).data.session?.access_token;
  } catch {
    token = undefined;
  }
  if (!token) return { error: storedSessionUser() !== null ? "unavailable" : "auth-required" };
  const file = storagePath.slice(storagePath.lastIndexOf("/") + 1);
  // The session's token goes in a header: an address ends up in logs, caches and the audio element.
  return {
    url: `${DATA_SERVER_URL}/audio.php?f=${encodeURIComponent(file)}`,
    headers: { Authorization: `Bearer ${token}` },
  };
}
