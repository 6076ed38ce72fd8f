// What the store's types allow, checked at run time: the property tests hold every reader of
// stored or received data to it. Written apart from the readers' repairs, field by field.
import type { AppFields } from "./store";

type Problems = string[];
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown) => typeof v === "number" && Number.isFinite(v);
const str = (v: unknown) => typeof v === "string";
const opt = (v: unknown, test: (v: unknown) => boolean) => v === undefined || test(v);
const among =
  (...choices: string[]) =>
  (v: unknown) =>
    typeof v === "string" && choices.includes(v);

function each(list: unknown, what: string, out: Problems, check: (v: Record<string, unknown>, at: string) => void) {
  if (!Array.isArray(list)) return void out.push(`${what}: not a list`);
  list.forEach((v, i) => (isRecord(v) ? check(v, `${what}[${i}]`) : out.push(`${what}[${i}]: not a record`)));
}
function need(out: Problems, at: string, ok: boolean, what: string) {
  if (!ok) out.push(`${at}.${what}`);
}

const LAYER_NUMBERS = ["x", "y", "w", "h", "rotation", "opacity", "fontSize", "textOutlineWidth", "strokeWidth"];
const LAYER_TEXTS = ["bgColor", "bgUrl", "staticText", "fontFamily", "color", "imageUrl", "videoUrl", "fill"];

export function templateProblems(list: unknown, out: Problems = []): Problems {
  each(list, "templates", out, (t, at) => {
    need(out, at, str(t.id) && t.id !== "", "id");
    need(out, at, str(t.name), "name");
    need(out, at, str(t.defaultImageUrl), "defaultImageUrl");
    need(
      out,
      at,
      opt(t.mergeMissingLanguage, (v) => typeof v === "boolean"),
      "mergeMissingLanguage",
    );
    each(t.layers, `${at}.layers`, out, (l, lat) => {
      need(out, lat, str(l.id), "id");
      need(out, lat, among("background", "text", "image", "video", "shape")(l.type), "type");
      need(out, lat, str(l.name), "name");
      need(out, lat, typeof l.visible === "boolean", "visible");
      for (const k of LAYER_NUMBERS) need(out, lat, opt(l[k], num), k);
      for (const k of LAYER_TEXTS) need(out, lat, opt(l[k], str), k);
      need(out, lat, opt(l.textAlign, among("left", "center", "right")), "textAlign");
      need(out, lat, opt(l.bgType, among("color", "gradient", "image", "video")), "bgType");
    });
  });
  return out;
}

export function presetProblems(list: unknown, out: Problems = []): Problems {
  each(list, "outputPresets", out, (p, at) => {
    need(out, at, str(p.id) && /^[A-Za-z0-9_-]+$/.test(p.id as string), "id");
    need(out, at, str(p.name), "name");
    need(out, at, str(p.screenTarget), "screenTarget");
    need(out, at, p.templateId === null || str(p.templateId), "templateId");
    need(
      out,
      at,
      isRecord(p.layerVisibility) && Object.values(p.layerVisibility).every((v) => typeof v === "boolean"),
      "layerVisibility",
    );
    need(out, at, typeof p.isLive === "boolean", "isLive");
    need(out, at, opt(p.screenMode, among("current", "default", "black")), "screenMode");
    need(out, at, opt(p.fontDelta, num), "fontDelta");
    need(
      out,
      at,
      opt(p.fontAutoScale, (v) => typeof v === "boolean"),
      "fontAutoScale",
    );
    for (const k of ["canvasWidth", "canvasHeight"])
      need(
        out,
        at,
        opt(p[k], (v) => num(v) && (v as number) > 0),
        k,
      );
  });
  return out;
}

const bool = (v: unknown) => typeof v === "boolean";

