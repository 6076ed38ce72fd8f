// Newer editions of the song database: checked at start and hourly (silently) and on request
// (the dialog). An edition replaces the built-in songs in the store at once and is stored on disk
// under its published version, the version both checks compare with.
import { loadSongsVersion, saveSongsDb, saveSongsVersion } from "../content/persistence/files";
import { attachInstrumentals, songsFromDb, songsOfDb, type InstrumentalsManifest, type SongDb } from "../content/songs";
import { useAppStore } from "../content/store";
import { fetchWithTimeout } from "../notice/online";
import { dataServer, type SongDbVersion } from "./dataServerPort";

/**
 * The published version, for the dialog: null when the server answered without one, a rejection
 * when it could not be asked (network failure, an error answer, a body that is not JSON).
 */
export async function fetchSongsDbVersionOrFail(): Promise<SongDbVersion | null> {
  const base = dataServer().url;
  if (!base) return null;
  const res = await fetchWithTimeout(`${base}/data/songs/version.json?t=${Date.now()}`, { cache: "no-store" });
  if (!res.ok) throw new Error(`version request answered ${res.status}`);
  const body: unknown = await res.json();
  const version = typeof body === "object" && body !== null ? (body as { version?: unknown }).version : undefined;
  if (typeof version !== "string" || version === "") return null;
  const updatedAt = (body as { updatedAt?: unknown }).updatedAt;
  return { version, updatedAt: typeof updatedAt === "string" ? updatedAt : "" };
}

/** A database worth applying: one that holds songs. */
export function usableSongsDb(db: unknown): db is SongDb {
  return typeof db === "object" && db !== null && songsOfDb(db as SongDb).length > 0;
}

let editionsApplied = 0;

/** How many downloaded editions this page has put in the store: a start-up load that began
 *  before one was applied must not put the older songs back over it. */
export function songsDbEditionsApplied(): number {
  return editionsApplied;
}

/** Puts the edition in the store, then on disk under the published version. */
export async function applySongsDb(db: SongDb, published: SongDbVersion): Promise<void> {
  let manifest: InstrumentalsManifest = { tracks: [] };
  try {
    manifest = await dataServer().fetchInstrumentalsManifest();
  } catch {
    // the songs then carry no online instrumental information until the next start
  }
  useAppStore.getState().loadSongsData(attachInstrumentals(songsFromDb(db), manifest));
  editionsApplied++;
  await saveSongsDb(db);
  await saveSongsVersion(published.version);
}

export async function updateSongsDb(): Promise<void> {
  try {
    const published = await dataServer().fetchSongsDbVersion();
    if (!published) return;
    if ((await loadSongsVersion()) === published.version) return;
    const db = await dataServer().downloadSongsDb();
    if (!usableSongsDb(db)) return;
    await applySongsDb(db, published);
  } catch {
    // a later run tries again
  }
}
