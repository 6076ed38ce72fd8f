// The console's side of the LAN remote: pushes what the phones show and does what they ask.
import { useAppStore, type AppState } from "../content/store";
import { listen } from "../host/bridge";
import { remoteConnectedCount, remoteLibraryChanged, remotePushState } from "../host/remote";
import { slideIndexFromId, type ScreenMode } from "../content/model";
import { isRemoteCommandName, type ArrivingCommand } from "./commands";
import {
  buildRemoteInitialState,
  effectiveFontAuto,
  isBibleMode,
  remoteDeltaFields,
  remoteDeltaText,
  remoteScreenMode,
  songsDifferForPhones,
  type RemoteDeltaFields,
} from "./state";

export const REMOTE_COUNT_EVENT = "remote-connected-count";
export const REMOTE_CMD_EVENT = "remote-cmd";

/** Sends the full state built from the store now; true once the host has it. */
async function sendFullState(): Promise<boolean> {
  try {
    const s = useAppStore.getState();
    if (!s.remoteEnabled) return false;
    await remotePushState(JSON.stringify(buildRemoteInitialState(s)));
    return true;
  } catch {
    // the next push tries again
    return false;
  }
}

/**
 * Runs `send` at once when it is not already running, else once more when that run ends, however
 * often it was asked meanwhile: what the later run sends is built when it runs, so it answers
 * every ask before it.
 */
export function oneAtATime(send: () => Promise<void>): () => Promise<void> {
  let running: Promise<void> | null = null;
  let again = false;
  return () => {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      try {
        do {
          again = false;
          await send();
        } while (again);
      } finally {
        running = null;
      }
    })();
    return running;
  };
}

/**
 * What goes to the host about the library, one text at a time and in the order asked, so that no
 * word of a change overtakes a full state built before it: full states (megabytes with the
 * built-in library), built when they go, and the word that the one the host keeps is out of date.
 */
export function librarySender() {
  let full = false;
  let stale = false;
  const run = oneAtATime(async () => {
    if (full) {
      full = false;
      const wasStale = stale;
      stale = false;
      // built from the store now, so it carries every change before it
      if (await sendFullState()) return;
      stale ||= wasStale;
    }
    if (!stale) return;
    stale = false;
    let phones = 0;
    try {
      phones = Number(await remoteLibraryChanged()) || 0;
    } catch {
      // the next change tells it again
    }
    // A phone came in before this page heard of it, and may have been answered from the old copy.
    if (phones > 0) await sendFullState();
  });
  return {
    /** A full state: a phone asks, or the library changed with phones connected. */
    full(): Promise<void> {
      full = true;
      return run();
    },
    /** The library changed with no phone connected: nothing is built, the host drops its copy. */
    libraryChanged(): Promise<void> {
      stale = true;
      return run();
    },
  };
}

/**
 * The page's sender. The asks that come while a full state is on its way (a phone connecting, a
 * phone asking again and again) are answered by one more.
 */
const library = librarySender();

/** Sends the full state, built from the store when it goes; nothing while the remote is off. */
export const pushRemoteInitialState = () => library.full();

export async function pushRemoteStateDelta(fields: RemoteDeltaFields): Promise<void> {
  try {
    await remotePushState(remoteDeltaText(fields));
  } catch {
    // the next push tries again
  }
}

/** The store values whose change may need a push, compared by identity. */
function tracked(s: AppState): unknown[] {
  return [
    s.songs,
    s.bibleBooks,
    s.selectedSongId,
    s.selectedSlideIndex,
    remoteScreenMode(s),
    s.isLive,
    s.remoteEnabled,
    s.contentColumnMode,
    s.bibleViewVerses,
    s.outputPresets,
    effectiveFontAuto(s),
  ];
}

const DELTA_KEYS = [
  "songId",
  "slideIdx",
  "screenMode",
  "isLive",
  "contentMode",
  "bibleBook",
  "bibleChapter",
  "fontAuto",
] as const;

