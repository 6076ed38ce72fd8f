// Persistence and reset: whether the persisted files have been applied, the load and the reset
// (both through the registered store services).
import type { StateCreator } from "zustand";
import type { PersistenceFields, PersistenceSlice } from "../types";
import { SETTINGS_RESET_KEYS } from "../../persistence/settingsFile";
import { mergeWithBuiltinSongs } from "../defaults";
import { storeServices } from "../services";
import type { AppFields, AppState } from "../state";
import { initialFields } from "./initial";
import { persistenceInitial } from "./persistenceFields";

export { persistenceInitial, type PersistenceFields };

/**
 * Fields a reset brings back to their initial values: the library's own (templates, media) and
 * the settings the settings table marks. The playlists keep the account's.
 */
export const RESET_FIELDS: readonly (keyof AppFields)[] = [
  "templates",
  "mediaFiles",
  "mediaFolders",
  "slideImages",
  "selectedMediaFileId",
  ...SETTINGS_RESET_KEYS.filter((k) => k !== "playlists"),
];

/** The reset's patch: the initial values of `RESET_FIELDS`, the account's playlists kept. */
export function resetPatch(s: AppFields, initial: AppFields = initialFields()): Partial<AppFields> {
  const patch: Partial<AppFields> = {};
  for (const key of RESET_FIELDS) (patch as Record<string, unknown>)[key] = initial[key];
  const playlists = s.playlists.filter((p) => p.cloud === true);
  const activeStays = s.activePlaylistId !== null && playlists.some((p) => p.id === s.activePlaylistId);
  patch.playlists = playlists;
  patch.activePlaylistId = activeStays ? s.activePlaylistId : (playlists[0]?.id ?? null);
  return patch;
}

export const createPersistenceSlice: StateCreator<AppState, [], [], PersistenceSlice> = (set, get) => ({
  ...persistenceInitial(),

  applyPersisted(patch) {
    set({ ...patch, persistedLoaded: true });
  },
  loadPersistedData() {
    return storeServices().loadPersistedData();
  },
  async resetPersistedData(reloadSongs = false) {
    try {
      await storeServices().resetAllData();
    } catch {
      // the defaults are applied whatever the files did
    }
    const s = get();
    const patch = resetPatch(s);
    // The account's songs stay: dropped here, account sync would delete them from the account.
    if (reloadSongs) patch.songs = mergeWithBuiltinSongs(s.songs.filter((song) => song.cloud === true));
    // The presets come back off air, so the live state ends with them.
    patch.isLive = false;
    patch.liveSessionStartTime = null;
    set(patch);
  },
});
