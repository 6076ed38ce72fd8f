// Repairs records read from stored files: each field of the wrong type is dropped (the
// renderers then use their defaults), and a record without what identifies it is dropped whole.
// Files that other versions, hand edits or damage touched must never put a value the store's
// types do not allow in front of a renderer.
import type {
  MediaFile,
  MediaFileType,
  MediaFolder,
  MediaPage,
  OutputPreset,
  Slide,
  Song,
  Template,
  TemplateLayer,
  TemplateLayerType,
} from "./model";
import { BUILTIN_SONG_TAG } from "./songs";

type Kind = "string" | "number" | "boolean" | readonly string[];
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const fits = (kind: Kind, v: unknown): boolean =>
  typeof kind === "string"
    ? kind === "number"
      ? typeof v === "number" && Number.isFinite(v)
      : typeof v === kind
    : typeof v === "string" && kind.includes(v);

export const LAYER_TYPES: readonly TemplateLayerType[] = ["background", "text", "image", "video", "shape"];
const FITS3 = ["contain", "cover", "fill"] as const;

const LAYER_FIELDS: Record<string, Kind> = {
  locked: "boolean",
  x: "number",
  y: "number",
  w: "number",
  h: "number",
  rotation: "number",
  opacity: "number",
  bgType: ["color", "gradient", "image", "video"],
  bgColor: "string",
  bgGradientFrom: "string",
  bgGradientTo: "string",
  bgUrl: "string",
  isDynamic: "boolean",
  dynamicSource: ["current", "next", "previous", "reference"],
  staticText: "string",
  liturgyLanguage: ["arabic", "coptic", "copticArabic", "english"],
  fontFamily: "string",
  fontSize: "number",
  fontWeight: ["normal", "bold"],
  fontStyle: ["normal", "italic"],
  color: "string",
  textAlign: ["left", "center", "right"],
  textVerticalAlign: ["top", "middle", "bottom"],
  fontAutoScale: "boolean",
  textOutlineWidth: "number",
  textOutlineColor: "string",
  textOutlinePosition: ["outside", "center", "inside"],
  textShadowColor: "string",
  textShadowOffsetX: "number",
  textShadowOffsetY: "number",
  textShadowBlur: "number",
  imageUrl: "string",
  imageFit: ["contain", "cover"],
  imageOpacity: "number",
  imageOutlineWidth: "number",
  imageOutlineColor: "string",
  imageShadowColor: "string",
  imageShadowOffsetX: "number",
  imageShadowOffsetY: "number",
  imageShadowBlur: "number",
  videoUrl: "string",
  videoFit: FITS3,
  videoLoop: "boolean",
  videoMuted: "boolean",
  videoOpacity: "number",
  shapeKind: ["circle", "triangle", "line"],
  fill: "string",
  strokeColor: "string",
  strokeWidth: "number",
};

/** Copies the fields of `v` that fit their kind; unknown fields stay as they are. */
function keepFitting(v: Record<string, unknown>, fields: Record<string, Kind>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, value] of Object.entries(v)) {
    const kind = fields[k];
    if (kind === undefined || fits(kind, value)) out[k] = value;
  }
  return out;
}

export function repairLayer(v: unknown): TemplateLayer | null {
  if (!isRecord(v) || typeof v.id !== "string" || v.id === "" || !fits(LAYER_TYPES, v.type)) return null;
  const out = keepFitting(v, LAYER_FIELDS);
  out.name = typeof v.name === "string" ? v.name : "";
  out.visible = typeof v.visible === "boolean" ? v.visible : true;
  return out as unknown as TemplateLayer;
}

export function repairTemplate(v: unknown): Template | null {
  if (!isRecord(v) || typeof v.id !== "string" || v.id === "") return null;
  const layers = Array.isArray(v.layers) ? v.layers.map(repairLayer).filter((l): l is TemplateLayer => l !== null) : [];
  const seen = new Set<string>();
  const out: Record<string, unknown> = {
    ...v,
    name: typeof v.name === "string" ? v.name : "",
    defaultImageUrl: typeof v.defaultImageUrl === "string" ? v.defaultImageUrl : "",
    // Layer ids key the editor's selection and each preset's visibility: the first of a twin wins.
    layers: layers.filter((l) => !seen.has(l.id) && (seen.add(l.id), true)),
  };
  if (typeof v.mergeMissingLanguage !== "boolean") delete out.mergeMissingLanguage;
  return out as unknown as Template;
}

/** The templates of a stored list that can be drawn, each once by id (the first wins). */
export function repairTemplates(list: readonly unknown[]): Template[] {
  const seen = new Set<string>();
  const out: Template[] = [];
  for (const t of list.map(repairTemplate)) if (t && !seen.has(t.id)) (seen.add(t.id), out.push(t));
  return out;
}

/** Preset ids become window labels and part of the output address. */
export const SAFE_PRESET_ID = /^[A-Za-z0-9_-]+$/;
const FIXED_TARGETS = ["none", "current-screen", "external-window", "remote-screen"];

