// Reads the settings, media and templates files, brings older contents up to date and applies
// them to the store in one write with `persistedLoaded`.
import { relinkMedia } from "./mediaFiles";
import type { MediaFile, OutputPreset, Template } from "../model";
import { useAppStore, type AppFields, type AppState } from "../store";
import { finishPairedWrite, loadMedia, loadSettings, loadTemplates } from "./files";
import { renewListenerAddresses } from "./fileAddresses";
import { dropInlineVideos } from "./inlineVideos";
import { repairTemplates } from "../records";
import { settingsPatch } from "./settingsFile";
import { clampUiZoom, resolveUiZoom } from "../store/uiZoom";

export { restorePresets } from "./settingsFile";
export { settingsPatch };

export interface PersistStore {
  getState(): AppState;
  setState(patch: Partial<AppState>): void;
}

// ---- whether the load has settled (success, or the boot's final failure) -------------------

let loadSettled = false;
const settledListeners = new Set<() => void>();

/** The boot calls this after its last failed attempt; a successful load calls it itself. */
export function settlePersistedLoad(): void {
  if (loadSettled) return;
  loadSettled = true;
  for (const l of [...settledListeners]) l();
}
export function isPersistedLoadSettled(): boolean {
  return loadSettled;
}
export function subscribePersistedLoadSettled(listener: () => void): () => void {
  settledListeners.add(listener);
  return () => settledListeners.delete(listener);
}
/** For tests. */
export function resetLoadSettledForTest(): void {
  loadSettled = false;
}

/**
 * A preset the operator put on air while the files were still being read stays on air in its
 * saved form (same id, a screen to go to): the read must not take back a key pressed at start.
 */
function keepPutOnAir(saved: OutputPreset[], now: OutputPreset[]): OutputPreset[] {
  const live = new Set(now.filter((p) => p.isLive).map((p) => p.id));
  if (live.size === 0) return saved;
  return saved.map((p) => (live.has(p.id) && p.screenTarget !== "none" ? { ...p, isLive: true } : p));
}

/**
 * Applies the persisted files to the store. Rejects with UnreadableFileError, applying nothing,
 * when one of them exists but cannot be read.
 */
export async function loadPersistedData(store: PersistStore = useAppStore): Promise<void> {
  const { uiZoom: zoomBefore, uiZoomAuto: autoBefore } = store.getState();
  await finishPairedWrite();
  const [settings, media, fileTemplates] = await Promise.all([loadSettings(), loadMedia(), loadTemplates<Template>()]);
  const state = store.getState();
  const patch: Partial<AppFields> = {};

  const savedTemplates =
    fileTemplates ?? (settings && Array.isArray(settings.templates) ? (settings.templates as Template[]) : null);
  if (savedTemplates) {
    // Inline videos go first (their notice names them), then whatever cannot be drawn; the
    // listener addresses of an earlier run point at this run's listener.
    const templates = renewListenerAddresses(repairTemplates(dropInlineVideos(savedTemplates)));
    if (templates.length > 0) patch.templates = templates;
  }

  if (settings) Object.assign(patch, settingsPatch(settings, state));
  // Likewise a zoom stepped while the files were read: the saved one would take the key back. The
  // console showed the saved zoom meanwhile (the one last applied), so the steps count from it.
  if (state.uiZoom !== zoomBefore) {
    const steps = resolveUiZoom(state.uiZoom, state.uiZoomAuto) - resolveUiZoom(zoomBefore, autoBefore);
    if (patch.uiZoom === undefined) delete patch.uiZoom;
    else patch.uiZoom = clampUiZoom(resolveUiZoom(patch.uiZoom, state.uiZoomAuto) + steps);
  }
  if (patch.outputPresets) patch.outputPresets = keepPutOnAir(patch.outputPresets, store.getState().outputPresets);

  if (media.files.length > 0 || media.folders.length > 0) {
    patch.mediaFiles = media.files;
    patch.mediaFolders = media.folders;
  }

  store.setState({ ...patch, persistedLoaded: true });
  settlePersistedLoad();

  if (patch.mediaFiles && patch.mediaFiles.length > 0) {
    void relinkMedia(patch.mediaFiles)
      .then((relinked) => {
        const byId = new Map<string, MediaFile>(relinked.map((f) => [f.id, f]));
        const current = store.getState().mediaFiles;
        if (!current.some((f) => byId.has(f.id))) return;
        // Only the address and the missing mark come from the check: a record the operator
        // changed meanwhile (renamed, moved to a folder) keeps those changes.
        const withLink = (f: MediaFile): MediaFile => {
          const r = byId.get(f.id);
          if (!r || r.path !== f.path) return f;
          const { missing: _old, ...rest } = f;
          return r.missing ? { ...rest, url: r.url, missing: true } : { ...rest, url: r.url };
        };
        store.setState({ mediaFiles: current.map(withLink) });
      })
      .catch(() => undefined);
  }
}
