// Normalises the search texts through the memo in idle time after each load, so the first
// search after start costs no more than the next ones.
import { normalizeArabicCached } from "../content/arabic";
import { useAppStore, type AppState } from "../content/store";
import { bibleSearchIndexSteps, liturgyTextIndex, searchTexts, songSearchIndex, type SearchSources } from "./search";

const SLICE_MS = 8;

type IdleDeadline = { timeRemaining(): number };
type IdleScheduler = (run: (deadline: IdleDeadline) => void) => void;

const idle: IdleScheduler = (run) => {
  const w = globalThis as { requestIdleCallback?: (cb: (d: IdleDeadline) => void, o?: { timeout: number }) => void };
  if (typeof w.requestIdleCallback === "function") w.requestIdleCallback(run, { timeout: 1000 });
  else
    setTimeout(() => {
      const end = performance.now() + SLICE_MS;
      run({ timeRemaining: () => end - performance.now() });
    }, 0);
};

const sourcesOf = (s: AppState): SearchSources => ({
  songs: s.songs,
  bibleBooks: s.bibleBooks,
  liturgySearchIndex: s.liturgySearchIndex,
});

/** One page's warm-up: it numbers its walks, so that a newer one replaces a walk still running. */
export class SearchWarmup {
  private generation = 0;

  /** Walks the texts in idle slices; a newer call replaces a walk still running. Resolves when done or replaced. */
  readonly warm = (sources: SearchSources, schedule: IdleScheduler = idle): Promise<void> => {
    const mine = ++this.generation;
    const texts = searchTexts(sources);
    // Once every text is in the memo, the joined indexes of songs and liturgy are quick to make,
    // one per slice; the Bible's is built verse by verse over the slices after them.
    const builds = [() => songSearchIndex(sources.songs), () => liturgyTextIndex(sources.liturgySearchIndex)];
    const bible = bibleSearchIndexSteps(sources.bibleBooks);
    return new Promise((resolve) => {
      const step = (deadline: IdleDeadline) => {
        if (mine !== this.generation) return resolve();
        // at least a few texts per slice, so a busy page still gets through
        let n = 0;
        for (;;) {
          const next = texts.next();
          if (next.done) {
            const build = builds.shift();
            if (build) {
              build();
              break;
            }
            if (bible.next().done) return resolve();
          } else normalizeArabicCached(next.value);
          if (++n % 64 === 0 && deadline.timeRemaining() <= 0) break;
        }
        schedule(step);
      };
      schedule(step);
    });
  };

  /** Warms the memo now and whenever songs, the Bible or the liturgy index change; returns the stop. */
  readonly start = (): (() => void) => {
    let last = sourcesOf(useAppStore.getState());
    void this.warm(last);
    return useAppStore.subscribe((s) => {
      if (
        s.songs === last.songs &&
        s.bibleBooks === last.bibleBooks &&
        s.liturgySearchIndex === last.liturgySearchIndex
      )
        return;
      last = sourcesOf(s);
      void this.warm(last);
    });
  };
}

export const pageSearchWarmup = new SearchWarmup();
export const warmSearchTexts = pageSearchWarmup.warm;
export const startSearchWarmup = pageSearchWarmup.start;