export function repairPreset(v: unknown): OutputPreset | null {
  if (!isRecord(v) || typeof v.id !== "string" || !SAFE_PRESET_ID.test(v.id)) return null;
  const out = keepFitting(v, {
    screenMode: ["current", "default", "black"],
    transitionType: "string",
    fontDelta: "number",
    fontAutoScale: "boolean",
  });
  out.name = typeof v.name === "string" ? v.name : v.id;
  out.screenTarget =
    typeof v.screenTarget === "string" &&
    (FIXED_TARGETS.includes(v.screenTarget) || /^monitor:\d+$/.test(v.screenTarget))
      ? v.screenTarget
      : "none";
  out.templateId = typeof v.templateId === "string" ? v.templateId : null;
  out.layerVisibility = isRecord(v.layerVisibility)
    ? Object.fromEntries(Object.entries(v.layerVisibility).filter(([, on]) => typeof on === "boolean"))
    : {};
  out.isLive = v.isLive === true;
  for (const key of ["canvasWidth", "canvasHeight"] as const) {
    if (typeof v[key] === "number" && Number.isFinite(v[key]) && (v[key] as number) > 0) out[key] = v[key];
    else delete out[key];
  }
  return out as unknown as OutputPreset;
}

/** The presets of a stored list, each once by id (the first wins). */
export function repairPresets(list: readonly unknown[]): OutputPreset[] {
  const seen = new Set<string>();
  const out: OutputPreset[] = [];
  for (const p of list.map(repairPreset)) if (p && !seen.has(p.id)) (seen.add(p.id), out.push(p));
  return out;
}

const MEDIA_TYPES: readonly MediaFileType[] = ["image", "video", "pdf", "ppt"];

function repairPage(v: unknown, n: number): MediaPage | null {
  if (!isRecord(v)) return null;
  return {
    id: typeof v.id === "string" ? v.id : `pg-${n}`,
    index: typeof v.index === "number" && Number.isInteger(v.index) && v.index >= 0 ? v.index : n,
    label: typeof v.label === "string" ? v.label : "",
  };
}

export function repairMediaFile(v: unknown): MediaFile | null {
  if (!isRecord(v) || typeof v.id !== "string" || v.id === "" || !fits(MEDIA_TYPES, v.type)) return null;
  if (typeof v.url !== "string" && typeof v.path !== "string") return null;
  const { missing: _missing, ...rest } = v;
  const out: Record<string, unknown> = {
    ...rest,
    name: typeof v.name === "string" ? v.name : "",
    url: typeof v.url === "string" ? v.url : "",
    pages: Array.isArray(v.pages) ? v.pages.map(repairPage).filter((p): p is MediaPage => p !== null) : [],
  };
  if (typeof v.path !== "string") delete out.path;
  if (typeof v.folderId !== "string") delete out.folderId;
  return out as unknown as MediaFile;
}

export function repairMediaFolder(v: unknown): MediaFolder | null {
  if (!isRecord(v) || typeof v.id !== "string" || v.id === "") return null;
  return { ...v, id: v.id, name: typeof v.name === "string" ? v.name : "", isOpen: v.isOpen === true } as MediaFolder;
}

function byFirstId<T extends { id: string }>(list: readonly unknown[], repair: (v: unknown) => T | null): T[] {
  const seen = new Set<string>();
  const out: T[] = [];
  for (const r of list.map(repair)) if (r && !seen.has(r.id)) (seen.add(r.id), out.push(r));
  return out;
}

export const repairMediaFiles = (list: readonly unknown[]) => byFirstId(list, repairMediaFile);
export const repairMediaFolders = (list: readonly unknown[]) => byFirstId(list, repairMediaFolder);

const SLIDE_FIELDS: Record<string, Kind> = {
  slideType: ["verse", "chorus"],
  background: "string",
  reference: "string",
};
const LITURGY_FIELDS: Record<string, Kind> = {
  SlideID: "number",
  Arabic: "string",
  Coptic: "string",
  CopticArabic: "string",
  English: "string",
  PartNumber: "number",
  PartTitle: "string",
};
const INSTRUMENTAL_FIELDS: Record<string, Kind> = {
  localFile: "string",
  remoteUrl: "string",
  storagePath: "string",
  durationSec: "number",
  downloadable: "boolean",
  distributor: "string",
  distributorUrl: "string",
  cachedOffline: "boolean",
};
const SONG_FIELDS: Record<string, Kind> = {
  artist: "string",
  isCustom: "boolean",
  editedBuiltin: "boolean",
  cloud: "boolean",
  updatedAt: "number",
};

function repairSlide(v: unknown, songId: string, n: number): Slide | null {
  if (!isRecord(v)) return null;
  const out = keepFitting(v, SLIDE_FIELDS);
  out.id = typeof v.id === "string" ? v.id : `${songId}-${n}`;
  out.content = typeof v.content === "string" ? v.content : "";
  if (isRecord(v.liturgy)) out.liturgy = keepFitting(v.liturgy, LITURGY_FIELDS);
  else delete out.liturgy;
  return out as unknown as Slide;
}

/**
 * A song record of the device file, the account's cache or rows, or a playlist's frozen copy.
 * Only a record without an id cannot be a song; a song stored without tags was a new song.
 */
export function repairSong(v: unknown): Song | null {
  if (!isRecord(v) || typeof v.id !== "string" || v.id === "") return null;
  const id = v.id;
  const out = keepFitting(v, SONG_FIELDS);
  out.title = typeof v.title === "string" ? v.title : "";
  out.tags = Array.isArray(v.tags) ? v.tags.filter((t): t is string => typeof t === "string") : [BUILTIN_SONG_TAG];
  out.slides = Array.isArray(v.slides)
    ? v.slides.map((sl, n) => repairSlide(sl, id, n)).filter((sl): sl is Slide => sl !== null)
    : [];
  if (isRecord(v.instrumental)) out.instrumental = keepFitting(v.instrumental, INSTRUMENTAL_FIELDS);
  else delete out.instrumental;
  return out as unknown as Song;
}

export const repairSongs = (list: readonly unknown[]): Song[] =>
  list.map(repairSong).filter((s): s is Song => s !== null);