/** What the push remembers between its runs. */
interface Remembered {
  songCount: number;
  bookCount: number;
  books: AppState["bibleBooks"] | null;
  songs: AppState["songs"] | null;
  enabled: boolean | null;
  delta: Omit<RemoteDeltaFields, "bibleVerseIdx"> & { bibleVerseIdx?: number };
}

const NEVER_A_SONG_ID = Symbol("no song yet");

function startValues(): Remembered {
  return {
    songCount: 0,
    bookCount: 0,
    books: null,
    songs: null,
    enabled: null,
    delta: {
      songId: NEVER_A_SONG_ID as unknown as string,
      slideIdx: -1,
      screenMode: "current",
      isLive: false,
      contentMode: "song",
      bibleBook: "",
      bibleChapter: -1,
      fontAuto: true,
    },
  };
}

/** One run of the state push over the store's current values. */
export function runStatePush(memo: Remembered, s: AppState): void {
  const wasEnabled = memo.enabled;
  memo.enabled = s.remoteEnabled;
  if (!s.remoteEnabled) return;
  const booksReplaced = s.bibleBooks.length > 0 && s.bibleBooks !== memo.books;
  // a hymn corrected and saved keeps the count
  const songsEdited = memo.songs !== null && songsDifferForPhones(memo.songs, s.songs);
  const switchedOnWithPhones = wasEnabled === false && s.remoteConnectedCount > 0;
  memo.songs = s.songs;
  if (
    s.songs.length !== memo.songCount ||
    s.bibleBooks.length !== memo.bookCount ||
    booksReplaced ||
    songsEdited ||
    switchedOnWithPhones
  ) {
    memo.songCount = s.songs.length;
    memo.bookCount = s.bibleBooks.length;
    memo.books = s.bibleBooks;
    // Every song and a Bible: with no phone nobody would read it, and a phone that connects is
    // sent its own; the host only drops the one it keeps.
    if (s.remoteConnectedCount > 0) void pushRemoteInitialState();
    else void library.libraryChanged();
    return;
  }
  const fields = remoteDeltaFields(s);
  const changed = DELTA_KEYS.some((k) => fields[k] !== memo.delta[k]);
  memo.delta = fields;
  if (changed) void pushRemoteStateDelta(fields);
}

/**
 * The command object of a "remote-cmd" payload: the payload itself or its `payload` field; null
 * when it names no command of ours.
 */
export function unwrapRemoteCommand(payload: unknown): ArrivingCommand | null {
  let cmd: unknown = payload;
  if (!(cmd && typeof cmd === "object" && "cmd" in cmd)) {
    const inner = cmd && typeof cmd === "object" ? (cmd as Record<string, unknown>).payload : undefined;
    if (inner !== undefined) cmd = inner;
  }
  if (!cmd || typeof cmd !== "object" || !isRemoteCommandName((cmd as { cmd?: unknown }).cmd)) return null;
  return cmd as ArrivingCommand;
}

const SCREEN_MODES: readonly string[] = ["current", "default", "black"];

function findChapter(s: AppState, bookName: unknown, chapter: unknown) {
  const book = s.bibleBooks.find((b) => b.name === bookName || b.id === bookName);
  const ch = book?.chapters.find((c) => c.chapter === chapter);
  return book && ch ? { book, ch } : null;
}

/** Opens a chapter as the operator's click does; the generated song's first slide goes live. */
function openChapter(s: AppState, c: NonNullable<ReturnType<typeof findChapter>>): void {
  s.setBibleView(c.book.name, c.ch.chapter, c.ch.verses);
  useAppStore.getState().generateBibleSong(c.book.name, c.ch.chapter, c.ch.verses);
}

