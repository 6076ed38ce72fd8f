// Small fixtures shared by the store's tests.
import { SongOpenCounter } from "../../services/songOpens";
import { availableMonitors, currentMonitor } from "../../host/windows";
import { clearSlideCache } from "../../media/slideCache";
import { loadBibleVersion, type BibleBook, type BibleVerse } from "../bible";
import { loadLiturgyFile } from "../liturgyEntry";
import type { Song } from "../model";
import { useAppStore } from "./index";
import { provideStoreServices, setStoreClock } from "./services";
import { resetStoreModuleValuesForTest } from "./slices/moduleValues";
import { initialFields } from "./slices";

export function freshStore() {
  resetStoreModuleValuesForTest();
  const songOpens = new SongOpenCounter();
  setStoreClock();
  // The I/O services the boot registers, as the store's tests need them.
  provideStoreServices({
    availableMonitors,
    currentMonitor,
    clearSlideCache,
    loadLiturgyFile,
    loadBibleVersion,
    countSongOpen: (id) => songOpens.count(id),
  });
  useAppStore.setState(initialFields());
  return useAppStore;
}

/** A song whose slides hold the given texts (lines separated by "\n"). */
export function song(id: string, texts: string[], extra: Partial<Song> = {}): Song {
  return {
    id,
    title: `title ${id}`,
    tags: ["ترانيم"],
    slides: texts.map((content, i) => ({ id: `${id}-v${i}-0`, content, slideType: "verse" as const })),
    ...extra,
  };
}

export function verses(
  book: string,
  chapter: number,
  numbers: number[],
  text = (n: number) => `verse ${n}`,
): BibleVerse[] {
  return numbers.map((verse) => ({ book, chapter, verse, text: text(verse) }));
}

export function bibleBook(id: string, name: string, chapter: number, vs: BibleVerse[]): BibleBook {
  return { id, name, chapters: [{ chapter, verses: vs }] };
}

/** A clock the tests move by hand. */
export function manualClock(start = 1_000) {
  let t = start;
  setStoreClock({ hr: () => t, now: () => t });
  return { advance: (ms: number) => (t += ms), set: (ms: number) => (t = ms) };
}
