// The console's start-up loads: persisted data (with retries), songs, the Bible and the liturgy
// library. Each load catches its own failure; none waits for another.
import { SONGS_DB_CHECK_INTERVAL_MS, SongsDbEditions } from "../services/songsDb";
import { SongOpenCounter } from "../services/songOpens";
import { fetchEncrypted, prefetchEncrypted } from "../content/encrypted";
import { loadBibleVersion } from "../content/bible";
import { loadLiturgyTree } from "../content/liturgy";
import { registerLiturgyEntryServices } from "../content/liturgyEntry";
import {
  loadPersistedData,
  loadSongsDb,
  registerPersistenceServices,
  settlePersistedLoad,
} from "../content/persistence";
import {
  attachInstrumentals,
  dbVersionOf,
  songsFromDb,
  type InstrumentalsManifest,
  type SongDb,
} from "../content/songs";
import { startSearchWarmup } from "../library/searchWarmup";
import { checkStoreServices, provideStoreServices, useAppStore } from "../content/store";
import { availableMonitors, currentMonitor } from "../host/windows";
import { installAudioSinkSubscriber } from "../media/audioSink";
import { registerSlideCacheServices } from "../media/slideCache";
import { showSnack } from "../notice/snack";
import {
  fetchInstrumentalsManifest,
  getSignedInUser,
  insertSceneSetup,
  provideOnlineServices,
} from "../services/online";
import { provideSceneSaver } from "../output/live/SaveSceneDialog";

export const PERSISTED_LOAD_RETRY_DELAYS = [1000, 3000, 8000];

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Resolves when the persisted data have loaded or after the fourth failure; never rejects. */
export async function loadPersistedDataWithRetries(
  load: () => Promise<unknown> = () => loadPersistedData(),
  delays: readonly number[] = PERSISTED_LOAD_RETRY_DELAYS,
): Promise<void> {
  for (let attempt = 0; attempt <= delays.length; attempt++) {
    try {
      await load();
      return;
    } catch (err) {
      console.error("[persistence] could not load settings", err);
      if (attempt === delays.length) {
        showSnack("تعذّر قراءة الإعدادات المحفوظة — لن تُحفظ التغييرات حتى تعيد فتح البرنامج", "error");
        settlePersistedLoad();
        return;
      }
      await wait(delays[attempt]);
    }
  }
}

const EMPTY_MANIFEST: InstrumentalsManifest = { tracks: [] };

const BUILTIN_SONG_DB_URL = "/data-enc/zelmoDB.json.enc";

/** The song database with its instrumentals; the online manifest is asked for once `booted` settles. */
async function loadSongs(booted: Promise<void>, songsDb: SongsDbEditions): Promise<void> {
  const editions = songsDb.editionsApplied();
  // The built-in database travels while the cached one is looked for; it is deciphered only
  // when there is no usable cache.
  const builtin = prefetchEncrypted<SongDb>(BUILTIN_SONG_DB_URL);
  const db = (async () => {
    try {
      const cached = await loadSongsDb<SongDb>();
      if (cached) return cached;
      return await builtin();
    } catch {
      // an empty cache followed by a failed built-in fetch gets one more try
      return await fetchEncrypted<SongDb>(BUILTIN_SONG_DB_URL);
    }
  })();
  const builtinManifest = fetchEncrypted<InstrumentalsManifest>("/data-enc/instrumentals.json.enc").catch(
    () => EMPTY_MANIFEST,
  );
  // The online manifest waits for the boot: a failed request marks the program offline, which
  // the console must be there to tell.
  const onlineManifest = booted.then(() => fetchInstrumentalsManifest()).catch(() => EMPTY_MANIFEST);
  const [songDb, manifest, online] = await Promise.all([db, builtinManifest, onlineManifest]);
  // a newer edition downloaded while this load ran is already in the store
  if (songsDb.editionsApplied() !== editions) return;
  const songs = attachInstrumentals(attachInstrumentals(songsFromDb(songDb), manifest), online);
  // with no saved version yet (a fresh install), the new-songs mark compares with this one
  songsDb.setLoadedVersion(dbVersionOf(songDb));
  useAppStore.getState().loadSongsData(songs);
}

