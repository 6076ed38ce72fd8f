// Actions that span slices: the history of opened content, which reopens a song, a Bible
// chapter or a media file; a scene put in place over this console's.
import type { StateCreator } from "zustand";
import type { CrossFields, CrossSlice, ScenePatch } from "../types";
import type { AppFields, AppState } from "../state";
import { devicePlaylistsReplaced } from "./playlists";

export function crossInitial(): CrossFields {
  return { contentHistory: [] };
}

/**
 * The store fields a scene sets: its own, with its playlists as the device playlists beside the
 * account's. The importer writes the files from the same fields, so the files and the store agree.
 */
export function sceneApplied(s: AppFields, patch: ScenePatch): Partial<AppFields> {
  const { playlists, ...rest } = patch;
  return playlists ? { ...rest, ...devicePlaylistsReplaced(s, playlists) } : rest;
}

export const createCrossSlice: StateCreator<AppState, [], [], CrossSlice> = (set, get) => ({
  ...crossInitial(),

  navigateHistoryEntry(entry) {
    if (!entry) return;
    const s = get();
    if (entry.type === "song") s.selectSong(entry.songId);
    else if (entry.type === "bible") s.generateBibleSong(entry.bookName, entry.chapter, entry.verses, false, false);
    else if (entry.type === "media") s.selectMediaFile(entry.fileId);
  },

  applyScene(patch) {
    set(sceneApplied(get(), patch));
  },
});
