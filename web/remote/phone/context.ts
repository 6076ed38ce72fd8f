// What the phone page's parts share: the page state, the environment and small DOM helpers.
import type { RemoteCommand } from "../commands";
import {
  WS_OPEN,
  type BibleBook,
  type BibleChapter,
  type PhoneEnv,
  type PhoneSocket,
  type SearchFilter,
  type SongSummary,
} from "./model";

export interface PhoneState {
  songs: SongSummary[];
  books: BibleBook[];
  ready: boolean;
  sv: "list" | "slides";
  bv: "books" | "chapters" | "verses";
  aSong: string | null;
  aTitle: string;
  aSlide: number;
  selBook: BibleBook | null;
  selCh: BibleChapter | null;
  selVerseNum: number;
  isLive: boolean;
  fontAutoOn: boolean;
  curTab: "songs" | "bible";
  searchFilter: SearchFilter;
  songPage: number;
  pin: string;
  sock: PhoneSocket | null;
  retryTimer: unknown;
  searchTimer: unknown;
  connectSeq: number;
}

export interface PhoneContext {
  env: PhoneEnv;
  doc: Document;
  st: PhoneState;
  $: <T extends HTMLElement = HTMLElement>(id: string) => T;
  el: (tag: string, cls?: string, text?: string) => HTMLElement;
  spinner: (text: string) => HTMLElement;
  empty: (text: string) => HTMLElement;
  scrollTo: (e: Element | null | undefined) => void;
  /** Sends a command while the socket is open; else it is dropped. */
  send: (cmd: RemoteCommand) => void;
  /** The search box holds more than spaces. */
  searching: () => boolean;
  save: (key: string, text: string) => void;
  drop: (key: string) => void;
}

/**
 * The most of a slide's or a verse's text a command carries. The console reads neither; clipped,
 * every command stays well within the largest message the host takes (8 KiB, even with every
 * character escaped), so a very long slide can still be chosen.
 */
export const MAX_COMMAND_TEXT = 1000;

function clipped(text: string): string {
  if (text.length <= MAX_COMMAND_TEXT) return text;
  const cut = text.slice(0, MAX_COMMAND_TEXT);
  // never half a character: a lone surrogate is no text the host can read
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
}

/** The command's text as sent. */
export function commandText(cmd: RemoteCommand): string {
  if (cmd.cmd === "select-slide") return JSON.stringify({ ...cmd, content: clipped(cmd.content) });
  if (cmd.cmd === "bible-verse") return JSON.stringify({ ...cmd, text: clipped(cmd.text) });
  return JSON.stringify(cmd);
}

/** The page state at start, with the lists cached by an earlier visit. */
export function createContext(env: PhoneEnv): PhoneContext {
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

  const st: PhoneState = {
    songs: [],
    books: [],
    ready: false,
    sv: "list",
    bv: "books",
    aSong: null,
    aTitle: "",
    aSlide: -1,
    selBook: null,
    selCh: null,
    selVerseNum: -1,
    isLive: false,
    fontAutoOn: true,
    curTab: "songs",
    searchFilter: "all",
    songPage: 1,
    pin: "",
    sock: null,
    retryTimer: null,
    searchTimer: null,
    connectSeq: 0,
  };
  const cachedSongs = load<SongSummary[]>("zlm_songs");
  if (Array.isArray(cachedSongs)) {
    st.songs = cachedSongs;
    st.ready = true;
  }
  const cachedBible = load<BibleBook[]>("zlm_bible");
  if (Array.isArray(cachedBible)) st.books = cachedBible;

  const el = (tag: string, cls?: string, text?: string) => {
    const e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };
  return {
    env,
    doc,
    st,
    $,
    el,
    spinner: (text) => el("div", "spin", text),
    empty: (text) => el("div", "empty", text),
    scrollTo: (e) => {
      (e as HTMLElement | null)?.scrollIntoView?.({ block: "center", behavior: "smooth" });
    },
    send: (cmd) => {
      if (st.sock && st.sock.readyState === WS_OPEN) st.sock.send(commandText(cmd));
    },
    searching: () => ($("q") as HTMLInputElement).value.trim() !== "",
    save,
    drop,
  };
}
