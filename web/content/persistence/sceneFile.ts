// Scene setup files: the templates, presets, playlists and a few display settings of one
// computer, exported to a file and imported on another. A file is read and checked in full
// before anything is written or changed: a bad file must never leave a half import behind.
import { hostPresent } from "../../host/bridge";
import * as hostDialog from "../../host/dialog";
import * as hostFs from "../../host/fs";
import type { OutputPreset, Playlist, Template, TemplateLayerType } from "../model";
import {
  activePresetOf,
  getPresetTransition,
  normalizePlaylist,
  normalizePreset,
  normalizeTransitionType,
  sceneApplied,
  useAppStore,
  type AppFields,
  type AppState,
  type ScenePatch,
} from "../store";
import { buildSettingsFile, dropInlineVideos, localFiles, restorePresets, type LocalFiles } from "./";
import { showSnack } from "../../notice/snack";
import { repairTemplates } from "../records";
import { checkTemplatePictures, largeStoredPictureText } from "../bitmapBound";
import { isExclusiveTarget, isMonitorTarget } from "../targets";

export const SCENE_FILE_EXTENSION = "zlmsn";
export const SCENE_FILTER_NAME = "Zelmora Scene";
export const SCENE_EXPORT_TITLE = "تصدير إعداد المشاهد";
export const SCENE_IMPORT_TITLE = "استيراد إعداد المشاهد";

export interface SceneSettings {
  theme: string;
  fontSize: string;
  appMode: string;
  transitionType: string;
  slideChunkSize: number;
  activePresetId: string;
}

/** The copy saved to the account: the file without `version` and `exportedAt`. */
export interface SceneSetupBody {
  templates: Template[];
  outputPresets: OutputPreset[];
  playlists: Playlist[];
  settings: SceneSettings;
}

export interface SceneSetup extends SceneSetupBody {
  version: 1;
  exportedAt: string;
}

type SceneStore = { getState(): AppState };

export function buildSceneSetupBody(s: AppState): SceneSetupBody {
  return {
    templates: s.templates,
    outputPresets: s.outputPresets,
    playlists: s.playlists,
    settings: {
      theme: s.theme,
      fontSize: s.fontSize,
      appMode: s.appMode,
      // The active preset's transition, else (no preset active) the console's own.
      transitionType: getPresetTransition(activePresetOf(s), s.transitionType),
      slideChunkSize: s.slideChunkSize,
      activePresetId: s.activePresetId,
    },
  };
}

export function buildSceneSetup(s: AppState, now: Date): SceneSetup {
  return { version: 1, exportedAt: now.toISOString(), ...buildSceneSetupBody(s) };
}

/** "scene-setup-<UTC date>.zlmsn". */
export function sceneFileName(exportedAt: string): string {
  return `scene-setup-${exportedAt.slice(0, 10)}.${SCENE_FILE_EXTENSION}`;
}

// ---- export ---------------------------------------------------------------------------------

export interface SceneFileDeps {
  store: SceneStore;
  hasHost: () => boolean;
  saveDialog: typeof hostDialog.save;
  openDialog: typeof hostDialog.open;
  writeText: (path: string, text: string) => Promise<unknown>;
  readText: (path: string) => Promise<string>;
  /** Browser fallbacks: a download, and a file input. */
  download: (text: string, name: string) => void;
  pickBrowserFile: () => Promise<string | null>;
  now: () => Date;
  /** Writes the settings (and templates) files; false when a write failed. */
  writeSettings: (record: Record<string, unknown>, templates: Template[] | null) => Promise<boolean>;
  loadSettings: () => Promise<Record<string, unknown> | null>;
  templatesInOwnFile: () => boolean;
  snack: (text: string) => void;
}

function browserDownload(text: string, name: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function browserPickFile(): Promise<string | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = `.${SCENE_FILE_EXTENSION},.json,application/json`;
    input.onchange = () => {
      const file = input.files?.[0];
      if (!file) return resolve(null);
      file.text().then(resolve, () => resolve(""));
    };
    input.click();
  });
}

