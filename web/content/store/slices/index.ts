// The store's slices, combined into the one `AppState`.
import type { StateCreator } from "zustand";
import type { AppState } from "../state";
import { createBibleSlice } from "./bible";
import { createConnectionSlice } from "./connection";
import { createCrossSlice } from "./crossSlice";
import { createLayoutSlice } from "./layout";
import { createLiturgySlice } from "./liturgy";
import { createMediaLibrarySlice } from "./mediaLibrary";
import { createPersistenceSlice } from "./persistence";
import { createPlaylistsSlice } from "./playlists";
import { createPresenterToolsSlice } from "./presenterTools";
import { createPresetsSlice } from "./presets";
import { createSongsSlice } from "./songs";
import { createTemplatesSlice } from "./templates";

export const createAppState: StateCreator<AppState> = (...a) => ({
  ...createSongsSlice(...a),
  ...createBibleSlice(...a),
  ...createLiturgySlice(...a),
  ...createLayoutSlice(...a),
  ...createConnectionSlice(...a),
  ...createPlaylistsSlice(...a),
  ...createTemplatesSlice(...a),
  ...createPresetsSlice(...a),
  ...createMediaLibrarySlice(...a),
  ...createPresenterToolsSlice(...a),
  ...createCrossSlice(...a),
  ...createPersistenceSlice(...a),
});

export { initialFields } from "./initial";
