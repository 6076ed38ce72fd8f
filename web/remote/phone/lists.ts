// The phone page's lists: the songs and their slides, the Bible's books, chapters and verses,
// the search over both, and what the console's pushes change in them.
import { firstLine, markedText, normAr, NOTE_SVG, PAGE, TEXT, unifiedSearch, WS_OPEN } from "./model";
import type { BibleBook, SongSummary } from "./model";
import type { PhoneContext } from "./context";
import type { PhoneControls } from "./controls";

export interface PhoneLists {
  /** The placeholders shown while nothing has arrived yet. */
  showLoading(): void;
  showSongList(): void;
  renderBible(): void;
  applyInitial(m: Record<string, unknown>): void;
  applyDelta(m: Record<string, unknown>): void;
}

export function createLists(ctx: PhoneContext, controls: PhoneControls): PhoneLists {
  const { $, doc, el, empty, env, save, scrollTo, searching, send, spinner, st } = ctx;
  const { applyCommon } = controls;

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

  const showLoading = () => {
    if (!st.ready) $("songsBody").replaceChildren(spinner(TEXT.connecting));
    if (!st.books.length) $("bibleBody").replaceChildren(spinner(TEXT.loadingBible));
  };

  const songsCrumb = () => {
    const nav = $("songsCrumb");
    if (st.sv !== "slides") {
      nav.replaceChildren();
      return;
    }
    const root = el("button", "", TEXT.songs) as HTMLButtonElement;
    root.type = "button";
    root.onclick = backToList;
    nav.replaceChildren(root, el("span", "", "›"), el("span", "", st.aTitle));
  };
  const renderSongList = () => {
    $("songsBack").hidden = true;
    songsCrumb();
    const body = $("songsBody");
    if (!st.ready) {
      body.replaceChildren();
      if (!st.sock || st.sock.readyState !== WS_OPEN) showLoading();
      return;
    }
    if (!st.songs.length) {
      body.replaceChildren(empty(TEXT.noResults));
      return;
    }
    const list = el("div", "list");
    const shown = st.songs.slice(0, st.songPage * PAGE);
    for (const song of shown) {
      const row = el("button", "row song") as HTMLButtonElement;
      row.type = "button";
      row.dataset.id = song.id;
      if (song.id === st.aSong) row.classList.add("hl");
      const tile = el("span", "tile");
      tile.innerHTML = NOTE_SVG; // our own constant markup
      const txt = el("span", "txt");
      txt.append(el("div", "title", song.title));
      const sub = firstLine(song);
      if (sub) txt.append(el("div", "sub", sub));
      row.append(tile, txt);
      row.onclick = () => openSong(song);
      list.append(row);
    }
    const parts: HTMLElement[] = [list];
    const remaining = st.songs.length - shown.length;
    if (remaining > 0) {
      const more = el("button", "more", `عرض المزيد (${remaining} متبقي)`) as HTMLButtonElement;
      more.type = "button";
      more.onclick = () => {
        st.songPage += 1;
        renderSongList();
      };
      parts.push(more);
    }
    body.replaceChildren(...parts);
  };
  const highlightSongRows = () => {
    $("songsBody")
      .querySelectorAll<HTMLElement>(".row.song")
      .forEach((r) => r.classList.toggle("hl", r.dataset.id === st.aSong));
  };
  const renderSlides = () => {
    $("songsBack").hidden = false;
    songsCrumb();
    const body = $("songsBody");
    const song = st.songs.find((s) => s.id === st.aSong);
    if (!song || !song.slides?.length) {
      body.replaceChildren(empty(TEXT.noSlides));
      return;
    }
    const list = el("div", "list");
    song.slides.forEach((slide, i) => {
      const row = el("button", "row slide") as HTMLButtonElement;
      row.type = "button";
      row.dataset.idx = String(i);
      if (i === st.aSlide) row.classList.add("hl");
      row.append(el("div", "num", String(i + 1)), el("div", "body", slide.content ?? ""));
      row.onclick = () => {
        st.aSlide = i;
        highlightSlides();
        scrollTo(row);
        send({ cmd: "select-slide", songId: song.id, originalIndex: i, content: slide.content ?? "" });
      };
      list.append(row);
    });
    body.replaceChildren(list);
  };
  const highlightSlides = () => {
    let hit: HTMLElement | null = null;
    $("songsBody")
      .querySelectorAll<HTMLElement>(".row.slide")
      .forEach((r) => {
        const on = Number(r.dataset.idx) === st.aSlide;
        r.classList.toggle("hl", on);
        if (on) hit = r;
      });
    return hit;
  };
  const showSongList = () => {
    st.sv = "list";
    st.songPage = 1;
    renderSongList();
  };
  const backToList = () => showSongList();
  const openSong = (song: SongSummary) => {
    st.aSong = song.id;
    st.aTitle = song.title;
    st.aSlide = -1;
    st.sv = "slides";
    renderSlides();
    send({ cmd: "select-song", songId: song.id });
  };
  const redrawSongs = () => (st.sv === "list" ? showSongList() : renderSlides());

  const bibleCrumb = () => {
    const nav = $("bibleCrumb");
    if (st.bv === "books" || !st.selBook) {
      nav.replaceChildren();
      return;
    }
    const root = el("button", "", TEXT.bible) as HTMLButtonElement;
    root.type = "button";
    root.onclick = () => {
      st.bv = "books";
      renderBible();
    };
    const parts: Node[] = [root, el("span", "", "›")];
    if (st.bv === "verses" && st.selCh) {
      const bk = el("button", "", st.selBook.name) as HTMLButtonElement;
      bk.type = "button";
      bk.onclick = () => {
        st.bv = "chapters";
        renderBible();
      };
      parts.push(bk, el("span", "", "›"), el("span", "", `${TEXT.chapter} ${st.selCh.chapter}`));
    } else {
      parts.push(el("span", "", st.selBook.name));
    }
    nav.replaceChildren(...parts);
  };
  const renderBible = () => {
    if (st.bv !== "books" && !st.selBook) st.bv = "books";
    if (st.bv === "verses" && !st.selCh) st.bv = "chapters";
    $("bibleBack").hidden = st.bv === "books";
    bibleCrumb();
    const body = $("bibleBody");
    if (st.bv === "books") {
      if (!st.books.length) {
        body.replaceChildren(st.ready ? empty(TEXT.noData) : spinner(TEXT.loadingBible));
        return;
      }
      const list = el("div", "list");
      for (const book of st.books) {
        const row = el("button", "row book") as HTMLButtonElement;
        row.type = "button";
        row.append(el("span", "title", book.name));
        row.onclick = () => {
          st.selBook = book;
          st.bv = "chapters";
          renderBible();
        };
        list.append(row);
      }
      body.replaceChildren(list);
    } else if (st.bv === "chapters" && st.selBook) {
      const grid = el("div", "grid");
      const book = st.selBook;
      for (const ch of book.chapters ?? []) {
        const cell = el("button", "cell", String(ch.chapter)) as HTMLButtonElement;
        cell.type = "button";
        cell.onclick = () => {
          st.selCh = ch;
          st.selVerseNum = -1;
          st.bv = "verses";
          renderBible();
          send({ cmd: "bible-chapter", bookName: book.name, chapter: ch.chapter });
        };
        grid.append(cell);
      }
      body.replaceChildren(grid);
    } else if (st.selBook && st.selCh) {
      const list = el("div", "list");
      const book = st.selBook;
      const ch = st.selCh;
      for (const v of ch.verses ?? []) {
        const row = el("button", "row verse") as HTMLButtonElement;
        row.type = "button";
        row.dataset.verse = String(v.verse);
        if (v.verse === st.selVerseNum) row.classList.add("hl");
        const line = el("div", "body");
        line.append(el("span", "vnum", String(v.verse)), doc.createTextNode(v.text ?? ""));
        row.append(line);
        row.onclick = () => {
          st.selVerseNum = v.verse;
          highlightVerses();
          send({ cmd: "bible-verse", bookName: book.name, chapter: ch.chapter, verse: v.verse, text: v.text ?? "" });
        };
        list.append(row);
      }
      body.replaceChildren(list);
    }
  };
  const highlightVerses = () => {
    let hit: HTMLElement | null = null;
    $("bibleBody")
      .querySelectorAll<HTMLElement>(".row.verse")
      .forEach((r) => {
        const on = Number(r.dataset.verse) === st.selVerseNum;
        r.classList.toggle("hl", on);
        if (on) hit = r;
      });
    return hit;
  };
  const bibleBack = () => {
    if (st.bv === "verses") st.bv = "chapters";
    else if (st.bv === "chapters") st.bv = "books";
    renderBible();
  };

  const clearSearchBox = () => {
    ($("q") as HTMLInputElement).value = "";
    $("qclear").hidden = true;
  };
  const runSearch = () => {
    const q = normAr(($("q") as HTMLInputElement).value.trim());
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
    if (!results.length) {
      body.replaceChildren(empty(TEXT.noResults));
      return;
    }
    const list = el("div", "list");
    for (const r of results) {
      const row = el("button", "row result") as HTMLButtonElement;
      row.type = "button";
      const txt = el("span", "txt");
      const title = el("div", "title");
      const sub = el("div", "sub");
      if (r.kind === "song") {
        const tile = el("span", "tile");
        tile.innerHTML = NOTE_SVG;
        title.append(markedText(doc, r.title, q));
        if (r.sub) sub.append(markedText(doc, r.sub, q));
        txt.append(title);
        if (r.sub) txt.append(sub);
        row.append(tile, txt);
        row.onclick = () => openSong(r.song);
      } else {
        title.textContent = r.label;
        sub.append(markedText(doc, r.text, q));
        txt.append(title, sub);
        row.append(txt);
        row.onclick = () => {
          st.selBook = r.book;
          st.selCh = r.chapter;
          st.selVerseNum = r.verse.verse;
          st.bv = "verses";
          renderBible();
          send({ cmd: "bible-chapter", bookName: r.book.name, chapter: r.chapter.chapter });
          send({
            cmd: "bible-verse",
            bookName: r.book.name,
            chapter: r.chapter.chapter,
            verse: r.verse.verse,
            text: r.verse.text ?? "",
          });
        };
      }
      list.append(row);
    }
    body.replaceChildren(list);
  };
  const onSearchInput = () => {
    env.clearTimeout(st.searchTimer);
    const raw = ($("q") as HTMLInputElement).value;
    $("qclear").hidden = raw.length === 0;
    if (raw.trim()) st.searchFilter = "all";
    markTabs();
    st.searchTimer = env.setTimeout(runSearch, raw.length <= 2 ? 0 : 200);
  };
  const onTab = (tab: "all" | "songs" | "bible") => {
    if (searching()) {
      st.searchFilter = tab;
      runSearch();
      return;
    }
    if (tab === "all") return;
    st.curTab = tab;
    if (tab === "songs") showSongList();
    else renderBible();
    showBrowse();
  };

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
    redrawSongs();
    if (st.bv === "books") renderBible();
    if (searching()) runSearch();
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
    ) {
      const bibleVisible = !$("paneBible").hidden;
      if (bibleVisible && st.bv === "verses" && st.selBook?.name === bookName && st.selCh?.chapter === chapter) {
        if (idx >= 0) {
          st.selVerseNum = st.selCh.verses?.[idx]?.verse ?? -1;
          scrollTo(highlightVerses());
        }
      } else if (st.books.length) {
        const book = st.books.find((b) => b.name === bookName || b.id === bookName);
        const ch = book?.chapters?.find((c) => c.chapter === chapter);
        if (book && ch) {
          st.selBook = book;
          st.selCh = ch;
          st.selVerseNum = idx >= 0 ? (ch.verses?.[idx]?.verse ?? -1) : -1;
          st.curTab = "bible";
          clearSearchBox();
          env.clearTimeout(st.searchTimer);
          st.bv = "verses";
          renderBible();
          showBrowse();
          scrollTo(highlightVerses());
        }
      }
    }
    if ("songId" in m && m.contentMode !== "bible") {
      const id = typeof m.songId === "string" ? m.songId : null;
      const changed = id !== st.aSong;
      st.aSong = id;
      st.aSlide = typeof m.slideIdx === "number" ? m.slideIdx : -1;
      st.aTitle = titleOf(st.aSong) ?? "";
      if (st.sv === "list") highlightSongRows();
      else if (changed) renderSlides();
      else scrollTo(highlightSlides());
    }
  };

  $("q").addEventListener("input", onSearchInput);
  $("qclear").onclick = () => {
    env.clearTimeout(st.searchTimer);
    clearSearchBox();
    $("q").focus();
    markTabs();
    runSearch();
  };
  $("tabAll").onclick = () => onTab("all");
  $("tabSongs").onclick = () => onTab("songs");
  $("tabBible").onclick = () => onTab("bible");
  $("songsBack").onclick = backToList;
  $("bibleBack").onclick = bibleBack;
  return { showLoading, showSongList, renderBible, applyInitial, applyDelta };
}
