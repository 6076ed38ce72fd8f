// The Bible: the loaded version, the chapter on view and the chapter made into an ephemeral song
// with its reference settings.
import type { StateCreator } from "zustand";
import type { BibleFields, BibleSlice } from "../types";
import {
  formatBibleReference,
  placeBibleReference,
  splitVerseWords,
  type BibleBook,
  type BibleVerse,
} from "../../bible";
import type { LiveSlide, Slide, Song } from "../../model";
import { bibleSlideId, bibleSongId, isBibleSongId } from "../ids";
import { storeServices } from "../services";
import { pushHistory, type AppFields, type AppState, type GetState } from "../state";
import { moduleValues } from "./moduleValues";
import { liveOf } from "./songs";

export function bibleInitial(): BibleFields {
  return {
    bibleBooks: [],
    bibleLoaded: false,
    bibleVersion: "ar",
    bibleVersionLoading: false,
    bibleViewVerses: null,
    showBibleReference: false,
    bibleRefFormat: "full",
    bibleRefPosition: "after",
    bibleRefLayout: "newline",
    bibleWordChunk: 0,
  };
}

function ensureEnglishBible(get: GetState): void {
  if (moduleValues.englishBooks || moduleValues.englishLoad) return;
  const load = storeServices().loadBibleVersion("en");
  moduleValues.englishLoad = load;
  load.then(
    (books) => {
      moduleValues.englishBooks = books;
      moduleValues.englishLoad = null;
      get().regenerateOpenBible();
    },
    () => {
      // Forget the failed load so that the next chapter tries again.
      if (moduleValues.englishLoad === load) moduleValues.englishLoad = null;
    },
  );
}

/**
 * A zustand slice is one creator: its actions share set and get, and each reference setting
 * regenerates the open chapter through them.
 */
export const createBibleSlice: StateCreator<AppState, [], [], BibleSlice> = (set, get) => ({
  ...bibleInitial(),

  loadBibleData(books) {
    set({ bibleBooks: books, bibleLoaded: true });
  },

  async setBibleVersion(version) {
    // A later choice wins over a load still under way, even a return to the current version.
    const request = ++moduleValues.bibleVersionRequest;
    if (version === get().bibleVersion) {
      if (get().bibleVersionLoading) set({ bibleVersionLoading: false });
      return;
    }
    set({ bibleVersionLoading: true });
    let books: BibleBook[];
    try {
      books = await storeServices().loadBibleVersion(version);
    } catch {
      if (request === moduleValues.bibleVersionRequest) set({ bibleVersionLoading: false });
      return;
    }
    if (request !== moduleValues.bibleVersionRequest) return;
    get().loadBibleData(books);
    set({ bibleVersion: version, bibleVersionLoading: false });
  },

  setBibleView(book, chapter, verses) {
    const s = get();
    // One change: the phones and the other subscribers never see the chapter on view with the
    // song selected before it.
    set({
      contentHistory: pushHistory(s.contentHistory, {
        id: bibleSongId(book, chapter),
        type: "bible",
        label: `${book} ${chapter}`,
        bookName: book,
        chapter,
        verses,
      }),
      bibleViewVerses: { bookName: book, chapter, verses },
      contentColumnMode: "bible",
      ...bibleSongPatch(get, book, chapter, verses, true, true),
    });
  },

  generateBibleSong(book, chapter, verses, leaveUnselected = false, keepColumn = false) {
    const patch = bibleSongPatch(get, book, chapter, verses, leaveUnselected, keepColumn);
    if (patch) set(patch);
  },

  regenerateOpenBible() {
    const s = get();
    const open = s.ephemeralSong;
    if (!open || !isBibleSongId(open.id)) return;
    const entry = s.contentHistory.find((e) => e.type === "bible" && e.id === open.id);
    if (!entry || entry.type !== "bible") return;
    const { selectedSlideIndex, selectedVirtualIndex, contentColumnMode, liveSlide } = s;
    get().generateBibleSong(entry.bookName, entry.chapter, entry.verses, true, true);
    const patch: Partial<AppState> = { selectedSlideIndex, selectedVirtualIndex, contentColumnMode };
    const song = get().ephemeralSong;
    if (liveSlide && song) {
      const match = song.slides.find((x) => x.id === liveSlide.id || `${x.id}-chunk` === liveSlide.id);
      if (match) {
        const live: LiveSlide = { ...liveSlide, content: match.content };
        if (match.reference !== undefined) live.reference = match.reference;
        else delete live.reference;
        if (match.liturgy !== undefined) live.liturgy = match.liturgy;
        else delete live.liturgy;
        patch.liveSlide = live;
      }
    }
    set(patch);
  },

  toggleBibleReference() {
    set({ showBibleReference: !get().showBibleReference });
    get().regenerateOpenBible();
  },
  setBibleRefFormat(format) {
    set({ bibleRefFormat: format });
    get().regenerateOpenBible();
  },
  setBibleRefPosition(position) {
    set({ bibleRefPosition: position });
    get().regenerateOpenBible();
  },
  setBibleRefLayout(layout) {
    set({ bibleRefLayout: layout });
    get().regenerateOpenBible();
  },
  setBibleWordChunk(n) {
    const whole = typeof n === "number" && Number.isFinite(n) && n >= 0 ? Math.trunc(n) : 0;
    set({ bibleWordChunk: whole });
    get().regenerateOpenBible();
    if (isBibleSongId(get().ephemeralSong?.id)) set({ selectedSlideIndex: -1, selectedVirtualIndex: -1 });
  },
});

