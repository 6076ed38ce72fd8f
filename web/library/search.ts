// Global search over songs, the loaded Bible and the liturgy index: plain substring matching on
// normalised texts, kinds in a fixed order, no scoring. No React here, so it tests in isolation.
import { normalizeArabic, normalizeArabicCached, packSearchText } from "../content/arabic";
import type { BibleBook } from "../content/bible";
import type { LiturgyDocument, LiturgyIndexNode, LiturgySearchEntry } from "../content/liturgy";
import type { Song } from "../content/model";
import { BUILTIN_SONG_TAG } from "../content/songs";

export const GLOBAL_SEARCH_PANEL_LIMIT = 15;
export const GLOBAL_SEARCH_DROPDOWN_LIMIT = 6;
export const GLOBAL_SEARCH_DEBOUNCE_MS = 500;
export const SNIPPET_MAX = 80;

export type GlobalSearchFilter = "all" | "song" | "bible" | "liturgy";

export const GLOBAL_SEARCH_FILTERS: readonly { id: GlobalSearchFilter; label: string }[] = [
  { id: "all", label: "الكل" },
  { id: "song", label: "ترانيم" },
  { id: "bible", label: "كتاب مقدس" },
  { id: "liturgy", label: "ألحان وقداسات" },
];

/** Tag of liturgy songs and of their playlist copies (as the store tags an opened file). */
export const LITURGY_COPY_TAG = "الحان وقداسات";

export type GlobalSearchResult =
  | {
      kind: "song";
      id: string;
      title: string;
      snippet: string;
      hasInstrumental: boolean;
      instrumentalLocalFile: boolean;
      instrumentalDownloadable: boolean;
    }
  | { kind: "bible"; bookId: string; bookName: string; chapter: number; matchVerse: number; snippet: string }
  | { kind: "liturgy"; node: LiturgyIndexNode; snippet: string };

export interface SearchSources {
  songs: readonly Song[];
  bibleBooks: readonly BibleBook[];
  liturgySearchIndex: readonly LiturgySearchEntry[];
}

export interface SearchOptions {
  filter: GlobalSearchFilter;
  musicOnly: boolean;
  limit: number;
}

const cut = (text: string) => text.slice(0, SNIPPET_MAX);
const firstLine = (text: string | undefined) => (text ?? "").split("\n")[0];

const ARABIC_INDIC_DIGITS = /[\u0660-\u0669]/g;
// A final run of digits, apart from the name by spaces and colons (or nothing), then spaces.
const CHAPTER_AT_END = /^([\s\S]*?)[\s:]*(\d+)\s*$/;

/** The name part (trimmed, normalised) and the chapter number of a trimmed query. */
export function splitBibleQuery(text: string): { name: string; chapter: number | null } {
  const ascii = text.replace(ARABIC_INDIC_DIGITS, (d) => String(d.charCodeAt(0) - 0x0660));
  const m = CHAPTER_AT_END.exec(ascii);
  if (!m) return { name: normalizeArabic(text.trim()), chapter: null };
  return { name: normalizeArabic(m[1].trim()), chapter: Number(m[2]) };
}

// ---- indexes -----------------------------------------------------------------------------------
// Each source's normalised texts, once per list identity, also joined into one text so that a
// search is a run of native substring searches; a query cannot hold the separator. The joined
// text is held packed, one byte per character, where all of it can be (packSearchText).

const SEP = "\u0000";

/** The joined texts, packed when every one of them can be. */
function joinPacked(parts: readonly string[], packed: readonly string[] | null): { all: string; packed: boolean } {
  return packed ? { all: packed.join(""), packed: true } : { all: parts.join(""), packed: false };
}

/** The query in the form of the index's text; null when it cannot occur in it. */
function queryFor(idx: { packed: boolean }, q: string): string | null {
  return idx.packed ? packSearchText(q) : q;
}

/** Index of the last start ≤ at. */
function ownerOf(starts: ArrayLike<number>, at: number): number {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= at) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

interface SongIndex {
  songs: Song[];
  titles: string[];
  slides: string[][];
  all: string;
  /** Whether `all` is packed (packSearchText). */
  packed: boolean;
  starts: number[];
}

const songIndexes = new WeakMap<readonly Song[], SongIndex>();

export function songSearchIndex(list: readonly Song[]): SongIndex {
  let idx = songIndexes.get(list);
  if (idx) return idx;
  idx = { songs: [], titles: [], slides: [], all: "", packed: false, starts: [] };
  const parts: string[] = [];
  let packed: string[] | null = [];
  let offset = 0;
  for (const song of list) {
    if (!song.tags.includes(BUILTIN_SONG_TAG)) continue;
    const title = normalizeArabicCached(song.title);
    const slides = song.slides.map((sl) => normalizeArabicCached(sl.content));
    const part = title + SEP + slides.join(SEP) + SEP;
    idx.songs.push(song);
    idx.titles.push(title);
    idx.slides.push(slides);
    idx.starts.push(offset);
    parts.push(part);
    if (packed) {
      const p = packSearchText(part);
      if (p === null) packed = null;
      else packed.push(p);
    }
    offset += part.length;
  }
  Object.assign(idx, joinPacked(parts, packed));
  songIndexes.set(list, idx);
  return idx;
}