/** The deps a run's files answer: the page's, or a test's fresh run. */
export function sceneFilesDeps(
  files: LocalFiles,
): Pick<SceneFileDeps, "writeSettings" | "loadSettings" | "templatesInOwnFile"> {
  return {
    writeSettings: (record, templates) =>
      templates ? files.saveSettingsAndTemplates(record, templates) : files.saveSettings(record),
    loadSettings: () => files.loadSettings(),
    templatesInOwnFile: () => files.templatesInOwnFile(),
  };
}

export const defaultSceneFileDeps: SceneFileDeps = {
  store: useAppStore,
  hasHost: hostPresent,
  saveDialog: hostDialog.save,
  openDialog: hostDialog.open,
  writeText: (path, text) => hostFs.writeTextFile(path, text),
  readText: (path) => hostFs.readTextFile(path),
  download: browserDownload,
  pickBrowserFile: browserPickFile,
  now: () => new Date(),
  ...sceneFilesDeps(localFiles),
  snack: (text) => showSnack(text, "error"),
};

export async function exportSceneSetup(deps: Partial<SceneFileDeps> = {}): Promise<void> {
  const d = { ...defaultSceneFileDeps, ...deps };
  const setup = buildSceneSetup(d.store.getState(), d.now());
  const text = JSON.stringify(setup, null, 2);
  const name = sceneFileName(setup.exportedAt);
  try {
    if (!d.hasHost()) throw new Error("no host");
    const path = await d.saveDialog({
      title: SCENE_EXPORT_TITLE,
      defaultPath: name,
      filters: [{ name: SCENE_FILTER_NAME, extensions: [SCENE_FILE_EXTENSION] }],
    });
    if (!path) return;
    await d.writeText(path, text);
  } catch {
    d.download(text, name);
  }
}

// ---- validation -----------------------------------------------------------------------------

export type SceneImportFailure = "unreadable" | "not-scene" | "version" | "invalid" | "too-large";

/**
 * What one church's scenes can be: a few dozen templates (some with pictures inside them), a
 * handful of outputs, a few hundred playlists. Each preset is an output window, so a file past
 * these is refused before anything of it is built.
 */
export const SCENE_LIMITS = { bytes: 32 * 1024 * 1024, templates: 200, outputPresets: 32, playlists: 500 } as const;

export const SCENE_IMPORT_MESSAGES: Record<SceneImportFailure, string> = {
  unreadable: "تعذّر استيراد إعداد المشاهد: لا يمكن قراءة الملف",
  "not-scene": "تعذّر استيراد إعداد المشاهد: الملف ليس ملف إعداد مشاهد",
  version: "تعذّر استيراد إعداد المشاهد: إصدار الملف غير مدعوم",
  invalid: "تعذّر استيراد إعداد المشاهد: محتوى الملف غير صالح",
  "too-large": `تعذّر استيراد إعداد المشاهد: الملف أكبر مما يحمله إعداد مشاهد (حتى ${SCENE_LIMITS.templates} قالب و${SCENE_LIMITS.outputPresets} مخرجاً و${SCENE_LIMITS.playlists} قائمة تشغيل و${SCENE_LIMITS.bytes / 1024 / 1024} ميجابايت)`,
};

/** What a checked file brings; absent parts leave the current ones in place. */
export interface CheckedScene {
  templates?: Template[];
  outputPresets?: OutputPreset[];
  playlists?: Playlist[];
  settings: Partial<SceneSettings>;
}

export type SceneCheck = { ok: true; scene: CheckedScene } | { ok: false; reason: SceneImportFailure; detail?: string };

class Invalid extends Error {}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === "string";
const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
/** Preset ids become window labels and part of the output address. */
const SAFE_ID = /^[A-Za-z0-9_-]+$/;
const LAYER_TYPES: readonly TemplateLayerType[] = ["background", "text", "image", "video", "shape"];
const FIXED_TARGETS = ["none", "current-screen", "external-window", "remote-screen"];
const SCREEN_MODES = ["current", "default", "black"];
const SETTING_CHOICES: Record<"theme" | "fontSize" | "appMode", readonly string[]> = {
  theme: ["dark", "light", "stage"],
  fontSize: ["sm", "md", "lg"],
  appMode: ["advanced", "simple"],
};

