// The phone remote's records, texts and search: what the page's parts share, free of the page.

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

export const PAGE = 15;
const MAX_RESULTS = 25;
export const RETRY_MS = 2000;
export const WS_OPEN = 1;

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

export function firstLine(song: SongSummary): string {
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

export const NOTE_SVG =
  '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M9 18V5l12-2v13"/><circle cx="6" cy="18" r="3"/><circle cx="18" cy="16" r="3"/></svg>';