async function loadBible(): Promise<void> {
  const books = await loadBibleVersion("ar");
  useAppStore.getState().loadBibleData(books);
}

async function loadLiturgy(): Promise<void> {
  const tree = await loadLiturgyTree();
  useAppStore.getState().loadLiturgyIndex(tree);
  setTimeout(() => void useAppStore.getState().buildLiturgySearchIndex(), 0);
}

/**
 * Hands the store and the online services every port they use, the only place that does; throws,
 * naming it, when one of the store's is still missing. The run's song opens go to `songOpens`.
 */
export function registerConsoleServices(songOpens: SongOpenCounter): void {
  provideOnlineServices();
  registerPersistenceServices();
  registerLiturgyEntryServices();
  registerSlideCacheServices();
  provideSceneSaver(insertSceneSetup);
  provideStoreServices({
    availableMonitors,
    currentMonitor,
    loadBibleVersion,
    countSongOpen: (id) => songOpens.count(id),
  });
  checkStoreServices();
}

/** The longest the Bible and the liturgy library wait for the songs at start. */
export const SONGS_FIRST_WAIT_MS = 1500;

/**
 * One run's start-up: the song load (which the page may begin before the console's first render),
 * the audio output, the search warm-up and every boot load. Made by the console's runtime; each
 * step runs once however often it is asked for.
 */
export class ConsoleBoot {
  private songsLoad: Promise<void> | null = null;
  private markBooted: () => void = () => {};
  /** Settles when the console has started: the online manifest waits for it. */
  private readonly booted = new Promise<void>((resolve) => (this.markBooted = resolve));
  private stops: (() => void)[] | null = null;

  /** `songOpens`: the run's counter, which the start wires into the store again; `songsDb`: the
   *  run's song database, whose loaded version the song load sets. */
  constructor(
    private readonly songOpens: SongOpenCounter = new SongOpenCounter(),
    private readonly songsDb: SongsDbEditions = new SongsDbEditions(),
  ) {}

  /**
   * The start's song load, begun once: the page calls it before the console's first render, so
   * the songs' reads and fetch run while that render holds the page; the start takes the same load.
   */
  startSongsLoad(): Promise<void> {
    this.songsLoad ??= loadSongs(this.booted, this.songsDb).catch((e) =>
      console.error("[songs] could not load the song database", e),
    );
    return this.songsLoad;
  }

  /**
   * Wires the services (again: the page has done it before its first render; a test's console
   * has not) and the audio output, then starts every boot load at once. Throws, naming it, when a
   * store service is missing, before any load begins.
   */
  start(): void {
    registerConsoleServices(this.songOpens);
    if (this.stops) return;
    // the search texts are normalised in idle time as each load lands
    this.stops = [installAudioSinkSubscriber(), startSearchWarmup()];
    void loadPersistedDataWithRetries();
    this.markBooted();
    const songs = this.startSongsLoad();
    // The hymn list is the first thing shown: the Bible and the liturgy library, whose deciphering
    // holds the page for a while, start once the songs are in (or after a while without them).
    void Promise.race([songs, wait(SONGS_FIRST_WAIT_MS)]).then(() => {
      loadBible().catch((e) => console.error("[bible] could not load the Bible", e));
      loadLiturgy().catch((e) => console.error("[liturgy] could not load the liturgy library", e));
    });
  }

  /** Stops following the store; loads under way finish into the store. */
  stop(): void {
    for (const stop of this.stops?.splice(0) ?? []) stop();
  }
}

/** The signed-in user and the song-database check (now and hourly); returns the stop. */
export function startOnlineBoot(songsDb: Pick<SongsDbEditions, "update">): () => void {
  getSignedInUser()
    .then((user) => {
      if (user) useAppStore.getState().setAuth(true, user.displayName);
    })
    .catch(() => {});
  void songsDb.update().catch(() => {});
  const timer = setInterval(() => void songsDb.update().catch(() => {}), SONGS_DB_CHECK_INTERVAL_MS);
  return () => clearInterval(timer);
}