/** What making the chapter's verses into the selected song changes; null for no verses. */
function bibleSongPatch(
  get: GetState,
  book: string,
  chapter: number,
  verses: BibleVerse[],
  leaveUnselected: boolean,
  keepColumn: boolean,
): Partial<AppFields> | null {
  if (!Array.isArray(verses) || verses.length === 0) return null;
  const s = get();
  const sorted = [...verses].sort((a, b) => a.verse - b.verse);
  const first = sorted[0].verse;
  const last = sorted[sorted.length - 1].verse;
  const range = first === last ? `${first}` : `${first}\u2013${last}`;
  const title = `${book} ${chapter} : ${range}`;

  const bilingual = s.bibleVersion !== "en" && s.bibleWordChunk === 0;
  if (bilingual) ensureEnglishBible(get);
  let englishName: string | null = null;
  let englishVerses: Map<number, string> | null = null;
  if (bilingual && moduleValues.englishBooks) {
    const bookId = s.bibleBooks.find((b) => b.name === book)?.id;
    const enBook = bookId === undefined ? undefined : moduleValues.englishBooks.find((b) => b.id === bookId);
    const enChapter = enBook?.chapters.find((c) => c.chapter === chapter);
    if (enBook && enChapter) {
      englishName = enBook.name;
      englishVerses = new Map(enChapter.verses.map((v) => [v.verse, v.text]));
    }
  }

  const { showBibleReference: withRef, bibleRefFormat: format, bibleRefPosition: position, bibleRefLayout: layout } = s;
  const slides: Slide[] = [];
  for (const verse of sorted) {
    const ref = formatBibleReference(book, chapter, verse.verse, format);
    const chunks = s.bibleWordChunk > 0 ? splitVerseWords(verse.text, s.bibleWordChunk) : [verse.text];
    const english = englishVerses?.get(verse.verse);
    chunks.forEach((chunk, k) => {
      const content = withRef ? placeBibleReference(chunk, ref, position, layout) : chunk;
      const slide: Slide = { id: bibleSlideId(book, chapter, verse.verse, k), content, reference: ref };
      if (english !== undefined && englishName !== null) {
        slide.liturgy = {
          SlideID: verse.verse,
          Arabic: content,
          English: withRef
            ? placeBibleReference(
                english,
                formatBibleReference(englishName, chapter, verse.verse, format),
                position,
                layout,
              )
            : english,
        };
      }
      slides.push(slide);
    });
  }

  const id = bibleSongId(book, chapter);
  const song: Song = { id, title, tags: [], slides };
  const index = leaveUnselected ? -1 : 0;
  const patch: Partial<AppFields> = {
    contentHistory: pushHistory(s.contentHistory, {
      id,
      type: "bible",
      label: `${book} ${chapter}`,
      bookName: book,
      chapter,
      verses: sorted,
    }),
    ephemeralSong: song,
    selectedSongId: id,
    selectedSlideIndex: index,
    selectedVirtualIndex: index,
  };
  if (!keepColumn) patch.contentColumnMode = "song";
  if (!leaveUnselected) {
    const firstSlide = slides[0];
    patch.liveSlide = firstSlide
      ? liveOf(firstSlide.id, firstSlide.content, firstSlide, undefined, firstSlide.liturgy)
      : null;
    patch.liveContentMode = "song";
    patch.liveMediaFileId = null;
  }
  return patch;
}
