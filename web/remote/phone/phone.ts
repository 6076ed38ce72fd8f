// The phone remote: PIN gate, check-then-connect loop, cached lists, search and controls.
// Everything that comes from the state is inserted as text nodes, never as markup.

export interface SongSummary {
  id: string;
  title: string;
  artist?: string | null;
  slides: { id: string; content: string }[];
}
export interface BibleVerse {
  verse: number;
  text: string;
}
export interface BibleChapter {
  chapter: number;
  verses: BibleVerse[];
}
export interface BibleBook {
  id: string;
  name: string;
  chapters: BibleChapter[];
}

export interface PhoneSocket {
  readyState: number;
  send(text: string): void;
  close(): void;
  onopen: ((ev: unknown) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
}

export interface PhoneEnv {
  doc: Document;
  location: { search: string; pathname: string; host: string };
  history: { replaceState(data: unknown, unused: string, url?: string): void };
  fetch: (url: string, init?: RequestInit) => Promise<{ status: number }>;
  WebSocket: new (url: string) => PhoneSocket;
  storage: Pick<Storage, "getItem" | "setItem" | "removeItem"> | null;
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (id: unknown) => void;
}

const PAGE = 15;
const MAX_RESULTS = 25;
const RETRY_MS = 2000;
const WS_OPEN = 1;

export const TEXT = {
  live: "بث",
  stop: "إيقاف",
  connected: "متصل",
  disconnected: "غير متصل",
  connecting: "جاري الاتصال بالتطبيق...",
  loadingBible: "جاري تحميل الكتاب المقدس...",
  noResults: "لا توجد نتائج",
  noSlides: "لا توجد شرائح",
  noData: "لا توجد بيانات",
  songs: "الترانيم",
  bible: "الكتاب المقدس",
  chapter: "إصحاح",
  wrongPin: "رمز غير صحيح — ربما تغيّر في التطبيق",
  lockedOut: "محاولات كثيرة — انتظر دقيقة",
  pinFormat: "الرمز 4 أرقام",
};

export function normAr(text: string): string {
  return text
    .replace(/[\u064B-\u0652]/g, "")
    .replace(/\u0649/g, "\u064A")
    .replace(/\u0629/g, "\u0647")
    .replace(/[\u0623\u0625\u0622]/g, "\u0627")
    .replace(/\r\n|\r|\n/g, " ")
    .toLowerCase();
}

function firstLine(song: SongSummary): string {
  const c = song.slides?.[0]?.content ?? "";
  return (c.split(/\r?\n/)[0] ?? "").trim();
}

export type SearchFilter = "all" | "songs" | "bible";
export type SearchResult =
  | { kind: "song"; song: SongSummary; title: string; sub: string }
  | { kind: "verse"; book: BibleBook; chapter: BibleChapter; verse: BibleVerse; label: string; text: string };

// q is already normalised. Songs first (title, then lyric lines), then one verse per chapter.
export function unifiedSearch(
  songs: SongSummary[],
  books: BibleBook[],
  q: string,
  filter: SearchFilter,
): SearchResult[] {
  const out: SearchResult[] = [];
  if (!q) return out;
  if (filter !== "bible") {
    for (const song of songs) {
      if (out.length >= MAX_RESULTS) break;
      if (normAr(song.title ?? "").includes(q)) {
        out.push({ kind: "song", song, title: song.title, sub: firstLine(song) });
        continue;
      }
      let hit: string | null = null;
      for (const slide of song.slides ?? []) {
        for (const line of (slide.content ?? "").split(/\r?\n/)) {
          if (line.trim() && line.toLowerCase().includes(q)) {
            hit = line.trim();
            break;
          }
        }
        if (hit !== null) break;
      }
      if (hit !== null) out.push({ kind: "song", song, title: song.title, sub: hit });
    }
  }
  if (filter !== "songs") {
    outer: for (const book of books) {
      for (const chapter of book.chapters ?? []) {
        if (out.length >= MAX_RESULTS) break outer;
        const verse = (chapter.verses ?? []).find((v) => normAr(v.text ?? "").includes(q));
        if (verse) {
          out.push({
            kind: "verse",
            book,
            chapter,
            verse,
            label: `${book.name} ${chapter.chapter}:${verse.verse}`,
            text: verse.text,
          });
        }
      }
    }
  }
  return out;
}

// Text with every literal occurrence of q (in its lower-cased form) wrapped in <mark>.
export function markedText(doc: Document, text: string, q: string): DocumentFragment {
  const frag = doc.createDocumentFragment();
  const lower = text.toLowerCase();
  if (!q || lower.length !== text.length) {
    frag.append(doc.createTextNode(text));
    return frag;
  }
  let i = 0;
  for (;;) {
    const at = lower.indexOf(q, i);
    if (at < 0) break;
    if (at > i) frag.append(doc.createTextNode(text.slice(i, at)));
    const m = doc.createElement("mark");
    m.textContent = text.slice(at, at + q.length);
    frag.append(m);
    i = at + q.length;
  }
  if (i < text.length) frag.append(doc.createTextNode(text.slice(i)));
  return frag;
}

const NOTE_SVG =
  '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M9 18V5l12-2v13"/><circle cx="6" cy="18" r="3"/><circle cx="18" cy="16" r="3"/></svg>';

export interface PhoneApp {
  // For tests: a read-only look at the page state.
  state(): {
    pin: string;
    ready: boolean;
    aSong: string | null;
    aSlide: number;
    isLive: boolean;
    fontAutoOn: boolean;
    sv: string;
    bv: string;
    songPage: number;
    selVerseNum: number;
    curTab: string;
    searchFilter: string;
  };
}

export function startPhone(env: PhoneEnv): PhoneApp {
  const { doc } = env;
  const $ = <T extends HTMLElement = HTMLElement>(id: string) => doc.getElementById(id) as T;

  const load = <T>(key: string): T | null => {
    try {
      const raw = env.storage?.getItem(key);
      return raw == null ? null : (JSON.parse(raw) as T);
    } catch {
      return null;
    }
  };
  const save = (key: string, text: string) => {
    try {
      env.storage?.setItem(key, text);
    } catch {
      /* works without a cache */
    }
  };
  const drop = (key: string) => {
    try {
      env.storage?.removeItem(key);
    } catch {
      /* ignore */
    }
  };

  let songs: SongSummary[] = [];
  let books: BibleBook[] = [];
  let ready = false;
  let sv: "list" | "slides" = "list";
  let bv: "books" | "chapters" | "verses" = "books";
  let aSong: string | null = null;
  let aTitle = "";
  let aSlide = -1;
  let selBook: BibleBook | null = null;
  let selCh: BibleChapter | null = null;
  let selVerseNum = -1;
  let isLive = false;
  let fontAutoOn = true;
  let curTab: "songs" | "bible" = "songs";
  let searchFilter: SearchFilter = "all";
  let songPage = 1;
  let pin = "";
  let sock: PhoneSocket | null = null;
  let retryTimer: unknown = null;
  let searchTimer: unknown = null;
  let connectSeq = 0;

  const cachedSongs = load<SongSummary[]>("zlm_songs");
  if (Array.isArray(cachedSongs)) {
    songs = cachedSongs;
    ready = true;
  }
  const cachedBible = load<BibleBook[]>("zlm_bible");
  if (Array.isArray(cachedBible)) books = cachedBible;

  // ---- small DOM helpers
  const el = (tag: string, cls?: string, text?: string) => {
    const e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };
  const spinner = (text: string) => el("div", "spin", text);
  const empty = (text: string) => el("div", "empty", text);
  const scrollTo = (e: Element | null | undefined) => {
    (e as HTMLElement | null)?.scrollIntoView?.({ block: "center", behavior: "smooth" });
  };
  const send = (msg: Record<string, unknown>) => {
    if (sock && sock.readyState === WS_OPEN) sock.send(JSON.stringify(msg));
  };
  const searching = () => ($("q") as HTMLInputElement).value.trim() !== "";

  // ---- panes and tabs
  const showPane = (which: "results" | "songs" | "bible") => {
    $("paneResults").hidden = which !== "results";
    $("paneSongs").hidden = which !== "songs";
    $("paneBible").hidden = which !== "bible";
  };
  const markTabs = () => {
    const s = searching();
    $("tabAll").hidden = !s;
    const active = s ? searchFilter : curTab;
    $("tabAll").classList.toggle("active", active === "all");
    $("tabSongs").classList.toggle("active", active === "songs");
    $("tabBible").classList.toggle("active", active === "bible");
  };
  const showBrowse = () => {
    showPane(curTab);
    markTabs();
  };

  // ---- connection indicator and placeholders
  const showLoading = () => {
    if (!ready) $("songsBody").replaceChildren(spinner(TEXT.connecting));
    if (!books.length) $("bibleBody").replaceChildren(spinner(TEXT.loadingBible));
  };
  const setConn = (on: boolean) => {
    $("connDot").classList.toggle("on", on);
    $("connDot").classList.toggle("off", !on);
    $("connLabel").textContent = on ? TEXT.connected : TEXT.disconnected;
    if (!on && !ready) showLoading();
  };

  // ---- controls
  const setLive = (b: boolean) => {
    isLive = b;
    $("live").classList.toggle("on", b);
    $("liveLabel").textContent = b ? TEXT.stop : TEXT.live;
    doc.body.classList.toggle("is-live", b);
  };
  const setFontAuto = (b: boolean) => {
    fontAutoOn = b;
    $("fontAuto").classList.toggle("on", b);
  };
  const markMode = (mode: string) => {
    doc.querySelectorAll<HTMLElement>(".mode").forEach((b) => b.classList.toggle("active", b.dataset.mode === mode));
  };
  const pop = (b: HTMLElement) => {
    b.classList.remove("pop");
    void b.offsetWidth;
    b.classList.add("pop");
  };

  // ---- songs pane
  const songsCrumb = () => {
    const nav = $("songsCrumb");
    if (sv !== "slides") {
      nav.replaceChildren();
      return;
    }
    const root = el("button", "", TEXT.songs) as HTMLButtonElement;
    root.type = "button";
    root.onclick = backToList;
    nav.replaceChildren(root, el("span", "", "›"), el("span", "", aTitle));
  };
  const renderSongList = () => {
    $("songsBack").hidden = true;
    songsCrumb();
    const body = $("songsBody");
    if (!ready) {
      body.replaceChildren();
      if (!sock || sock.readyState !== WS_OPEN) showLoading();
      return;
    }
    if (!songs.length) {
      body.replaceChildren(empty(TEXT.noResults));
      return;
    }
    const list = el("div", "list");
    const shown = songs.slice(0, songPage * PAGE);
    for (const song of shown) {
      const row = el("button", "row song") as HTMLButtonElement;
      row.type = "button";
      row.dataset.id = song.id;
      if (song.id === aSong) row.classList.add("hl");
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
    const remaining = songs.length - shown.length;
    if (remaining > 0) {
      const more = el("button", "more", `عرض المزيد (${remaining} متبقي)`) as HTMLButtonElement;
      more.type = "button";
      more.onclick = () => {
        songPage += 1;
        renderSongList();
      };
      parts.push(more);
    }
    body.replaceChildren(...parts);
  };
  const highlightSongRows = () => {
    $("songsBody")
      .querySelectorAll<HTMLElement>(".row.song")
      .forEach((r) => r.classList.toggle("hl", r.dataset.id === aSong));
  };
  const renderSlides = () => {
    $("songsBack").hidden = false;
    songsCrumb();
    const body = $("songsBody");
    const song = songs.find((s) => s.id === aSong);
    if (!song || !song.slides?.length) {
      body.replaceChildren(empty(TEXT.noSlides));
      return;
    }
    const list = el("div", "list");
    song.slides.forEach((slide, i) => {
      const row = el("button", "row slide") as HTMLButtonElement;
      row.type = "button";
      row.dataset.idx = String(i);
      if (i === aSlide) row.classList.add("hl");
      row.append(el("div", "num", String(i + 1)), el("div", "body", slide.content ?? ""));
      row.onclick = () => {
        aSlide = i;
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
        const on = Number(r.dataset.idx) === aSlide;
        r.classList.toggle("hl", on);
        if (on) hit = r;
      });
    return hit;
  };
  const showSongList = () => {
    sv = "list";
    songPage = 1;
    renderSongList();
  };
  const backToList = () => showSongList();
  const openSong = (song: SongSummary) => {
    aSong = song.id;
    aTitle = song.title;
    aSlide = -1;
    sv = "slides";
    renderSlides();
    send({ cmd: "select-song", songId: song.id });
  };
  const redrawSongs = () => (sv === "list" ? showSongList() : renderSlides());

  // ---- Bible pane
  const bibleCrumb = () => {
    const nav = $("bibleCrumb");
    if (bv === "books" || !selBook) {
      nav.replaceChildren();
      return;
    }
    const root = el("button", "", TEXT.bible) as HTMLButtonElement;
    root.type = "button";
    root.onclick = () => {
      bv = "books";
      renderBible();
    };
    const parts: Node[] = [root, el("span", "", "›")];
    if (bv === "verses" && selCh) {
      const bk = el("button", "", selBook.name) as HTMLButtonElement;
      bk.type = "button";
      bk.onclick = () => {
        bv = "chapters";
        renderBible();
      };
      parts.push(bk, el("span", "", "›"), el("span", "", `${TEXT.chapter} ${selCh.chapter}`));
    } else {
      parts.push(el("span", "", selBook.name));
    }
    nav.replaceChildren(...parts);
  };
  const renderBible = () => {
    if (bv !== "books" && !selBook) bv = "books";
    if (bv === "verses" && !selCh) bv = "chapters";
    $("bibleBack").hidden = bv === "books";
    bibleCrumb();
    const body = $("bibleBody");
    if (bv === "books") {
      if (!books.length) {
        body.replaceChildren(ready ? empty(TEXT.noData) : spinner(TEXT.loadingBible));
        return;
      }
      const list = el("div", "list");
      for (const book of books) {
        const row = el("button", "row book") as HTMLButtonElement;
        row.type = "button";
        row.append(el("span", "title", book.name));
        row.onclick = () => {
          selBook = book;
          bv = "chapters";
          renderBible();
        };
        list.append(row);
      }
      body.replaceChildren(list);
    } else if (bv === "chapters" && selBook) {
      const grid = el("div", "grid");
      const book = selBook;
      for (const ch of book.chapters ?? []) {
        const cell = el("button", "cell", String(ch.chapter)) as HTMLButtonElement;
        cell.type = "button";
        cell.onclick = () => {
          selCh = ch;
          selVerseNum = -1;
          bv = "verses";
          renderBible();
          send({ cmd: "bible-chapter", bookName: book.name, chapter: ch.chapter });
        };
        grid.append(cell);
      }
      body.replaceChildren(grid);
    } else if (selBook && selCh) {
      const list = el("div", "list");
      const book = selBook;
      const ch = selCh;
      for (const v of ch.verses ?? []) {
        const row = el("button", "row verse") as HTMLButtonElement;
        row.type = "button";
        row.dataset.verse = String(v.verse);
        if (v.verse === selVerseNum) row.classList.add("hl");
        const line = el("div", "body");
        line.append(el("span", "vnum", String(v.verse)), doc.createTextNode(v.text ?? ""));
        row.append(line);
        row.onclick = () => {
          selVerseNum = v.verse;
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
        const on = Number(r.dataset.verse) === selVerseNum;
        r.classList.toggle("hl", on);
        if (on) hit = r;
      });
    return hit;
  };
  const bibleBack = () => {
    if (bv === "verses") bv = "chapters";
    else if (bv === "chapters") bv = "books";
    renderBible();
  };

  // ---- search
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
    if (!ready) {
      body.replaceChildren(spinner(TEXT.connecting));
      return;
    }
    const results = unifiedSearch(songs, books, q, searchFilter);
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
          selBook = r.book;
          selCh = r.chapter;
          selVerseNum = r.verse.verse;
          bv = "verses";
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
    env.clearTimeout(searchTimer);
    const raw = ($("q") as HTMLInputElement).value;
    $("qclear").hidden = raw.length === 0;
    if (raw.trim()) searchFilter = "all";
    markTabs();
    searchTimer = env.setTimeout(runSearch, raw.length <= 2 ? 0 : 200);
  };
  const onTab = (tab: "all" | "songs" | "bible") => {
    if (searching()) {
      searchFilter = tab;
      runSearch();
      return;
    }
    if (tab === "all") return;
    curTab = tab;
    if (tab === "songs") showSongList();
    else renderBible();
    showBrowse();
  };

  // ---- applying what the console pushes
  const applyCommon = (m: Record<string, unknown>) => {
    if (typeof m.screenMode === "string" && m.screenMode) markMode(m.screenMode);
    if (typeof m.isLive === "boolean") setLive(m.isLive);
    if (typeof m.fontAuto === "boolean") setFontAuto(m.fontAuto);
  };
  const titleOf = (id: string | null) => songs.find((s) => s.id === id)?.title;
  const applyInitial = (m: Record<string, unknown>) => {
    ready = true;
    if (Array.isArray(m.songs)) {
      songs = m.songs as SongSummary[];
      save("zlm_songs", JSON.stringify(songs));
    }
    if (Array.isArray(m.bibleBooks)) {
      books = m.bibleBooks as BibleBook[];
      save("zlm_bible", JSON.stringify(books));
    }
    applyCommon(m);
    aSong = typeof m.activeSongId === "string" && m.activeSongId ? m.activeSongId : null;
    aSlide = typeof m.activeSlideIndex === "number" ? m.activeSlideIndex : -1;
    const t = titleOf(aSong);
    if (t !== undefined) aTitle = t;
    redrawSongs();
    if (bv === "books") renderBible();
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
      if (bibleVisible && bv === "verses" && selBook?.name === bookName && selCh?.chapter === chapter) {
        if (idx >= 0) {
          selVerseNum = selCh.verses?.[idx]?.verse ?? -1;
          scrollTo(highlightVerses());
        }
      } else if (books.length) {
        const book = books.find((b) => b.name === bookName || b.id === bookName);
        const ch = book?.chapters?.find((c) => c.chapter === chapter);
        if (book && ch) {
          selBook = book;
          selCh = ch;
          selVerseNum = idx >= 0 ? (ch.verses?.[idx]?.verse ?? -1) : -1;
          curTab = "bible";
          clearSearchBox();
          env.clearTimeout(searchTimer);
          bv = "verses";
          renderBible();
          showBrowse();
          scrollTo(highlightVerses());
        }
      }
    }
    if ("songId" in m && m.contentMode !== "bible") {
      const id = typeof m.songId === "string" ? m.songId : null;
      const changed = id !== aSong;
      aSong = id;
      aSlide = typeof m.slideIdx === "number" ? m.slideIdx : -1;
      aTitle = titleOf(aSong) ?? "";
      if (sv === "list") highlightSongRows();
      else if (changed) renderSlides();
      else scrollTo(highlightSlides());
    }
  };
  const onMessage = (data: unknown) => {
    let m: unknown;
    try {
      m = JSON.parse(String(data));
    } catch {
      return;
    }
    if (!m || typeof m !== "object" || Array.isArray(m)) return;
    const msg = m as Record<string, unknown>;
    if (msg.type === "initial") applyInitial(msg);
    else if (msg.type === "delta") applyDelta(msg);
  };

  // ---- gate, check and socket
  const showGate = (message: string) => {
    $("gate").hidden = false;
    $("pinErr").textContent = message;
    const input = $("pinInput") as HTMLInputElement;
    input.value = "";
    env.setTimeout(() => input.focus(), 50);
  };
  const submitPin = () => {
    const v = ($("pinInput") as HTMLInputElement).value.trim();
    if (!/^[0-9]{4}$/.test(v)) {
      $("pinErr").textContent = TEXT.pinFormat;
      return;
    }
    pin = v;
    void connect();
  };
  const scheduleRetry = () => {
    env.clearTimeout(retryTimer);
    retryTimer = env.setTimeout(() => void connect(), RETRY_MS);
  };
  const openSocket = () => {
    if (sock) {
      const old = sock;
      sock = null;
      old.onclose = null;
      old.close();
    }
    const ws = new env.WebSocket(`ws://${env.location.host}/ws?pin=${encodeURIComponent(pin)}`);
    sock = ws;
    ws.onopen = () => {
      if (sock !== ws) return;
      setConn(true);
      if (ready) {
        if (sv === "list") showSongList();
        if (bv === "books") renderBible();
      } else {
        showLoading();
      }
      send({ cmd: "request-state" });
    };
    ws.onclose = () => {
      if (sock !== ws) return;
      sock = null;
      setConn(false);
      scheduleRetry();
    };
    ws.onerror = () => ws.close();
    ws.onmessage = (ev) => {
      if (sock === ws) onMessage(ev.data);
    };
  };
  async function connect(): Promise<void> {
    env.clearTimeout(retryTimer);
    retryTimer = null;
    const seq = ++connectSeq;
    if (!pin) {
      showGate("");
      return;
    }
    let status: number;
    try {
      status = (await env.fetch(`/check?pin=${encodeURIComponent(pin)}`, { cache: "no-store" })).status;
    } catch {
      if (seq !== connectSeq) return;
      setConn(false);
      scheduleRetry();
      return;
    }
    if (seq !== connectSeq) return;
    if (status === 204) {
      save("zlm_pin", pin);
      $("gate").hidden = true;
      openSocket();
    } else if (status === 429) {
      showGate(TEXT.lockedOut);
    } else {
      drop("zlm_pin");
      pin = "";
      showGate(status === 401 ? TEXT.wrongPin : "");
    }
  }

  // ---- wiring
  $("live").onclick = () => send({ cmd: isLive ? "stop-live" : "go-live" });
  $("fontAuto").onclick = () => {
    setFontAuto(!fontAutoOn);
    send({ cmd: "font-auto", on: fontAutoOn });
  };
  for (const [id, delta] of [
    ["fontDown", -4],
    ["fontUp", 4],
  ] as const) {
    $(id).onclick = () => {
      setFontAuto(false);
      pop($(id));
      send({ cmd: "font-bump", delta });
    };
  }
  doc.querySelectorAll<HTMLElement>(".mode").forEach((b) => {
    b.onclick = () => {
      const mode = b.dataset.mode ?? "current";
      markMode(mode);
      send({ cmd: "screen-mode", mode });
    };
  });
  $("q").addEventListener("input", onSearchInput);
  $("qclear").onclick = () => {
    env.clearTimeout(searchTimer);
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
  $("pinGo").onclick = submitPin;
  $("pinInput").addEventListener("keydown", (e) => {
    if ((e as KeyboardEvent).key === "Enter") submitPin();
  });

  // ---- start
  const fromUrl = new URLSearchParams(env.location.search).get("pin");
  if (fromUrl) {
    pin = fromUrl;
    save("zlm_pin", pin);
    try {
      env.history.replaceState(null, "", env.location.pathname);
    } catch {
      /* ignore */
    }
  } else {
    try {
      pin = env.storage?.getItem("zlm_pin") ?? "";
    } catch {
      pin = "";
    }
  }
  setConn(false);
  showLoading();
  void connect();

  return {
    state: () => ({
      pin,
      ready,
      aSong,
      aSlide,
      isLive,
      fontAutoOn,
      sv,
      bv,
      songPage,
      selVerseNum,
      curTab,
      searchFilter,
    }),
  };
}