function songShape(song: Record<string, unknown>, at: string, out: Problems): void {
  need(out, at, str(song.id) && song.id !== "", "id");
  need(out, at, str(song.title), "title");
  need(out, at, opt(song.artist, str), "artist");
  need(out, at, Array.isArray(song.tags) && song.tags.every(str), "tags");
  for (const k of ["isCustom", "editedBuiltin", "cloud"]) need(out, at, opt(song[k], bool), k);
  need(out, at, opt(song.updatedAt, num), "updatedAt");
  need(out, at, opt(song.instrumental, isRecord), "instrumental");
  if (isRecord(song.instrumental)) {
    for (const k of ["localFile", "remoteUrl", "storagePath", "distributor", "distributorUrl"])
      need(out, at, opt(song.instrumental[k], str), `instrumental.${k}`);
    need(out, at, opt(song.instrumental.durationSec, num), "instrumental.durationSec");
  }
  each(song.slides, `${at}.slides`, out, (sl, sat) => {
    need(out, sat, str(sl.id), "id");
    need(out, sat, str(sl.content), "content");
    need(out, sat, opt(sl.slideType, among("verse", "chorus")), "slideType");
    need(out, sat, opt(sl.background, str), "background");
    need(out, sat, opt(sl.reference, str), "reference");
    need(out, sat, opt(sl.liturgy, isRecord), "liturgy");
  });
}

export function songProblems(list: unknown, out: Problems = []): Problems {
  each(list, "songs", out, (song, at) => songShape(song, at, out));
  return out;
}

export function playlistProblems(list: unknown, out: Problems = []): Problems {
  each(list, "playlists", out, (p, at) => {
    need(out, at, str(p.id), "id");
    need(out, at, str(p.name), "name");
    need(out, at, typeof p.cloud === "boolean", "cloud");
    need(out, at, num(p.updatedAt), "updatedAt");
    each(p.items, `${at}.items`, out, (it, iat) => {
      need(out, iat, str(it.id), "id");
      need(out, iat, str(it.songId), "songId");
      need(out, iat, str(it.title), "title");
      if (it.song !== undefined) {
        if (isRecord(it.song)) songShape(it.song, `${iat}.song`, out);
        else out.push(`${iat}.song: not a record`);
      }
    });
  });
  return out;
}

export function mediaProblems(files: unknown, folders: unknown, out: Problems = []): Problems {
  each(files, "mediaFiles", out, (f, at) => {
    need(out, at, str(f.id), "id");
    need(out, at, str(f.name), "name");
    need(out, at, among("image", "video", "pdf", "ppt")(f.type), "type");
    need(out, at, str(f.url), "url");
    need(out, at, opt(f.path, str), "path");
    need(out, at, opt(f.folderId, str), "folderId");
    each(f.pages, `${at}.pages`, out, (pg, pat) => {
      need(out, pat, str(pg.id) && num(pg.index) && str(pg.label), "page");
    });
  });
  each(folders, "mediaFolders", out, (f, at) => {
    need(out, at, str(f.id) && str(f.name) && typeof f.isOpen === "boolean", "folder");
  });
  return out;
}

/** Every problem of the persisted fields of a store state. */
export function storeProblems(s: Partial<AppFields>): Problems {
  const out: Problems = [];
  if (s.templates !== undefined) templateProblems(s.templates, out);
  if (s.outputPresets !== undefined) presetProblems(s.outputPresets, out);
  if (s.playlists !== undefined) playlistProblems(s.playlists, out);
  if (s.songs !== undefined) songProblems(s.songs, out);
  if (s.mediaFiles !== undefined || s.mediaFolders !== undefined)
    mediaProblems(s.mediaFiles ?? [], s.mediaFolders ?? [], out);
  const enums: [keyof AppFields, string[]][] = [
    ["theme", ["dark", "light", "stage"]],
    ["fontSize", ["sm", "md", "lg"]],
    ["appMode", ["advanced", "simple"]],
  ];
  for (const [k, choices] of enums) if (s[k] !== undefined && !choices.includes(s[k] as string)) out.push(String(k));
  for (const k of ["slideChunkSize", "bibleWordChunk"] as const)
    if (s[k] !== undefined && !(Number.isInteger(s[k]) && (s[k] as number) >= 0)) out.push(k);
  for (const k of ["fontAutoScale", "showBibleReference", "remoteEnabled"] as const)
    if (s[k] !== undefined && typeof s[k] !== "boolean") out.push(k);
  if (s.activePresetId !== undefined && s.outputPresets && !s.outputPresets.some((p) => p.id === s.activePresetId))
    out.push("activePresetId");
  return out;
}
