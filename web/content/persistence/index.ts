// The persistence module: the local files, and the load that applies them to the store. Loading
// it hands the store its load and reset functions.
import { provideStoreServices } from "../store";
import { resetAllData } from "./files";
import { loadPersistedData } from "./load";

export * from "./files";
export { dropInlineVideos } from "./inlineVideos";
export {
  isPersistedLoadSettled,
  loadPersistedData,
  settlePersistedLoad,
  settingsPatch,
  subscribePersistedLoadSettled,
  type PersistStore,
} from "./load";

provideStoreServices({ resetAllData, loadPersistedData: () => loadPersistedData() });
