// The song database's editions, the one module for them: the published version (one request),
// the rule that tells a newer one, the schedules of checks (at start and hourly, silently; the
// library's mark every ten minutes) and the dialog's check on request. An edition replaces the
// built-in songs in the store at once and is stored on disk under its published version, the
// version every check compares with.
import { loadSongsVersion, saveSongsDb, saveSongsVersion } from "../content/persistence/files";
import { attachInstrumentals, songsFromDb, songsOfDb, type InstrumentalsManifest, type SongDb } from "../content/songs";
import { useAppStore } from "../content/store";
import { requestSongsDbVersion } from "./cloud/dataServer";
import { dataServer, type SongDbVersion } from "./dataServerPort";

/** How often the silent update asks for the published version. */
export const SONGS_DB_CHECK_INTERVAL_MS = 3_600_000;
/** How often the library's mark for newer songs asks again while the library is shown. */
export const SONGS_MARK_CHECK_INTERVAL_MS = 600_000;

/**
 * The published version, for the dialog: null when the server answered without one, a rejection
 * when it could not be asked (network failure, an error answer, a body that is not JSON).
 */
export async function fetchSongsDbVersionOrFail(): Promise<SongDbVersion | null> {
  const base = dataServer().url;
  if (!base) return null;
  return requestSongsDbVersion(base);
}

// The version of the database the boot loaded: a fresh install has saved no version yet, but
// its built-in database may be the published one.
let loadedVersion: unknown = null;
export function setLoadedSongsDbVersion(version: unknown): void {
  loadedVersion = version ?? null;
}
export function loadedSongsDbVersion(): unknown {
  return loadedVersion;
}

/** True when the published version differs from this machine's (the saved one, else the loaded one). */
export function songsDbUpdateAvailable(
  published: { version: unknown } | null,
  saved: unknown,
  loaded: unknown,
): boolean {
  if (!published || published.version === undefined || published.version === null) return false;
  const mine = saved ?? loaded;
  return mine === null || mine === undefined || published.version !== mine;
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
    if (!songsDbUpdateAvailable(published, await loadSongsVersion(), loadedVersion)) return;
    const db = await dataServer().downloadSongsDb();
    if (!usableSongsDb(db)) return;
    await applySongsDb(db, published);
  } catch {
    // a later run tries again
  }
}
