// Writes the console's settings, templates and media library when they change, and flushes
// whatever is still owed when the console window is asked to close.
import { useEffect } from "react";
import { hostPresent } from "../host/bridge";
import { getCurrentWindow } from "../host/windows";
import {
  saveMedia,
  saveSettings,
  saveTemplates,
  templatesInOwnFile,
  whenWritesSettled,
} from "../content/persistence/files";
import type { NumberJumpSettings, OutputPreset, Playlist, Template } from "../content/model";
import { DEFAULTS_VERSION, useAppStore, type AppState } from "../content/store";
import type { UiZoom } from "../content/store/uiZoom";

export const SETTINGS_SAVE_DELAY_MS = 400;
export const MEDIA_SAVE_DELAY_MS = 800;

export interface SettingsFile {
  version: 1;
  templates: Template[];
  outputPresets: OutputPreset[];
  playlists: Playlist[];
  theme: string;
  fontSize: string;
  appMode: string;
  uiZoom: UiZoom;
  transitionType: string;
  slideChunkSize: number;
  activePresetId: string;
  fontAutoScale: boolean;
  showBibleReference: boolean;
  bibleRefFormat: string;
  bibleRefPosition: string;
  bibleRefLayout: string;
  bibleWordChunk: number;
  numberJump: NumberJumpSettings;
  remoteEnabled: boolean;
  defaultsVersion: number;
}

const WATCHED_FIELDS = [
  "outputPresets",
  "playlists",
  "theme",
  "fontSize",
  "appMode",
  "uiZoom",
  "transitionType",
  "slideChunkSize",
  "activePresetId",
  "fontAutoScale",
  "showBibleReference",
  "bibleRefFormat",
  "bibleRefPosition",
  "bibleRefLayout",
  "bibleWordChunk",
  "numberJump",
  "remoteEnabled",
] as const satisfies readonly (keyof AppState)[];

export interface SaverStore {
  getState(): AppState;
  subscribe(listener: (state: AppState, previous: AppState) => void): () => void;
}

/** The settings record, keys in the file's order. */
export function buildSettingsFile(s: AppState, templatesInFile: boolean): SettingsFile {
  return {
    version: 1,
    templates: templatesInFile ? [] : s.templates,
    outputPresets: s.outputPresets,
    playlists: s.playlists.filter((p) => p.cloud !== true),
    theme: s.theme,
    fontSize: s.fontSize,
    appMode: s.appMode,
    uiZoom: s.uiZoom,
    transitionType: s.transitionType,
    slideChunkSize: s.slideChunkSize,
    activePresetId: s.activePresetId,
    fontAutoScale: s.fontAutoScale,
    showBibleReference: s.showBibleReference,
    bibleRefFormat: s.bibleRefFormat,
    bibleRefPosition: s.bibleRefPosition,
    bibleRefLayout: s.bibleRefLayout,
    bibleWordChunk: s.bibleWordChunk,
    numberJump: s.numberJump,
    remoteEnabled: s.remoteEnabled,
    defaultsVersion: DEFAULTS_VERSION,
  };
}

/**
 * Writes the settings file (and the templates file when due); nothing before the load. Answers
 * false when the templates file was due and could not be written.
 */
export async function saveAllSettings(forceTemplates = false, store: Pick<SaverStore, "getState"> = useAppStore): Promise<boolean> {
  const s = store.getState();
  if (!s.persistedLoaded) return true;
  const templatesWritten = forceTemplates || !templatesInOwnFile() ? await saveTemplates(s.templates) : true;
  await saveSettings(buildSettingsFile(s, templatesInOwnFile()));
  return templatesWritten;
}

export interface SettingsSaver {
  /** Writes everything still owed and waits for every write in flight. */
  flush(): Promise<void>;
  stop(): void;
}