/** Does what a phone asks; ignored while the remote is off. */
export function handleRemoteCommand(payload: unknown): void {
  const s = useAppStore.getState();
  if (!s.remoteEnabled) return;
  const c = unwrapRemoteCommand(payload);
  if (!c) return;
  const knownSong = (id: unknown) => typeof id === "string" && s.songs.some((song) => song.id === id);
  switch (c.cmd) {
    case "screen-mode":
      if (typeof c.mode === "string" && SCREEN_MODES.includes(c.mode)) s.setAllPresetsScreenMode(c.mode as ScreenMode);
      return;
    case "font-bump": {
      const delta = Number(c.delta);
      if (s.activePresetId && Number.isFinite(delta)) s.bumpPresetFontSize(s.activePresetId, delta);
      return;
    }
    case "font-auto":
      if (s.activePresetId) s.setPresetFontAutoScale(s.activePresetId, c.on === undefined ? true : Boolean(c.on));
      return;
    case "select-song":
      // a phone's cached list may name a song this console no longer has
      if (knownSong(c.songId)) s.selectSong(c.songId as string);
      return;
    case "select-slide": {
      if (s.selectedSongId !== c.songId) {
        if (!knownSong(c.songId)) return;
        s.selectSong(c.songId as string);
      }
      useAppStore.getState().setContentColumnMode("song");
      useAppStore.getState().selectSlideIndex(Number(c.originalIndex));
      return;
    }
    case "bible-chapter": {
      const found = findChapter(s, c.bookName, c.chapter);
      if (found) openChapter(s, found);
      return;
    }
    case "bible-verse": {
      const found = findChapter(s, c.bookName, c.chapter);
      if (!found) return;
      openChapter(s, found);
      if (!found.ch.verses.some((v) => v.verse === c.verse)) return;
      // a verse cut into word chunks has several slides: go to its first
      const slides = useAppStore.getState().getSelectedSong()?.slides ?? [];
      const at = slides.findIndex((slide) => slideIndexFromId(slide.id) === c.verse);
      if (at >= 0) useAppStore.getState().selectSlideIndex(at);
      return;
    }
    case "go-live":
      if (!s.isLive) s.goLive();
      return;
    case "stop-live":
      if (s.isLive) s.exitLive();
      return;
    case "request-state":
      void pushRemoteInitialState();
      return;
    default:
      return;
  }
}

export function handleRemoteCount(payload: unknown): void {
  const n = Number(payload);
  const count = Number.isFinite(n) ? Math.max(0, n) : 0;
  // A count sends nothing: each new phone asks for the full state itself, and while another phone
  // is connected the host answers it from the one it keeps, to that phone alone.
  useAppStore.getState().setRemoteConnectedCount(count);
}

/** Starts the bridge; returns the function that stops it. */
export function startLanRemoteBridge(): () => void {
  const memo = startValues();
  let last = tracked(useAppStore.getState());
  runStatePush(memo, useAppStore.getState());
  const unsubscribe = useAppStore.subscribe((s) => {
    const now = tracked(s);
    if (now.every((v, i) => v === last[i])) return;
    last = now;
    runStatePush(memo, s);
  });
  let stopped = false;
  const stops: (() => void)[] = [];
  const add = (event: string, fn: (payload: unknown) => void) => {
    listen(event, (e) => fn(e.payload)).then(
      (stop) => (stopped ? stop() : stops.push(stop)),
      () => {},
    );
  };
  let heard = false;
  add(REMOTE_COUNT_EVENT, (payload) => {
    heard = true;
    handleRemoteCount(payload);
  });
  add(REMOTE_CMD_EVENT, handleRemoteCommand);
  // A console page opened again (its process lost) starts at no phone while phones stay connected,
  // and the host answers new ones from the state the lost page gave it: learn the count and hand
  // the phones what this page holds.
  remoteConnectedCount().then(
    (n) => {
      if (stopped || heard || typeof n !== "number" || n <= 0) return;
      handleRemoteCount(n);
      memo.songCount = -1;
      runStatePush(memo, useAppStore.getState());
    },
    () => {},
  );
  return () => {
    stopped = true;
    unsubscribe();
    for (const stop of stops) stop();
  };
}