interface BibleIndex {
  all: string;
  /** Whether `all` is packed (packSearchText). */
  packed: boolean;
  /** Start of each verse in `all`. */
  starts: ArrayLike<number>;
  /** Book, chapter position and verse position of each verse. */
  book: ArrayLike<number>;
  chapter: ArrayLike<number>;
  verse: ArrayLike<number>;
  /** End in `all` of the chapter each verse belongs to. */
  chapterEnd: ArrayLike<number>;
}

const bibleIndexes = new WeakMap<readonly BibleBook[], BibleIndex>();

/**
 * Builds the Bible's index one verse per step, so the warm-up can spread it over idle slices.
 * The verses are normalised straight into the joined text, not through the memo: the index is
 * the only copy kept of them. Its positions are held in typed arrays (4 bytes an entry, where a
 * plain array of numbers takes 8).
 */
export function* bibleSearchIndexSteps(books: readonly BibleBook[]): Generator<void, BibleIndex> {
  const built = bibleIndexes.get(books);
  if (built) return built;
  const starts: number[] = [];
  const book: number[] = [];
  const chapter: number[] = [];
  const verse: number[] = [];
  const chapterEnd: number[] = [];
  const parts: string[] = [];
  let packed: string[] | null = [];
  let offset = 0;
  for (let bi = 0; bi < books.length; bi++) {
    const chapters = books[bi].chapters;
    for (let ci = 0; ci < chapters.length; ci++) {
      const first = starts.length;
      const verses = chapters[ci].verses;
      for (let vi = 0; vi < verses.length; vi++) {
        const text = normalizeArabic(verses[vi].text) + SEP;
        starts.push(offset);
        book.push(bi);
        chapter.push(ci);
        verse.push(vi);
        parts.push(text);
        if (packed) {
          const p = packSearchText(text);
          if (p === null) packed = null;
          else packed.push(p);
        }
        offset += text.length;
        yield;
      }
      for (let k = first; k < starts.length; k++) chapterEnd.push(offset);
    }
  }
  const idx: BibleIndex = {
    ...joinPacked(parts, packed),
    starts: Uint32Array.from(starts),
    book: Uint32Array.from(book),
    chapter: Uint32Array.from(chapter),
    verse: Uint32Array.from(verse),
    chapterEnd: Uint32Array.from(chapterEnd),
  };
  // a search that needed the index meanwhile built its own: keep that one
  const raced = bibleIndexes.get(books);
  if (raced) return raced;
  bibleIndexes.set(books, idx);
  return idx;
}

export function bibleSearchIndex(books: readonly BibleBook[]): BibleIndex {
  const steps = bibleSearchIndexSteps(books);
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
  }
}

const liturgyIndexes = new WeakMap<readonly LiturgySearchEntry[], string[]>();

export function liturgyTextIndex(entries: readonly LiturgySearchEntry[]): string[] {
  let idx = liturgyIndexes.get(entries);
  if (!idx) {
    idx = entries.map((e) => normalizeArabicCached(e.text));
    liturgyIndexes.set(entries, idx);
  }
  return idx;
}

// ---- stages -------------------------------------------------------------------------------------

function songSnippet(song: Song, titleMatched: boolean, q: string, matchIndex: number): string {
  if (titleMatched) return cut(firstLine(song.slides[0]?.content));
  const content = song.slides[matchIndex]?.content ?? "";
  for (const line of content.split("\n")) if (normalizeArabic(line).includes(q)) return cut(line);
  // the match spans a line break
  return "";
}

function searchSongs(songs: readonly Song[], q: string, musicOnly: boolean, out: GlobalSearchResult[], limit: number) {
  const idx = songSearchIndex(songs);
  const sought = queryFor(idx, q);
  if (sought === null) return;
  let from = 0;
  while (out.length < limit) {
    const at = idx.all.indexOf(sought, from);
    if (at < 0) return;
    const k = ownerOf(idx.starts, at);
    from = k + 1 < idx.starts.length ? idx.starts[k + 1] : idx.all.length;
    const song = idx.songs[k];
    if (musicOnly && !song.instrumental) continue;
    const titleMatched = idx.titles[k].includes(q);
    const matchIndex = titleMatched ? -1 : idx.slides[k].findIndex((t) => t.includes(q));
    out.push({
      kind: "song",
      id: song.id,
      title: song.title,
      snippet: songSnippet(song, titleMatched, q, matchIndex),
      hasInstrumental: !!song.instrumental,
      instrumentalLocalFile: !!song.instrumental?.localFile,
      instrumentalDownloadable: song.instrumental?.downloadable === true,
    });
  }
}