function need(condition: boolean, what: string): asserts condition {
  if (!condition) throw new Invalid(what);
}

function checkTemplates(list: unknown): Template[] {
  need(Array.isArray(list), "templates");
  for (const t of list) {
    need(isRecord(t) && isText(t.id) && t.id !== "", "template id");
    need(Array.isArray(t.layers), "template layers");
    for (const l of t.layers) {
      need(isRecord(l) && isText(l.id) && (LAYER_TYPES as readonly unknown[]).includes(l.type), "layer");
    }
  }
  return list as Template[];
}

function checkPresets(list: unknown): OutputPreset[] {
  need(Array.isArray(list), "outputPresets");
  const seen = new Set<string>();
  for (const p of list) {
    need(isRecord(p), "preset");
    need(isText(p.id) && SAFE_ID.test(p.id) && !seen.has(p.id), "preset id");
    seen.add(p.id);
    need(isText(p.name), "preset name");
    need(
      isText(p.screenTarget) && (FIXED_TARGETS.includes(p.screenTarget) || /^monitor:\d+$/.test(p.screenTarget)),
      "preset target",
    );
    need(p.templateId === undefined || p.templateId === null || isText(p.templateId), "preset template");
    need(
      p.layerVisibility === undefined ||
        (isRecord(p.layerVisibility) && Object.values(p.layerVisibility).every((v) => typeof v === "boolean")),
      "preset layers",
    );
    need(p.screenMode === undefined || SCREEN_MODES.includes(p.screenMode as string), "preset mode");
    need(p.transitionType === undefined || isText(p.transitionType), "preset transition");
    need(p.fontAutoScale === undefined || typeof p.fontAutoScale === "boolean", "preset auto-fit");
    need(p.fontDelta === undefined || isFiniteNumber(p.fontDelta), "preset font");
    for (const key of ["canvasWidth", "canvasHeight"] as const) {
      need(p[key] === undefined || (isFiniteNumber(p[key]) && p[key] > 0), "preset canvas");
    }
  }
  return (list as Record<string, unknown>[]).map((p) => ({
    ...(p as unknown as OutputPreset),
    templateId: (p.templateId as string | null | undefined) ?? null,
    layerVisibility: (p.layerVisibility as Record<string, boolean> | undefined) ?? {},
  }));
}

function checkPlaylists(list: unknown): Playlist[] {
  need(Array.isArray(list), "playlists");
  for (const p of list) need(isRecord(p) && isText(p.id) && Array.isArray(p.items), "playlist");
  return (list as Record<string, unknown>[]).map((p) => ({
    ...normalizePlaylist(p),
    name: isText(p.name) ? p.name : "",
    updatedAt: isFiniteNumber(p.updatedAt) ? p.updatedAt : 0,
    cloud: p.cloud === true,
  }));
}

function checkSettings(value: unknown): Partial<SceneSettings> {
  if (value === undefined) return {};
  need(isRecord(value), "settings");
  const out: Partial<SceneSettings> = {};
  for (const key of ["theme", "fontSize", "appMode"] as const) {
    const v = value[key];
    if (v === undefined || v === "") continue;
    need(isText(v) && SETTING_CHOICES[key].includes(v), key);
    out[key] = v;
  }
  if (value.transitionType !== undefined && value.transitionType !== "") {
    need(isText(value.transitionType), "transitionType");
    out.transitionType = normalizeTransitionType(value.transitionType);
  }
  if (value.slideChunkSize !== undefined) {
    need(Number.isInteger(value.slideChunkSize) && (value.slideChunkSize as number) >= 0, "slideChunkSize");
    out.slideChunkSize = value.slideChunkSize as number;
  }
  if (value.activePresetId !== undefined && value.activePresetId !== "") {
    need(isText(value.activePresetId), "activePresetId");
    out.activePresetId = value.activePresetId;
  }
  return out;
}

