// The few values the store keeps outside its state: they must not notify subscribers or be
// persisted. One reset for the tests.
import type { BibleBook } from "../../bible";
import { setBuiltinSongs } from "../defaults";

export const moduleValues = {
  /** High-resolution time of the last slide step (the step guard). */
  lastSlideStep: 0,
  englishBooks: null as BibleBook[] | null,
  englishLoad: null as Promise<BibleBook[]> | null,
  /** Counts version choices: only the latest one's load is applied. */
  bibleVersionRequest: 0,
  /** Counts search-index builds: only the latest one writes. */
  searchIndexGeneration: 0,
};

/** Forgets the built-in songs, the slide-step time, the English Bible and the pending loads (tests). */
export function resetStoreModuleValuesForTest(): void {
  setBuiltinSongs([]);
  moduleValues.lastSlideStep = 0;
  moduleValues.englishBooks = null;
  moduleValues.englishLoad = null;
  moduleValues.bibleVersionRequest = 0;
  moduleValues.searchIndexGeneration = 0;
}
