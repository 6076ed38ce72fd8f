import type { Plugin } from "vite";
import {
  CONTENT_KEY_MODULE_ID,
  contentKeyModuleSource,
  defaultSettingsPath,
} from "./contentKeySource.mjs";

const RESOLVED_ID = "\0" + CONTENT_KEY_MODULE_ID;

/**
 * Provides "virtual:zlm-content-key" from the build settings, so the pass phrase of the
 * enciphered content is written in no source file and a change of the setting just works.
 */
export function contentKeyPlugin(settingsPath: string = defaultSettingsPath): Plugin {
  return {
    name: "zlm-content-key",
    resolveId(id) {
      return id === CONTENT_KEY_MODULE_ID ? RESOLVED_ID : null;
    },
    load(id) {
      if (id !== RESOLVED_ID) return null;
      this.addWatchFile(settingsPath);
      return contentKeyModuleSource(settingsPath);
    },
  };
}
