// The phone page's search box and its three tabs: browsing, the tabs pick the pane; searching,
// they filter the results over songs and the Bible.
import type { BibleList } from "./bibleList";
import type { PhoneContext } from "./context";
import { markedText, normAr, TEXT, unifiedSearch, type SearchResult } from "./model";
import { button, list, noteTile } from "./rows";
import type { SongList } from "./songList";

export interface PhoneSearch {
  /** The pane of the current tab, the tabs marked. */
  showBrowse(): void;
  /** The results of the box's text, or the browsed pane for an empty box. */
  runSearch(): void;
  clearSearchBox(): void;
}

export function createSearch(ctx: PhoneContext, songs: SongList, bible: BibleList): PhoneSearch {
  const { $, doc, el, empty, env, searching, send, spinner, st } = ctx;
  const box = () => $<HTMLInputElement>("q");

  const showPane = (which: "results" | "songs" | "bible") => {
    $("paneResults").hidden = which !== "results";
    $("paneSongs").hidden = which !== "songs";
    $("paneBible").hidden = which !== "bible";
  };
  const markTabs = () => {
    const s = searching();
    $("tabAll").hidden = !s;
    const active = s ? st.searchFilter : st.curTab;
    $("tabAll").classList.toggle("active", active === "all");
    $("tabSongs").classList.toggle("active", active === "songs");
    $("tabBible").classList.toggle("active", active === "bible");
  };
  const showBrowse = () => {
    showPane(st.curTab);
    markTabs();
  };

  const openVerse = (r: Extract<SearchResult, { kind: "verse" }>) => {
    st.selBook = r.book;
    st.selCh = r.chapter;
    st.selVerseNum = r.verse.verse;
    st.bv = "verses";
    bible.renderBible();
    send({ cmd: "bible-chapter", bookName: r.book.name, chapter: r.chapter.chapter });
    send({
      cmd: "bible-verse",
      bookName: r.book.name,
      chapter: r.chapter.chapter,
      verse: r.verse.verse,
      text: r.verse.text ?? "",
    });
  };
  const resultRow = (r: SearchResult, q: string) => {
    const row = button(el, "row result", undefined, () => (r.kind === "song" ? songs.openSong(r.song) : openVerse(r)));
    const txt = el("span", "txt");
    const title = el("div", "title");
    const sub = el("div", "sub");
    if (r.kind === "song") {
      title.append(markedText(doc, r.title, q));
      if (r.sub) sub.append(markedText(doc, r.sub, q));
      txt.append(title);
      if (r.sub) txt.append(sub);
      row.append(noteTile(el), txt);
    } else {
      title.textContent = r.label;
      sub.append(markedText(doc, r.text, q));
      txt.append(title, sub);
      row.append(txt);
    }
    return row;
  };
  const runSearch = () => {
    const q = normAr(box().value.trim());
    if (!q) {
      showBrowse();
      return;
    }
    showPane("results");
    markTabs();
    const body = $("resultsBody");
    if (!st.ready) {
      body.replaceChildren(spinner(TEXT.connecting));
      return;
    }
    const results = unifiedSearch(st.songs, st.books, q, st.searchFilter);
    body.replaceChildren(
      results.length
        ? list(
            el,
            results.map((r) => resultRow(r, q)),
          )
        : empty(TEXT.noResults),
    );
  };

  const clearSearchBox = () => {
    box().value = "";
    $("qclear").hidden = true;
  };
  const onTab = (tab: "all" | "songs" | "bible") => {
    if (searching()) {
      st.searchFilter = tab;
      runSearch();
      return;
    }
    if (tab === "all") return;
    st.curTab = tab;
    if (tab === "songs") songs.showSongList();
    else bible.renderBible();
    showBrowse();
  };

  box().addEventListener("input", () => {
    env.clearTimeout(st.searchTimer);
    const raw = box().value;
    $("qclear").hidden = raw.length === 0;
    if (raw.trim()) st.searchFilter = "all";
    markTabs();
    st.searchTimer = env.setTimeout(runSearch, raw.length <= 2 ? 0 : 200);
  });
  $("qclear").onclick = () => {
    env.clearTimeout(st.searchTimer);
    clearSearchBox();
    box().focus();
    markTabs();
    runSearch();
  };
  $("tabAll").onclick = () => onTab("all");
  $("tabSongs").onclick = () => onTab("songs");
  $("tabBible").onclick = () => onTab("bible");
  return { showBrowse, runSearch, clearSearchBox };
}
