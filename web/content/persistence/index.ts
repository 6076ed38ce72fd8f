// The persistence module: the local files, and the load that applies them to the store.
import { provideStoreServices } from "../store";
import { resetAllData } from "./files";
import { loadPersistedData } from "./load";

export * from "./files";
export { dropInlineVideos } from "./inlineVideos";
export { MEDIA_SAVE_DELAY_MS, saveAllSettings, SETTINGS_SAVE_DELAY_MS, startSettingsSaver } from "./saver";
export {
  buildSettingsFile,
  SETTINGS_FIELDS,
  SETTINGS_KEYS,
  SETTINGS_RESET_KEYS,
  type SettingsField,
  type SettingsFile,
  type SettingsKey,
} from "./settingsFile";
export {
  isPersistedLoadSettled,
  LoadSettled,
  loadPersistedData,
  persistedLoad,
  restorePresets,
  settlePersistedLoad,
  settingsPatch,
  subscribePersistedLoadSettled,
  type LoadParts,
  type PersistStore,
} from "./load";

/** Hands the store its load and reset functions; the console's boot calls it. */
export function registerPersistenceServices(): void {
  provideStoreServices({ resetAllData, loadPersistedData: () => loadPersistedData() });
}
