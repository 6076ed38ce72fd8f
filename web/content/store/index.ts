// The console's store: one state object with the actions that replace it.
import { create } from "zustand";
import { otherActions } from "./otherActions";
import { songActions } from "./songActions";
import { initialFields, type AppState } from "./state";

export const useAppStore = create<AppState>()((set, get) => ({
  ...initialFields(),
  ...songActions(set, get),
  ...otherActions(set, get),
}));

export * from "./state";
export * from "./defaults";
export * from "./ids";
export * from "./uiZoom";
export { clampPanelWidth, setRootClass } from "./otherActions";
export {
  findSong,
  indexOfSong,
  liturgyRecordOf,
  resetSongModuleValues,
  selectedSongOf,
  LITURGY_SONG_TAG,
  SLIDE_STEP_GUARD_MS,
} from "./songActions";
export { provideStoreServices, setStoreClock, storeClock, type StoreClock, type StoreServices } from "./services";