/** Checks a parsed file in full. */
export function checkSceneSetup(data: unknown): SceneCheck {
  if (!isRecord(data)) return { ok: false, reason: "not-scene" };
  if (data.version !== 1) return { ok: false, reason: "version" };
  for (const key of ["templates", "outputPresets", "playlists"] as const) {
    const list = data[key];
    if (Array.isArray(list) && list.length > SCENE_LIMITS[key]) return { ok: false, reason: "too-large", detail: key };
  }
  try {
    const scene: CheckedScene = { settings: checkSettings(data.settings) };
    // Beyond what identifies them, template fields of the wrong type are dropped as on load.
    if (data.templates !== undefined) scene.templates = repairTemplates(checkTemplates(data.templates));
    if (data.outputPresets !== undefined) scene.outputPresets = checkPresets(data.outputPresets);
    if (data.playlists !== undefined) scene.playlists = checkPlaylists(data.playlists);
    return { ok: true, scene };
  } catch (err) {
    if (err instanceof Invalid) return { ok: false, reason: "invalid", detail: err.message };
    throw err;
  }
}

export function parseSceneSetup(text: string): SceneCheck {
  if (text.length > SCENE_LIMITS.bytes) return { ok: false, reason: "too-large", detail: "bytes" };
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return { ok: false, reason: "not-scene" };
  }
  return checkSceneSetup(data);
}

// ---- applying -------------------------------------------------------------------------------

/** At most one preset per screen that only one may use; the others are aimed at nothing. */
export function oneOwnerPerExclusiveTarget(presets: OutputPreset[]): OutputPreset[] {
  const taken = new Set<string>();
  return presets.map((p) => {
    if (!isExclusiveTarget(p.screenTarget)) return p;
    if (taken.has(p.screenTarget)) return { ...p, screenTarget: "none" };
    taken.add(p.screenTarget);
    return p;
  });
}

/** The presets an import puts in place: off air, monitor targets re-aimed as at start. */
export function importedPresets(list: OutputPreset[]): OutputPreset[] {
  const off = list.map((p) => normalizePreset({ ...p, isLive: false }));
  const reaimed = off.some((p) => isMonitorTarget(p.screenTarget)) ? restorePresets(off) : off;
  return oneOwnerPerExclusiveTarget(reaimed);
}

/**
 * The store fields a checked scene replaces. A file's scene comes in off air, without inline
 * videos and aimed at this machine's monitors; a scene kept in the account (`asSaved`) comes back
 * as saved, the live flag included.
 */
export function scenePatch(
  scene: CheckedScene,
  s: AppFields,
  { asSaved = false }: { asSaved?: boolean } = {},
): ScenePatch {
  const patch: ScenePatch = {};
  if (scene.playlists) patch.playlists = scene.playlists;
  if (scene.templates && scene.templates.length > 0)
    patch.templates = asSaved ? scene.templates : dropInlineVideos(scene.templates);
  if (scene.outputPresets && scene.outputPresets.length > 0) {
    if (asSaved) {
      // only a foreign row can aim two presets at a screen that one preset may use, and the
      // later ones are then aimed at nothing
      patch.outputPresets = oneOwnerPerExclusiveTarget(
        scene.outputPresets.map((p: OutputPreset) => normalizePreset(p)),
      );
    } else {
      patch.outputPresets = importedPresets(scene.outputPresets);
      patch.isLive = false;
      patch.isBlank = false;
      patch.liveSessionStartTime = null;
    }
  }
  const { settings } = scene;
  if (settings.theme) patch.theme = settings.theme as AppFields["theme"];
  if (settings.fontSize) patch.fontSize = settings.fontSize as AppFields["fontSize"];
  if (settings.appMode) patch.appMode = settings.appMode as AppFields["appMode"];
  if (settings.transitionType) patch.transitionType = normalizeTransitionType(settings.transitionType);
  if (settings.slideChunkSize !== undefined) patch.slideChunkSize = settings.slideChunkSize;
  const presets = patch.outputPresets ?? s.outputPresets;
  const active = settings.activePresetId ?? s.activePresetId;
  // The panel edits the active preset: it must be one of the list. A saved scene keeps this
  // console's active preset when the list still holds it.
  if (presets.some((p) => p.id === active)) patch.activePresetId = active;
  else if (!asSaved) patch.activePresetId = presets[0]?.id ?? active;
  else if (!presets.some((p) => p.id === s.activePresetId) && presets[0]) patch.activePresetId = presets[0].id;
  return patch;
}

