// The phone page's lists: the songs and their slides, the Bible's books, chapters and verses,
// the search over both (each its own part), and what the console's pushes change in them.
import { createBibleList } from "./bibleList";
import type { PhoneContext } from "./context";
import type { PhoneControls } from "./controls";
import type { BibleBook, SongSummary } from "./model";
import { createSearch } from "./search";
import { createSongList } from "./songList";

export interface PhoneLists {
  /** The placeholders shown while nothing has arrived yet. */
  showLoading(): void;
  showSongList(): void;
  renderBible(): void;
  applyInitial(m: Record<string, unknown>): void;
  applyDelta(m: Record<string, unknown>): void;
}

export function createLists(ctx: PhoneContext, controls: PhoneControls): PhoneLists {
  const { $, env, save, scrollTo, searching, st } = ctx;
  const { applyCommon } = controls;
  const songs = createSongList(ctx);
  const bible = createBibleList(ctx);
  const search = createSearch(ctx, songs, bible);

  const titleOf = (id: string | null) => st.songs.find((s) => s.id === id)?.title;
  const applyInitial = (m: Record<string, unknown>) => {
    st.ready = true;
    if (Array.isArray(m.songs)) {
      st.songs = m.songs as SongSummary[];
      save("zlm_songs", JSON.stringify(st.songs));
    }
    if (Array.isArray(m.bibleBooks)) {
      st.books = m.bibleBooks as BibleBook[];
      save("zlm_bible", JSON.stringify(st.books));
    }
    applyCommon(m);
    st.aSong = typeof m.activeSongId === "string" && m.activeSongId ? m.activeSongId : null;
    st.aSlide = typeof m.activeSlideIndex === "number" ? m.activeSlideIndex : -1;
    const t = titleOf(st.aSong);
    if (t !== undefined) st.aTitle = t;
    songs.redrawSongs();
    if (st.bv === "books") bible.renderBible();
    if (searching()) search.runSearch();
  };

  /** The chapter on air: its verse marked where it is shown, else the phone switched to it. */
  const followBible = (bookName: string, chapter: number, idx: number) => {
    const bibleVisible = !$("paneBible").hidden;
    if (bibleVisible && st.bv === "verses" && st.selBook?.name === bookName && st.selCh?.chapter === chapter) {
      if (idx >= 0) {
        st.selVerseNum = st.selCh.verses?.[idx]?.verse ?? -1;
        scrollTo(bible.highlightVerses());
      }
      return;
    }
    if (!st.books.length) return;
    const book = st.books.find((b) => b.name === bookName || b.id === bookName);
    const ch = book?.chapters?.find((c) => c.chapter === chapter);
    if (!book || !ch) return;
    st.selBook = book;
    st.selCh = ch;
    st.selVerseNum = idx >= 0 ? (ch.verses?.[idx]?.verse ?? -1) : -1;
    st.curTab = "bible";
    search.clearSearchBox();
    env.clearTimeout(st.searchTimer);
    st.bv = "verses";
    bible.renderBible();
    search.showBrowse();
    scrollTo(bible.highlightVerses());
  };
  const applyDelta = (m: Record<string, unknown>) => {
    applyCommon(m);
    const bookName = m.bibleBook;
    const chapter = m.bibleChapter;
    const idx = typeof m.bibleVerseIdx === "number" ? m.bibleVerseIdx : -1;
    if (
      m.contentMode === "bible" &&
      typeof bookName === "string" &&
      bookName &&
      typeof chapter === "number" &&
      chapter > 0
    )
      followBible(bookName, chapter, idx);
    if ("songId" in m && m.contentMode !== "bible") {
      const id = typeof m.songId === "string" ? m.songId : null;
      const changed = id !== st.aSong;
      st.aSong = id;
      st.aSlide = typeof m.slideIdx === "number" ? m.slideIdx : -1;
      st.aTitle = titleOf(st.aSong) ?? "";
      if (st.sv === "list") songs.highlightSongRows();
      else if (changed) songs.renderSlides();
      else scrollTo(songs.highlightSlides());
    }
  };

  return {
    showLoading: songs.showLoading,
    showSongList: songs.showSongList,
    renderBible: bible.renderBible,
    applyInitial,
    applyDelta,
  };
}
