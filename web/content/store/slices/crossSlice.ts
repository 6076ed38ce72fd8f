// Actions that span slices: the history of opened content, which reopens a song, a Bible
// chapter or a media file.
import type { StateCreator } from "zustand";
import type { CrossFields, CrossSlice } from "../types";
import type { AppState } from "../state";

export function crossInitial(): CrossFields {
  return { contentHistory: [] };
}

export const createCrossSlice: StateCreator<AppState, [], [], CrossSlice> = (_set, get) => ({
  ...crossInitial(),

  navigateHistoryEntry(entry) {
    if (!entry) return;
    const s = get();
    if (entry.type === "song") s.selectSong(entry.songId);
    else if (entry.type === "bible") s.generateBibleSong(entry.bookName, entry.chapter, entry.verses, false, false);
    else if (entry.type === "media") s.selectMediaFile(entry.fileId);
  },
});