type ChosenFile = { text: string } | { failure: SceneImportFailure } | null;

async function readChosenFile(d: SceneFileDeps): Promise<ChosenFile> {
  if (!d.hasHost()) {
    const text = await d.pickBrowserFile();
    if (text === null) return null;
    return text === "" ? { failure: "unreadable" } : { text };
  }
  let path: string | string[] | null;
  try {
    path = await d.openDialog({
      title: SCENE_IMPORT_TITLE,
      filters: [{ name: SCENE_FILTER_NAME, extensions: [SCENE_FILE_EXTENSION, "json"] }],
    });
  } catch {
    return { failure: "unreadable" };
  }
  const chosen = Array.isArray(path) ? path[0] : path;
  if (!chosen) return null;
  try {
    return { text: await d.readText(chosen) };
  } catch {
    return { failure: "unreadable" };
  }
}

export const SCENE_WRITE_FAILED = "تعذّر استيراد إعداد المشاهد: تعذّر حفظ الإعدادات على الجهاز";

/**
 * Puts a checked scene in place: the settings (and the templates, as one pair that a kill cannot
 * tear) are written first, then the store takes the same fields in one change, so the saver that
 * follows writes nothing new. Answers whether it was applied; a failed write changes nothing.
 */
export async function applyCheckedScene(
  scene: CheckedScene,
  deps: Partial<SceneFileDeps> = {},
  { asSaved = false }: { asSaved?: boolean } = {},
): Promise<boolean> {
  const d = { ...defaultSceneFileDeps, ...deps };
  let current: Record<string, unknown> | null;
  try {
    current = await d.loadSettings();
  } catch {
    d.snack(SCENE_IMPORT_MESSAGES.unreadable);
    return false;
  }
  const before = d.store.getState();
  const patch = scenePatch(scene, before, { asSaved });
  // its pictures are in the data folder already: told before any window draws them
  for (const told of patch.templates ? await checkTemplatePictures(patch.templates) : [])
    d.snack(largeStoredPictureText(told.name, told.refusal));
  const after: AppState = { ...before, ...sceneApplied(before, patch) };
  const inOwnFile = d.templatesInOwnFile();
  const record = { ...(current ?? {}), ...buildSettingsFile(after, inOwnFile) };
  const written = await d.writeSettings(record, inOwnFile && patch.templates ? after.templates : null);
  if (!written) {
    d.snack(SCENE_WRITE_FAILED);
    return false;
  }
  d.store.getState().applyScene(patch);
  return true;
}

/**
 * Reads a scene file chosen by the operator, checks it whole, writes the settings and then
 * updates the store from the same data. Answers whether the setup was imported.
 */
export async function importSceneSetup(deps: Partial<SceneFileDeps> = {}): Promise<boolean> {
  const d = { ...defaultSceneFileDeps, ...deps };
  const fail = (reason: SceneImportFailure) => {
    d.snack(SCENE_IMPORT_MESSAGES[reason]);
    return false;
  };
  const chosen = await readChosenFile(d);
  if (chosen === null) return false;
  if ("failure" in chosen) return fail(chosen.failure);
  const check = parseSceneSetup(chosen.text);
  if (!check.ok) return fail(check.reason);
  return applyCheckedScene(check.scene, d);
}
