// What the simple layout does with the store: the search hand-offs, choosing a screen target and
// going live by itself.
import { bibleChapterPieces } from "../library/BibleChapterView";
import type { LiturgyIndexNode } from "../content/liturgy";
import { loadLiturgyEntry } from "../content/liturgyEntry";
import { activePresetOf, SIMPLE_SCREEN_TARGET_RULE, useAppStore, type AppState } from "../content/store";
import { requireOnline } from "../notice/online";
import { REMOTE_SCREEN_TARGET } from "../output/screenTargets";

type Store = { getState: () => AppState };

/**
 * Slide index of a verse in the Bible song made of its chapter: the position of the verse's
 * first piece, since with a word chunk a verse can take several slides. -1 when not there.
 */
export function bibleSlideIndexOfVerse(
  verses: Parameters<typeof bibleChapterPieces>[0],
  verse: number,
  wordChunk: number,
): number {
  return bibleChapterPieces(verses, wordChunk).findIndex((p) => p.verse.verse === verse);
}

/** Puts the chapter in place and selects the chosen verse; false when book or chapter is unknown. */
export function handOffBibleVerse(
  bookId: string,
  bookName: string,
  chapter: number,
  verse: number,
  store: Store = useAppStore,
): boolean {
  const s = store.getState();
  const book = s.bibleBooks.find((b) => b.id === bookId);
  const ch = book?.chapters.find((c) => c.chapter === chapter);
  if (!book || !ch) return false;
  s.generateBibleSong(bookName, chapter, ch.verses);
  const index = bibleSlideIndexOfVerse(ch.verses, verse, s.bibleWordChunk);
  if (index > 0) setTimeout(() => store.getState().selectSlideIndex(index), 0);
  return true;
}

export async function handOffLiturgy(entry: LiturgyIndexNode, store: Store = useAppStore): Promise<void> {
  try {
    const doc = await loadLiturgyEntry(entry);
    store.getState().openLiturgyFile(entry.path, doc.Title || entry.name, doc.Slides);
  } catch (err) {
    console.error("Failed to load liturgy file:", err);
  }
}

/** Returns whether the remote-screen dialog should open. */
export function chooseScreenTarget(target: string, store: Store = useAppStore): boolean {
  const s = store.getState();
  const preset = activePresetOf(s);
  if (!preset) return false;
  if (target === REMOTE_SCREEN_TARGET && !requireOnline("الشاشة عن بُعد")) return false;
  void s.setPresetScreenTarget(preset.id, target, SIMPLE_SCREEN_TARGET_RULE);
  return target === REMOTE_SCREEN_TARGET;
}

/**
 * Goes live when a new slide is put on air while the active preset is off and has a screen;
 * returns the live slide id now seen.
 */
export function goLiveOnNewSlide(lastSeenId: string | null, store: Store = useAppStore): string | null {
  const s = store.getState();
  const live = s.liveSlide;
  if (s.selectedSlideIndex < 0 || !live || live.id === lastSeenId) return lastSeenId;
  const preset = activePresetOf(s);
  if (preset && !preset.isLive && preset.screenTarget !== "none") s.togglePresetLive(preset.id);
  return live.id;
}