function searchBible(
  books: readonly BibleBook[],
  trimmed: string,
  q: string,
  out: GlobalSearchResult[],
  limit: number,
) {
  const { name, chapter } = splitBibleQuery(trimmed);
  const listed = new Set<string>();
  if (name) {
    for (const book of books) {
      if (out.length >= limit) return;
      if (!normalizeArabicCached(book.name).includes(name) && !normalizeArabicCached(book.id).includes(name)) continue;
      const chapters =
        chapter === null ? book.chapters.slice(0, 3) : book.chapters.filter((c) => c.chapter === chapter).slice(0, 1);
      for (const ch of chapters) {
        if (out.length >= limit) return;
        const first = ch.verses[0];
        out.push({
          kind: "bible",
          bookId: book.id,
          bookName: book.name,
          chapter: ch.chapter,
          matchVerse: first ? first.verse : 1,
          snippet: first ? cut(first.text) : "",
        });
        listed.add(`${book.id}\u0000${ch.chapter}`);
      }
    }
  }
  const idx = bibleSearchIndex(books);
  const sought = queryFor(idx, q);
  if (sought === null) return;
  let from = 0;
  while (out.length < limit) {
    const at = idx.all.indexOf(sought, from);
    if (at < 0) return;
    const v = ownerOf(idx.starts, at);
    // one result per chapter: go on after this chapter
    from = idx.chapterEnd[v];
    const book = books[idx.book[v]];
    const ch = book.chapters[idx.chapter[v]];
    if (listed.has(`${book.id}\u0000${ch.chapter}`)) continue;
    const hit = ch.verses[idx.verse[v]];
    out.push({
      kind: "bible",
      bookId: book.id,
      bookName: book.name,
      chapter: ch.chapter,
      matchVerse: hit.verse,
      snippet: cut(hit.text),
    });
  }
}

function liturgySnippet(entry: LiturgySearchEntry, q: string): string {
  for (const piece of entry.text.split(/\s{2,}|\n/)) {
    if (piece && piece !== entry.node.name && normalizeArabic(piece).includes(q)) return cut(piece);
  }
  return "";
}

function searchLiturgy(index: readonly LiturgySearchEntry[], q: string, out: GlobalSearchResult[], limit: number) {
  const texts = liturgyTextIndex(index);
  for (let i = 0; i < index.length && out.length < limit; i++) {
    if (texts[i].includes(q)) out.push({ kind: "liturgy", node: index[i].node, snippet: liturgySnippet(index[i], q) });
  }
}

/** The results for a settled query: songs, then Bible, then liturgy, up to `limit`. */
export function searchContent(
  sources: SearchSources,
  settledQuery: string,
  options: SearchOptions,
): GlobalSearchResult[] {
  const trimmed = settledQuery.trim();
  const q = normalizeArabic(trimmed);
  const out: GlobalSearchResult[] = [];
  if (!q) return out;
  const { filter, musicOnly, limit } = options;
  if (filter === "all" || filter === "song") searchSongs(sources.songs, q, musicOnly, out, limit);
  if (filter === "all" || filter === "bible") searchBible(sources.bibleBooks, trimmed, q, out, limit);
  if (filter === "all" || filter === "liturgy") searchLiturgy(sources.liturgySearchIndex, q, out, limit);
  return out;
}

// ---- playlist copies -------------------------------------------------------------------------

/** A chapter as a playlist song, or null when the book or chapter is no longer loaded. */
export function bibleChapterCopy(
  books: readonly BibleBook[],
  bookId: string,
  bookName: string,
  chapter: number,
  showReference: boolean,
): Song | null {
  const book = books.find((b) => b.id === bookId);
  const ch = book?.chapters.find((c) => c.chapter === chapter);
  if (!ch) return null;
  const id = `bible-${bookId}-${chapter}`;
  return {
    id,
    title: `${bookName} ${chapter}`,
    // not a hymn: the hymn list, its count and the song search leave it out
    tags: [],
    slides: ch.verses.map((v) => {
      const reference = `${bookName} ${chapter}:${v.verse}`;
      return { id: `${id}-${v.verse}`, reference, content: showReference ? `${v.text}\n${reference}` : v.text };
    }),
  };
}

/** Key of a liturgy copy: the file and the day it was composed for. */
export const liturgyCopyKey = (path: string, dateKey: string) => `${path}@${dateKey}`;

/** A liturgy file composed for a day, as a playlist song; each day's copy has its own id. */
export function liturgyFileCopy(node: LiturgyIndexNode, doc: LiturgyDocument, dateKey: string): Song {
  const id = `liturgy-playlist-${liturgyCopyKey(node.path, dateKey)}`;
  return {
    id,
    title: doc.Title || node.name,
    tags: [LITURGY_COPY_TAG],
    slides: doc.Slides.map((s) => ({ id: `${id}-${s.SlideID}`, content: s.Arabic })),
  };
}

// ---- idle-time normalisation -----------------------------------------------------------------

/** Every text the search normalises through the memo, in the order a search meets them. */
export function* searchTexts(sources: SearchSources): Generator<string> {
  for (const song of sources.songs) {
    if (!song.tags.includes(BUILTIN_SONG_TAG)) continue;
    yield song.title;
    for (const slide of song.slides) yield slide.content;
  }
  // the verses are normalised by the Bible's own index (bibleSearchIndexSteps)
  for (const book of sources.bibleBooks) {
    yield book.name;
    yield book.id;
  }
  for (const entry of sources.liturgySearchIndex) yield entry.text;
}
