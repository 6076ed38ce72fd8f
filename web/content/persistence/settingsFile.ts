// The settings file, field by field: one table says which store fields are persisted, how a
// stored value is read back (normalised, or dropped), and which ones a reset restores. The load,
// the saver and the reset all read it.
import type { NumberJumpSettings, OutputPreset, Playlist, Template } from "../model";
import { DEFAULTS_VERSION, normalizePlaylist, normalizePreset, normalizeTransitionType } from "../store/defaults";
import { repairPresets } from "../records";
import type { AppFields, PersistedPatch } from "../store/state";
import { normalizeStoredUiZoom, type UiZoom } from "../store/uiZoom";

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

/** The store fields kept in the settings file (the templates have their own handling). */
export type SettingsKey = Exclude<keyof SettingsFile, "version" | "templates" | "defaultsVersion">;

export interface SettingsField<K extends SettingsKey = SettingsKey> {
  key: K;
  /** The stored value as the store takes it; undefined leaves the store's value. */
  load(value: unknown, state: AppFields): AppFields[K] | undefined;
  /** The value written; the store's own when absent. */
  save?(state: AppFields): SettingsFile[K];
  /** Whether a reset brings the field back to its initial value. */
  reset: boolean;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const nonEmptyText = (v: unknown): v is string => typeof v === "string" && v !== "";
const NUMBER_JUMP_KINDS = ["songs", "bible", "liturgy", "media"] as const;

const text =
  <T extends string>() =>
  (v: unknown): T | undefined =>
    nonEmptyText(v) ? (v as T) : undefined;
const finiteNumber = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
/** A count of words or lines: a whole number from 0. */
const count = (v: unknown): number | undefined =>
  typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= 10_000 ? v : undefined;
const oneOf =
  <T extends string>(choices: readonly T[]) =>
  (v: unknown): T | undefined =>
    typeof v === "string" && (choices as readonly string[]).includes(v) ? (v as T) : undefined;
const flag = (v: unknown): boolean | undefined => (typeof v === "boolean" ? v : undefined);

/**
 * Presets come back off air: the store starts with nothing live, and a preset flagged live
 * without a live session confuses the outputs and the phones. Presets aimed at a monitor are
 * re-aimed, since the monitors' numbering may have changed.
 */
export function restorePresets(saved: OutputPreset[]): OutputPreset[] {
  const normalized = saved.map(normalizePreset);
  let currentScreenTaken = normalized.some((p) => p.screenTarget === "current-screen");
  return normalized.map((p) => {
    const off = { ...p, isLive: false };
    if (typeof p.screenTarget !== "string" || !p.screenTarget.startsWith("monitor:")) return off;
    if (currentScreenTaken) return { ...off, screenTarget: "none" };
    currentScreenTaken = true;
    return { ...off, screenTarget: "current-screen" };
  });
}

function field<K extends SettingsKey>(f: SettingsField<K>): SettingsField<K> {
  return f;
}

/** Every persisted setting, in the file's order. */
export const SETTINGS_FIELDS = [
  field({
    key: "outputPresets",
    reset: true,
    load(v) {
      if (!Array.isArray(v) || v.length === 0) return undefined;
      const presets = restorePresets(repairPresets(v));
      return presets.length > 0 ? presets : undefined;
    },
  }),
  field({
    key: "playlists",
    // A reset keeps the account's playlists (the reset applies that itself).
    reset: true,
    load(v, state) {
      if (!Array.isArray(v)) return undefined;
      const saved: Playlist[] = v
        .filter((p): p is Record<string, unknown> => isObject(p) && Array.isArray(p.items) && typeof p.id === "string")
        .map((p) => ({
          ...normalizePlaylist(p),
          name: typeof p.name === "string" ? p.name : "",
          updatedAt: typeof p.updatedAt === "number" && Number.isFinite(p.updatedAt) ? p.updatedAt : 0,
          cloud: false,
        }));
      const savedIds = new Set(saved.map((p) => p.id));
      return [...saved, ...state.playlists.filter((p) => p.cloud === true || !savedIds.has(p.id))];
    },
    save: (s) => s.playlists.filter((p) => p.cloud !== true),
  }),
  field({ key: "theme", reset: true, load: oneOf<AppFields["theme"]>(["dark", "light", "stage"]) }),
  field({ key: "fontSize", reset: true, load: oneOf<AppFields["fontSize"]>(["sm", "md", "lg"]) }),
  field({ key: "appMode", reset: true, load: oneOf<AppFields["appMode"]>(["advanced", "simple"]) }),
  field({ key: "uiZoom", reset: true, load: (v) => normalizeStoredUiZoom(v) ?? undefined }),
  field({
    key: "transitionType",
    reset: true,
    load: (v) => (nonEmptyText(v) ? normalizeTransitionType(v) : undefined),
  }),
  field({ key: "slideChunkSize", reset: true, load: count }),
  field({ key: "activePresetId", reset: true, load: text() }),
  field({ key: "fontAutoScale", reset: false, load: flag }),
  field({ key: "showBibleReference", reset: false, load: flag }),
  field({ key: "bibleRefFormat", reset: false, load: text() }),
  field({ key: "bibleRefPosition", reset: false, load: text() }),
  field({ key: "bibleRefLayout", reset: false, load: text() }),
  field({ key: "bibleWordChunk", reset: false, load: count }),
  field({
    key: "numberJump",
    reset: false,
    load(v, state) {
      if (!isObject(v)) return undefined;
      const jump: NumberJumpSettings = { ...state.numberJump };
      for (const kind of NUMBER_JUMP_KINDS) {
        const on = v[kind];
        if (typeof on === "boolean") jump[kind] = on;
      }
      return jump;
    },
  }),
  field({ key: "remoteEnabled", reset: false, load: flag }),
] as const satisfies readonly SettingsField[];

/** The persisted store fields, in the file's order. */
export const SETTINGS_KEYS: readonly SettingsKey[] = SETTINGS_FIELDS.map((f) => f.key);

/** The persisted fields a reset restores. */
export const SETTINGS_RESET_KEYS: readonly SettingsKey[] = SETTINGS_FIELDS.filter((f) => f.reset).map((f) => f.key);

/** The settings record, keys in the file's order. */
export function buildSettingsFile(s: AppFields, templatesInFile: boolean): SettingsFile {
  const record: Record<string, unknown> = { version: 1, templates: templatesInFile ? [] : s.templates };
  for (const f of SETTINGS_FIELDS as readonly SettingsField[]) record[f.key] = f.save ? f.save(s) : s[f.key];
  record.defaultsVersion = DEFAULTS_VERSION;
  return record as unknown as SettingsFile;
}

/** The store fields the settings file gives, normalised field by field, then migrated. */
export function settingsPatch(settings: Record<string, unknown>, state: AppFields): PersistedPatch {
  const patch: Record<string, unknown> = {};
  for (const f of SETTINGS_FIELDS as readonly SettingsField[]) {
    const value = f.load(settings[f.key], state);
    if (value !== undefined) patch[f.key] = value;
  }
  const out = patch as PersistedPatch;

  if (
    out.playlists &&
    (state.activePlaylistId === null || !out.playlists.some((p) => p.id === state.activePlaylistId))
  ) {
    out.activePlaylistId = out.playlists[0]?.id ?? null;
  }

  const defaultsVersion = typeof settings.defaultsVersion === "number" ? settings.defaultsVersion : 0;
  if (!(defaultsVersion >= DEFAULTS_VERSION)) {
    if (settings.transitionType === "fade") out.transitionType = "rise";
    if (out.outputPresets) {
      out.outputPresets = out.outputPresets.map((p) =>
        p.id === "pr-main" && p.screenTarget === "none" ? { ...p, screenTarget: "current-screen" } : p,
      );
    }
  }

  // The preset the live panel edits must be one of the list.
  const presets = out.outputPresets ?? state.outputPresets;
  const active = out.activePresetId ?? state.activePresetId;
  if (presets.length > 0 && !presets.some((p) => p.id === active)) out.activePresetId = presets[0].id;
  return out;
}
