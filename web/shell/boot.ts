// The console's start-up loads: persisted data (with retries), songs, the Bible and the liturgy
// library. Each load catches its own failure; none waits for another.
import { fetchEncrypted } from "../content/encrypted";
import { loadBibleVersion } from "../content/bible";
import { loadLiturgyTree } from "../content/liturgy";
// Registers the store's liturgy loader.
import "../content/liturgyEntry";
import { loadPersistedData, loadSongsDb, settlePersistedLoad } from "../content/persistence";
import { attachInstrumentals, songsFromDb, type InstrumentalsManifest, type SongDb } from "../content/songs";
import { useAppStore } from "../content/store";
import { showSnack } from "../notice/snack";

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

async function builtinSongDb(): Promise<SongDb> {
  return fetchEncrypted<SongDb>("/data-enc/zelmoDB.json.enc");
}

export async function loadSongs(): Promise<void> {
  const db = (async () => {
    try {
      const cached = await loadSongsDb<SongDb>();
      if (cached) return cached;
      return await builtinSongDb();
    } catch {
      // an empty cache followed by a failed built-in fetch gets one more try
      return await builtinSongDb();
    }
  })();
  const builtinManifest = fetchEncrypted<InstrumentalsManifest>("/data-enc/instrumentals.json.enc").catch(
    () => EMPTY_MANIFEST,
  );
  const [songDb, manifest] = await Promise.all([db, builtinManifest]);
  const songs = attachInstrumentals(songsFromDb(songDb), manifest);
  useAppStore.getState().loadSongsData(songs);
}

export async function loadBible(): Promise<void> {
  const books = await loadBibleVersion("ar");
  useAppStore.getState().loadBibleData(books);
}

export async function loadLiturgy(): Promise<void> {
  const tree = await loadLiturgyTree();
  useAppStore.getState().loadLiturgyIndex(tree);
  setTimeout(() => void useAppStore.getState().buildLiturgySearchIndex(), 0);
}

/** Starts every boot load at once. */
export function startConsoleBoot(): void {
  void loadPersistedDataWithRetries();
  loadSongs().catch((e) => console.error("[songs] could not load the song database", e));
  loadBible().catch((e) => console.error("[bible] could not load the Bible", e));
  loadLiturgy().catch((e) => console.error("[liturgy] could not load the liturgy library", e));
}
