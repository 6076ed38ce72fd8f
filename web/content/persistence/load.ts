// Reads the settings, media and templates files, brings older contents up to date and applies
// them to the store in one write with `persistedLoaded`.
import { relinkMedia } from "../../media/mediaFiles";
import { normalizeStoredUiZoom } from "../store/uiZoom";
import type { MediaFile, NumberJumpSettings, OutputPreset, Playlist, Template } from "../model";
import {
  DEFAULTS_VERSION,
  normalizePlaylist,
  normalizePresetTransition,
  normalizeTransitionType,
  useAppStore,
  type AppFields,
  type AppState,
} from "../store";
import { loadMedia, loadSettings, loadTemplates } from "./files";
import { dropInlineVideos } from "./inlineVideos";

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
export function __resetLoadSettledForTest(): void {
  loadSettled = false;
}

// ---- the migrations -------------------------------------------------------------------------

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const nonEmptyText = (v: unknown): v is string => typeof v === "string" && v !== "";
const NUMBER_JUMP_KINDS = ["songs", "bible", "liturgy", "media"] as const;

/**
 * Presets come back off air: the store starts with nothing live, and a preset flagged live
 * without a live session confuses the outputs and the phones. Presets aimed at a monitor are
 * re-aimed, since the monitors' numbering may have changed.
 */
export function restorePresets(saved: OutputPreset[]): OutputPreset[] {
  const normalized = saved.map(normalizePresetTransition);
  let currentScreenTaken = normalized.some((p) => p.screenTarget === "current-screen");
  return normalized.map((p) => {
    const off = { ...p, isLive: false };
    if (typeof p.screenTarget !== "string" || !p.screenTarget.startsWith("monitor:")) return off;
    if (currentScreenTaken) return { ...off, screenTarget: "none" };
    currentScreenTaken = true;
    return { ...off, screenTarget: "current-screen" };
  });
}

/** The store fields the settings file gives, migrated. */
export function settingsPatch(settings: Record<string, unknown>, state: AppFields): Partial<AppFields> {
  const patch: Partial<AppFields> = {};

  if (Array.isArray(settings.outputPresets) && settings.outputPresets.length > 0) {
    patch.outputPresets = restorePresets(settings.outputPresets.filter(isObject) as unknown as OutputPreset[]);
    if (patch.outputPresets.length === 0) delete patch.outputPresets;
  }

  if (Array.isArray(settings.playlists)) {
    const saved: Playlist[] = settings.playlists
      .filter((p): p is Record<string, unknown> => isObject(p) && Array.isArray(p.items))
      .map((p) => ({ ...normalizePlaylist(p), cloud: false }));
    const savedIds = new Set(saved.map((p) => p.id));
    const playlists = [...saved, ...state.playlists.filter((p) => p.cloud === true || !savedIds.has(p.id))];
    patch.playlists = playlists;
    if (state.activePlaylistId === null || !playlists.some((p) => p.id === state.activePlaylistId)) {
      patch.activePlaylistId = playlists[0]?.id ?? null;
    }
  }

  if (nonEmptyText(settings.activePresetId)) patch.activePresetId = settings.activePresetId;
  if (nonEmptyText(settings.theme)) patch.theme = settings.theme as AppFields["theme"];
  if (nonEmptyText(settings.fontSize)) patch.fontSize = settings.fontSize as AppFields["fontSize"];
  if (nonEmptyText(settings.appMode)) patch.appMode = settings.appMode as AppFields["appMode"];

  const zoom = normalizeStoredUiZoom(settings.uiZoom);
  if (zoom !== null) patch.uiZoom = zoom;

  if (nonEmptyText(settings.transitionType)) patch.transitionType = normalizeTransitionType(settings.transitionType);

  const defaultsVersion = typeof settings.defaultsVersion === "number" ? settings.defaultsVersion : 0;
  if (!(defaultsVersion >= DEFAULTS_VERSION)) {
    if (settings.transitionType === "fade") patch.transitionType = "rise";
    if (patch.outputPresets) {
      patch.outputPresets = patch.outputPresets.map((p) =>
        p.id === "pr-main" && p.screenTarget === "none" ? { ...p, screenTarget: "current-screen" } : p,
      );
    }
  }

  // The preset the live panel edits must be one of the list.
  const presets = patch.outputPresets ?? state.outputPresets;
  const active = patch.activePresetId ?? state.activePresetId;
  if (presets.length > 0 && !presets.some((p) => p.id === active)) patch.activePresetId = presets[0].id;

  for (const key of ["slideChunkSize", "bibleWordChunk"] as const) {
    const v = settings[key];
    if (typeof v === "number" && Number.isFinite(v)) patch[key] = v;
  }
  for (const key of ["fontAutoScale", "showBibleReference", "remoteEnabled"] as const) {
    const v = settings[key];
    if (typeof v === "boolean") patch[key] = v;
  }
  if (nonEmptyText(settings.bibleRefFormat)) patch.bibleRefFormat = settings.bibleRefFormat as AppFields["bibleRefFormat"];
  if (nonEmptyText(settings.bibleRefPosition)) patch.bibleRefPosition = settings.bibleRefPosition as AppFields["bibleRefPosition"];
  if (nonEmptyText(settings.bibleRefLayout)) patch.bibleRefLayout = settings.bibleRefLayout as AppFields["bibleRefLayout"];

  if (isObject(settings.numberJump)) {
    const jump: NumberJumpSettings = { ...state.numberJump };
    for (const kind of NUMBER_JUMP_KINDS) {
      const v = settings.numberJump[kind];
      if (typeof v === "boolean") jump[kind] = v;
    }
    patch.numberJump = jump;
  }
  return patch;
}

/**
 * Applies the persisted files to the store. Rejects with UnreadableFileError, applying nothing,
 * when one of them exists but cannot be read.
 */
export async function loadPersistedData(store: PersistStore = useAppStore): Promise<void> {
  const [settings, media, fileTemplates] = await Promise.all([loadSettings(), loadMedia(), loadTemplates<Template>()]);
  const state = store.getState();
  const patch: Partial<AppFields> = {};

  const savedTemplates = fileTemplates ?? (settings && Array.isArray(settings.templates) ? (settings.templates as Template[]) : null);
  if (savedTemplates) {
    const templates = dropInlineVideos(savedTemplates);
    if (templates.length > 0) patch.templates = templates;
  }

  if (settings) Object.assign(patch, settingsPatch(settings, state));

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
