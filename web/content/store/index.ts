// The console's store: one state object made of the slices in slices/, each owning its fields,
// their initial values and its actions.
//
// Each slice is the only writer of its fields: no setState outside content/store. Code elsewhere
// calls a slice's action (tests and their fixtures may set state up directly); the layer check
// (tools/check-layers.mjs) refuses a `useAppStore.setState` anywhere else.
//
// I/O in actions: an action that reaches outside the state (files, the host, fetch, caches)
// does it through the registered store services (services.ts), never by importing the module
// that does the I/O; actions never write to the page (subscribers outside the store do). An action
// whose whole job is to ask the interface something (`askStopLive`) sends an in-page event.
// The dialogs the console shows over itself open through one field, `overlay` (`openOverlay`).
import { create } from "zustand";
import { createAppState } from "./slices";
import type { AppState } from "./state";

/**
 * Makes the store with every subscription counted, React's included: a long service must end
 * with as many as it had after its first minutes. The count is the made store's own.
 */
function createCountedStore() {
  let subscribers = 0;
  const store = create<AppState>()((set, get, api) => {
    const subscribe = api.subscribe;
    api.subscribe = (listener) => {
      subscribers++;
      const stop = subscribe(listener);
      let stopped = false;
      return () => {
        if (!stopped) {
          stopped = true;
          subscribers--;
        }
        stop();
      };
    };
    return createAppState(set, get, api);
  });
  return { store, subscriberCount: () => subscribers };
}

const counted = createCountedStore();

export const useAppStore = counted.store;

/** The store's open subscriptions. */
export const storeSubscriberCount = counted.subscriberCount;

export * from "./state";
export * from "./defaults";
export * from "./ids";
export * from "./uiZoom";
export { initialFields } from "./slices";
export { clampPanelWidth } from "./slices/layout";
export {
  activeCanvasOf,
  activePresetOf,
  heldBackTemplateIdOf,
  PANEL_SCREEN_TARGET_RULE,
  presetTemplateOf,
  shownTemplate,
  shownTemplateOf,
  SIMPLE_SCREEN_TARGET_RULE,
} from "./slices/presets";
export { sceneApplied } from "./slices/crossSlice";
export {
  findSong,
  indexOfSong,
  liturgyRecordOf,
  selectedSongOf,
  LITURGY_SONG_TAG,
  SLIDE_STEP_GUARD_MS,
  SLIDE_STEP_MAX_AGE_MS,
} from "./slices/songs";
// A module's own values outside the store are forgotten by its `reset<Name>ForTest()`.
export { resetStoreModuleValuesForTest } from "./slices/moduleValues";
export {
  checkStoreServices,
  provideStoreServices,
  setStoreClock,
  storeClock,
  STORE_SERVICE_NAMES,
  type StoreClock,
  type StoreServiceName,
  type StoreServices,
} from "./services";
