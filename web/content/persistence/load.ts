// Reads the settings, media and templates files, brings older contents up to date and applies
// them to the store in one write with `persistedLoaded`.
import { relinkMedia } from "./mediaFiles";
import { Listeners } from "../../ui/listeners";
import { isSvgName } from "../pictureCost";
import { tellRefusedTemplatePictures } from "../bitmapBound";
import type { OutputPreset, Template } from "../model";
import { useAppStore, type AppState, type PersistedPatch } from "../store";
import { localFiles, type LocalFiles } from "./files";
import { renewListenerAddresses } from "./fileAddresses";
import { dropInlineVideos } from "./inlineVideos";
import { repairTemplates } from "../records";
import { settingsPatch } from "./settingsFile";
import { clampUiZoom, resolveUiZoom } from "../store/uiZoom";

export { restorePresets } from "./settingsFile";
export { settingsPatch };

export interface PersistStore {
  getState(): AppState;
}

// ---- whether the load has settled (success, or the boot's final failure) -------------------

/**
 * Tells, once, that the page's files have been applied or will not be. Its members are bound, so
 * that a view hands them to `useSyncExternalStore` as they are.
 */
export class LoadSettled {
  private settled = false;
  private readonly listeners = new Listeners();

  /** The boot calls this after its last failed attempt; a successful load calls it itself. */
  readonly settle = (): void => {
    if (this.settled) return;
    this.settled = true;
    this.listeners.notify();
  };
  readonly isSettled = (): boolean => this.settled;
  readonly subscribe = (listener: () => void): (() => void) => this.listeners.add(listener);
}

/** The console page's: made once with the page, as its files are. */
export const persistedLoad = new LoadSettled();
export const { settle: settlePersistedLoad, isSettled: isPersistedLoadSettled } = persistedLoad;
export const subscribePersistedLoadSettled = persistedLoad.subscribe;

/** What a load reads and whom it tells: the page's own unless a test hands fresh ones. */
export interface LoadParts {
  files?: LocalFiles;
  settled?: LoadSettled;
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
export async function loadPersistedData(store: PersistStore = useAppStore, parts: LoadParts = {}): Promise<void> {
  const { files = localFiles, settled = persistedLoad } = parts;
  const zoomBefore = store.getState().uiZoom;
  await files.finishPairedWrite();
  const [settings, media, fileTemplates] = await Promise.all([
    files.loadSettings(),
    files.loadMedia(),
    files.loadTemplates<Template>(),
  ]);
  const state = store.getState();
  const patch: PersistedPatch = {};

  const savedTemplates =
    fileTemplates ?? (settings && Array.isArray(settings.templates) ? (settings.templates as Template[]) : null);
  if (savedTemplates) {
    // Inline videos go first (their notice names them), then whatever cannot be drawn; the
    // listener addresses of an earlier run point at this run's listener.
    const templates = renewListenerAddresses(repairTemplates(dropInlineVideos(savedTemplates)));
    // before any window draws them: a picture past the bounds is decoded whole by each page
    await tellRefusedTemplatePictures(templates);
    if (templates.length > 0) patch.templates = templates;
  }

  if (settings) Object.assign(patch, settingsPatch(settings, state));
  // Likewise a zoom stepped while the files were read: the saved one would take the key back. The
  // console showed the saved zoom meanwhile (the one last applied), so the steps count from it. An
  // automatic zoom counts from the window's size now: the window may have grown since the read began.
  if (state.uiZoom !== zoomBefore) {
    const steps = resolveUiZoom(state.uiZoom, state.uiZoomAuto) - resolveUiZoom(zoomBefore, state.uiZoomAuto);
    if (patch.uiZoom === undefined) delete patch.uiZoom;
    else patch.uiZoom = clampUiZoom(resolveUiZoom(patch.uiZoom, state.uiZoomAuto) + steps);
  }
  if (patch.outputPresets) patch.outputPresets = keepPutOnAir(patch.outputPresets, store.getState().outputPresets);

  if (media.files.length > 0 || media.folders.length > 0) {
    // an SVG file is drawn only once the relink below has told what it costs
    patch.mediaFiles = media.files.map((f) => (f.path && isSvgName(f.path) ? { ...f, url: "" } : f));
    patch.mediaFolders = media.folders;
  }

  store.getState().applyPersisted(patch);
  settled.settle();

  if (patch.mediaFiles && patch.mediaFiles.length > 0) {
    // fresh addresses at once, each picture's once it is told
    void relinkMedia(patch.mediaFiles, (relinked) => store.getState().applyRelinkedMedia(relinked)).catch(
      () => undefined,
    );
  }
}
