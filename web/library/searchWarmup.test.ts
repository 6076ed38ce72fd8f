import { describe, expect, it } from "vitest";
import { normalizeMemoSize } from "../content/arabic";
import type { BibleBook } from "../content/bible";
import { bibleSearchIndex, searchContent, type SearchSources } from "./search";
import { SearchWarmup } from "./searchWarmup";
import { hymns, threeBooks, threeLiturgyEntries } from "./library.fixture";

// Every slice runs at once with a small budget, so the walk spreads over many slices.
function slices() {
  const queue: (() => void)[] = [];
  let count = 0;
  const schedule = (run: (d: { timeRemaining(): number }) => void) => {
    count++;
    let left = 3;
    queue.push(() => run({ timeRemaining: () => left-- }));
  };
  const drain = () => {
    while (queue.length) queue.shift()!();
  };
  return { schedule, drain, count: () => count };
}

/** A Bible of n one-verse chapters, each verse its own text (with marks the search folds). */
function bigBible(n: number): BibleBook[] {
  return [
    {
      id: "ps",
      name: "مزامير",
      chapters: Array.from({ length: n }, (_, i) => ({
        chapter: i + 1,
        verses: [{ book: "ps", chapter: i + 1, verse: 1, text: `سَبِّحُوا الرَّبَّ ${i} تسبيحة` }],
      })),
    },
  ];
}

describe("search warm-up", () => {
  it("builds the Bible's index over idle slices without keeping a second copy of the verses", async () => {
    const books = bigBible(3000);
    const src: SearchSources = { songs: hymns(), bibleBooks: books, liturgySearchIndex: threeLiturgyEntries() };
    const before = normalizeMemoSize();
    const { schedule, drain, count } = slices();
    const done = new SearchWarmup().warm(src, schedule);
    drain();
    await done;
    // the memo grew by the songs' and liturgy texts and the book's names, not by 3,000 verses
    expect(normalizeMemoSize() - before).toBeLessThan(200);
    expect(count()).toBeGreaterThan(10);
    const idx = bibleSearchIndex(books);
    expect(idx.starts).toHaveLength(3000);
    // the index built by the warm-up is the one the search uses, and it finds a verse
    const hits = searchContent(src, "سبحوا الرب 2999", { filter: "bible", musicOnly: false, limit: 5 });
    expect(hits.map((h) => (h.kind === "bible" ? `${h.chapter}:${h.matchVerse}` : h.kind))).toEqual(["3000:1"]);
  });

  it("a search during the warm-up builds the index itself, and the warm-up keeps that one", async () => {
    const books = threeBooks();
    const src: SearchSources = { songs: [], bibleBooks: books, liturgySearchIndex: [] };
    const { schedule, drain } = slices();
    const done = new SearchWarmup().warm(src, schedule);
    const early = bibleSearchIndex(books);
    drain();
    await done;
    expect(bibleSearchIndex(books)).toBe(early);
    const hits = searchContent(src, "يوحنا", { filter: "bible", musicOnly: false, limit: 15 });
    expect(hits.length).toBeGreaterThan(0);
  });

  it("a newer walk replaces one still running: the older resolves at its next slice, the newer runs on", async () => {
    const warmup = new SearchWarmup();
    const { schedule, drain } = slices();
    const src: SearchSources = { songs: hymns(), bibleBooks: bigBible(500), liturgySearchIndex: [] };
    const ended: string[] = [];
    const older = warmup.warm(src, schedule).then(() => ended.push("older"));
    const newer = warmup.warm({ ...src, bibleBooks: bigBible(10) }, schedule).then(() => ended.push("newer"));
    drain();
    await Promise.all([older, newer]);
    expect(ended).toEqual(["older", "newer"]);
  });
});
