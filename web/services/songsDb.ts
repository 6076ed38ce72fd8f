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

/**
 * One run's song database: the version the boot loaded (a fresh install has saved no version yet,
 * but its built-in database may be the published one) and the editions applied since. Made by the
 * console's runtime; the boot, the hourly check and the library's dialog share it.
 */
export class SongsDbEditions {
  private loaded: unknown = null;
  private applied = 0;

  setLoadedVersion(version: unknown): void {
    this.loaded = version ?? null;
  }

  loadedVersion(): unknown {
    return this.loaded;
  }

  /** How many downloaded editions this run has put in the store: a start-up load that began
   *  before one was applied must not put the older songs back over it. */
  editionsApplied(): number {
    return this.applied;
  }

  /** Puts the edition in the store, then on disk under the published version. */
  async apply(db: SongDb, published: SongDbVersion): Promise<void> {
    let manifest: InstrumentalsManifest = { tracks: [] };
    try {
      manifest = await dataServer().fetchInstrumentalsManifest();
    } catch {
      // the songs then carry no online instrumental information until the next start
    }
    useAppStore.getState().loadSongsData(attachInstrumentals(songsFromDb(db), manifest));
    this.applied++;
    await saveSongsDb(db);
    await saveSongsVersion(published.version);
  }

  /** The silent check: downloads and applies a newer published edition; never rejects. */
  async update(): Promise<void> {
    try {
      const published = await dataServer().fetchSongsDbVersion();
      if (!published) return;
      if (!songsDbUpdateAvailable(published, await loadSongsVersion(), this.loaded)) return;
      const db = await dataServer().downloadSongsDb();
      if (!usableSongsDb(db)) return;
      await this.apply(db, published);
    } catch {
      // a later run tries again
    }
  }
}