export function startSettingsSaver(store: SaverStore = useAppStore): SettingsSaver {
  let settingsTimer: ReturnType<typeof setTimeout> | null = null;
  let mediaTimer: ReturnType<typeof setTimeout> | null = null;
  let templatesPending = false;
  // A settings change not yet written: kept when opening the editor cancels its timer.
  let settingsDirty = false;
  // Templates edited in the open editor and not yet written.
  let editorTemplatesDirty = false;
  let previous = store.getState();

  // The editor's unsaved template edits are written only on a close request.
  const saveSettingsNow = (withEditorTemplates = false): Promise<void> => {
    const force = templatesPending || (withEditorTemplates && editorTemplatesDirty);
    templatesPending = false;
    settingsDirty = false;
    if (force) editorTemplatesDirty = false;
    // Templates that could not be written stay owed: the next save (or the close) tries again.
    const owed = () => {
      if (force) templatesPending = true;
    };
    return saveAllSettings(force, store).then((written) => (written ? undefined : owed()), owed);
  };
  const saveMediaNow = (): Promise<void> => {
    const s = store.getState();
    return saveMedia(s.mediaFiles, s.mediaFolders).catch(() => undefined);
  };
  const clearSettingsTimer = () => {
    if (settingsTimer !== null) clearTimeout(settingsTimer);
    settingsTimer = null;
  };
  const clearMediaTimer = () => {
    if (mediaTimer !== null) clearTimeout(mediaTimer);
    mediaTimer = null;
  };

  const unsubscribe = store.subscribe((state) => {
    const prev = previous;
    const wasOpen = prev.editingTemplateId !== null;
    const isOpen = state.editingTemplateId !== null;

    if (!wasOpen && isOpen && settingsTimer !== null) {
      clearSettingsTimer();
      previous = state;
      return;
    }

    if (state.persistedLoaded) {
      const templatesChanged = state.templates !== prev.templates;
      const editorClosed = wasOpen && !isOpen;
      if (templatesChanged && isOpen) editorTemplatesDirty = true;
      const templatesDue = (templatesChanged && !isOpen) || editorClosed;
      if (WATCHED_FIELDS.some((k) => state[k] !== prev[k]) || templatesDue) {
        if (templatesDue) templatesPending = true;
        settingsDirty = true;
        clearSettingsTimer();
        settingsTimer = setTimeout(
          () => {
            settingsTimer = null;
            void saveSettingsNow();
          },
          editorClosed ? 0 : SETTINGS_SAVE_DELAY_MS,
        );
      }
      if (state.mediaFiles !== prev.mediaFiles || state.mediaFolders !== prev.mediaFolders) {
        clearMediaTimer();
        mediaTimer = setTimeout(() => {
          mediaTimer = null;
          void saveMediaNow();
        }, MEDIA_SAVE_DELAY_MS);
      }
    }
    previous = state;
  });

  return {
    async flush() {
      const tasks: Promise<void>[] = [];
      if (settingsTimer !== null || settingsDirty || editorTemplatesDirty || templatesPending) {
        clearSettingsTimer();
        tasks.push(saveSettingsNow(true));
      }
      if (mediaTimer !== null) {
        clearMediaTimer();
        tasks.push(saveMediaNow());
      }
      await Promise.allSettled(tasks);
      await whenWritesSettled();
    },
    stop() {
      unsubscribe();
      clearSettingsTimer();
      clearMediaTimer();
    },
  };
}

/**
 * Takes over the console window's close requests: the account flush and the saver's flush run
 * together, and the window closes when both have finished, whatever their outcome.
 */
export async function installCloseRequestFlush(
  saver: Pick<SettingsSaver, "flush">,
  flushAccountSync: () => Promise<unknown> = () => Promise.resolve(),
): Promise<() => void> {
  const win = getCurrentWindow();
  let closing: Promise<void> | null = null;
  return win.onCloseRequested(() => {
    closing ??= (async () => {
      const account = Promise.resolve().then(flushAccountSync);
      await Promise.allSettled([account, saver.flush()]);
      await win.destroy().catch(() => undefined);
    })();
    return closing;
  });
}

/** Runs the saver and the close-request flush while the console root is mounted. */
export function useSettingsSaver(flushAccountSync?: () => Promise<unknown>): void {
  useEffect(() => {
    const saver = startSettingsSaver();
    let stopClose: (() => void) | null = null;
    let stopped = false;
    if (hostPresent()) {
      installCloseRequestFlush(saver, flushAccountSync)
        .then((stop) => (stopped ? stop() : (stopClose = stop)))
        .catch(() => undefined);
    }
    return () => {
      stopped = true;
      stopClose?.();
      saver.stop();
    };
  }, [flushAccountSync]);
}
