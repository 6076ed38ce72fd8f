// Writes the settings, templates and media library files when the store changes: the settings
// (the fields of the settings table) after 400 ms, the media library after 800 ms, and whatever
// is still owed on a flush.
import { useAppStore, type AppState } from "../store";
import { localFiles, type LocalFiles } from "./files";
import { buildSettingsFile, SETTINGS_KEYS } from "./settingsFile";

export const SETTINGS_SAVE_DELAY_MS = 400;
export const MEDIA_SAVE_DELAY_MS = 800;

export interface SaverStore {
  getState(): AppState;
  subscribe(listener: (state: AppState, previous: AppState) => void): () => void;
}

/**
 * Writes the settings file (and the templates file when due); nothing before the load. Answers
 * false when the templates file was due and could not be written.
 */
export async function saveAllSettings(
  forceTemplates = false,
  store: Pick<SaverStore, "getState"> = useAppStore,
  files: LocalFiles = localFiles,
): Promise<boolean> {
  const s = store.getState();
  if (!s.persistedLoaded) return true;
  const templatesWritten =
    forceTemplates || !files.templatesInOwnFile() ? await files.saveTemplates(s.templates) : true;
  await files.saveSettings(buildSettingsFile(s, files.templatesInOwnFile()));
  return templatesWritten;
}

// Edits held back in an open field (the editor's in-place text) that a flush commits first.
const heldEdits = new Set<() => void>();

/** Registers an edit to commit before a flush writes; answers the unregistering function. */
export function holdEditUntilFlush(commit: () => void): () => void {
  heldEdits.add(commit);
  return () => {
    heldEdits.delete(commit);
  };
}

export function commitHeldEdits(): void {
  for (const commit of [...heldEdits]) {
    try {
      commit();
    } catch {
      // a failing commit must not stop the flush of everything else
    }
  }
}

export interface SettingsSaver {
  /** Writes everything still owed and waits for every write in flight. */
  flush(): Promise<void>;
  /** Writes what is still owed (as a flush), then stops following the store; settles as the flush. */
  stop(): Promise<void>;
}

export function startSettingsSaver(store: SaverStore = useAppStore, files: LocalFiles = localFiles): SettingsSaver {
  let settingsTimer: ReturnType<typeof setTimeout> | null = null;
  let mediaTimer: ReturnType<typeof setTimeout> | null = null;
  let templatesPending = false;
  // A settings change not yet written: kept when opening the editor cancels its timer.
  let settingsDirty = false;
  // Templates edited in the open editor and not yet written.
  let editorTemplatesDirty = false;
  // A setting changed while the files were still being read (a zoom stepped at start), which the
  // load keeps: owed to the file once it has loaded, or the next start would take it back.
  let changedWhileLoading = false;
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
    return saveAllSettings(force, store, files).then((written) => (written ? undefined : owed()), owed);
  };
  const saveMediaNow = (): Promise<void> => {
    const s = store.getState();
    return files.saveMedia(s.mediaFiles, s.mediaFolders).catch(() => undefined);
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

    const settingsChanged = SETTINGS_KEYS.some((k) => state[k] !== prev[k]);
    if (!state.persistedLoaded && settingsChanged) changedWhileLoading = true;
    if (state.persistedLoaded) {
      const templatesChanged = state.templates !== prev.templates;
      const editorClosed = wasOpen && !isOpen;
      if (templatesChanged && isOpen) editorTemplatesDirty = true;
      const templatesDue = (templatesChanged && !isOpen) || editorClosed;
      const owedFromLoading = changedWhileLoading && !prev.persistedLoaded;
      changedWhileLoading = false;
      if (settingsChanged || templatesDue || owedFromLoading) {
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

  const saver: SettingsSaver = {
    async flush() {
      commitHeldEdits();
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
      await files.whenWritesSettled();
    },
    stop() {
      // The flush takes the store's state before its first wait, so nothing changed after the
      // stop is written, and nothing owed before it is dropped.
      const owed = saver.flush();
      unsubscribe();
      clearSettingsTimer();
      clearMediaTimer();
      return owed;
    },
  };
  return saver;
}
