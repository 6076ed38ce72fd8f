// The two state texts the console sends to the phones: the full state and the live position.
// Key order matters: the phone page and its cache read them as written here.
import { activePresetOf, type AppState } from "../content/store";
import { slideIndexFromId, type ScreenMode, type Song } from "../content/model";

export interface RemoteSong {
  id: string;
  title: string;
  artist: string | null;
  slides: { id: string; content: string }[];
}

export interface RemoteBibleBook {
  id: string;
  name: string;
  chapters: { chapter: number; verses: { verse: number; text: string }[] }[];
}

export interface RemoteInitialState {
  type: "initial";
  songs: RemoteSong[];
  bibleBooks: RemoteBibleBook[];
  screenMode: ScreenMode;
  isLive: boolean;
  activeSongId: string | null;
  activeSlideIndex: number;
  fontAuto: boolean;
}

export interface RemoteDeltaFields {
  songId: string | null;
  slideIdx: number;
  screenMode: ScreenMode;
  isLive: boolean;
  contentMode: "bible" | "song";
  bibleBook: string;
  bibleChapter: number;
  bibleVerseIdx: number;
  fontAuto: boolean;
}

export type RemoteStateDelta = { type: "delta" } & RemoteDeltaFields;

type StateView = Pick<
  AppState,
  | "songs"
  | "bibleBooks"
  | "selectedSongId"
  | "selectedSlideIndex"
  | "isLive"
  | "contentColumnMode"
  | "bibleViewVerses"
  | "fontAutoScale"
  | "outputPresets"
  | "activePresetId"
  | "ephemeralSong"
>;

export function remoteScreenMode(s: Pick<StateView, "outputPresets" | "activePresetId">): ScreenMode {
  return activePresetOf(s)?.screenMode ?? "current";
}

export function effectiveFontAuto(s: Pick<StateView, "outputPresets" | "activePresetId" | "fontAutoScale">): boolean {
  return activePresetOf(s)?.fontAutoScale ?? s.fontAutoScale;
}

export function isBibleMode(s: Pick<StateView, "contentColumnMode" | "bibleViewVerses" | "selectedSongId">): boolean {
  return (
    s.contentColumnMode === "bible" ||
    (s.bibleViewVerses !== null && typeof s.selectedSongId === "string" && s.selectedSongId.startsWith("bible-"))
  );
}

/**
 * The position, in the chapter's verse list as the phones hold it, of the verse the selected slide
 * belongs to. A verse split into word chunks has several slides, so the slide index alone is not
 * that position.
 */
export function selectedVersePosition(s: StateView): number {
  const view = s.bibleViewVerses;
  const song = s.ephemeralSong;
  if (!view || !song || song.id !== s.selectedSongId || s.selectedSlideIndex < 0) return s.selectedSlideIndex;
  const slide = song.slides[s.selectedSlideIndex];
  const verse = slide ? slideIndexFromId(slide.id) : null;
  if (verse === null) return s.selectedSlideIndex;
  const chapter = s.bibleBooks.find((b) => b.name === view.bookName)?.chapters.find((c) => c.chapter === view.chapter);
  const list = chapter?.verses ?? view.verses;
  return list.findIndex((v) => v.verse === verse);
}

export function remoteDeltaFields(s: StateView): RemoteDeltaFields {
  const bible = isBibleMode(s);
  return {
    songId: s.selectedSongId,
    slideIdx: s.selectedSlideIndex,
    screenMode: remoteScreenMode(s),
    isLive: s.isLive,
    contentMode: bible ? "bible" : "song",
    bibleBook: s.bibleViewVerses?.bookName ?? "",
    bibleChapter: s.bibleViewVerses?.chapter ?? -1,
    bibleVerseIdx: bible ? selectedVersePosition(s) : -1,
    fontAuto: effectiveFontAuto(s),
  };
}

export function buildRemoteInitialState(s: StateView): RemoteInitialState {
  return {
    type: "initial",
    songs: s.songs.map((song) => ({
      id: song.id,
      title: song.title,
      artist: song.artist || null,
      slides: song.slides.map((slide) => ({ id: slide.id, content: slide.content })),
    })),
    bibleBooks: s.bibleBooks.map((book) => ({
      id: book.id,
      name: book.name,
      chapters: book.chapters.map((c) => ({
        chapter: c.chapter,
        verses: c.verses.map((v) => ({ verse: v.verse, text: v.text })),
      })),
    })),
    screenMode: remoteScreenMode(s),
    isLive: s.isLive,
    activeSongId: s.selectedSongId,
    activeSlideIndex: s.selectedSlideIndex,
    fontAuto: effectiveFontAuto(s),
  };
}

/**
 * Whether the phones would see a change between two song lists: what the full state carries of
 * each song (id, title, artist, slides). A list made anew with the same songs is no change.
 */
export function songsDifferForPhones(a: readonly Song[], b: readonly Song[]): boolean {
  if (a === b) return false;
  if (a.length !== b.length) return true;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x === y) continue;
    if (x.id !== y.id || x.title !== y.title || (x.artist || null) !== (y.artist || null)) return true;
    if (x.slides === y.slides) continue;
    if (x.slides.length !== y.slides.length) return true;
    for (let k = 0; k < x.slides.length; k++)
      if (x.slides[k].id !== y.slides[k].id || x.slides[k].content !== y.slides[k].content) return true;
  }
  return false;
}

/** The delta text: "type" first, then the fields in their fixed order. */
export function remoteDeltaText(f: RemoteDeltaFields): string {
  const delta: RemoteStateDelta = {
    type: "delta",
    songId: f.songId,
    slideIdx: f.slideIdx,
    screenMode: f.screenMode,
    isLive: f.isLive,
    contentMode: f.contentMode,
    bibleBook: f.bibleBook,
    bibleChapter: f.bibleChapter,
    bibleVerseIdx: f.bibleVerseIdx,
    fontAuto: f.fontAuto,
  };
  return JSON.stringify(delta);
}
