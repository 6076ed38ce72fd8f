// Local files as media-library records: picking them in the native dialog, and checking at start
// that the library's files are still where they were.
import { hostPresent, invoke } from "../../host/bridge";
import { open as openDialog } from "../../host/dialog";
import { convertFileSrc } from "../../host/files";
import { admitMediaPaths, withdrawMediaPaths } from "../../host/fs";
import { pictureFileRefusal } from "../pictureCost";
import { refusedPictureText, refusedStoredPictureText } from "../bitmapBound";
import { showSnack } from "../../notice/snack";
import { VIDEO_EXTENSIONS, type MediaFile, type MediaFileType, type MediaFolder, type MediaPage } from "../model";

export type { MediaFile, MediaFolder, MediaPage };
export type MediaType = MediaFileType;

export const IMAGE_EXTENSIONS = ["jpg", "jpeg", "png", "gif", "webp", "bmp", "svg"];
export { VIDEO_EXTENSIONS };
const VIDEO_LINK_DOMAINS = ["youtube.com", "youtu.be"];

export const MEDIA_FILTER_NAME = "صور · فيديو · PDF · PPTX";
/** The chooser's title: the words of the button that opens it. */
export const MEDIA_DIALOG_TITLE = "أضف من الجهاز";
export const MEDIA_FILTER_EXTENSIONS = [
  "jpg",
  "jpeg",
  "png",
  "gif",
  "webp",
  "bmp",
  "svg",
  "mp4",
  "mov",
  "webm",
  "m4v",
  "avi",
  "mkv",
  "pdf",
  "pptx",
  "ppt",
];

export function detectType(name: string): MediaType {
  const dot = name.lastIndexOf(".");
  const ext = dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
  if (IMAGE_EXTENSIONS.includes(ext)) return "image";
  if (VIDEO_EXTENSIONS.includes(ext)) return "video";
  if (ext === "pdf") return "pdf";
  if (ext === "pptx" || ext === "ppt") return "ppt";
  return VIDEO_LINK_DOMAINS.some((d) => name.includes(d)) ? "video" : "image";
}

export function isPersistable(file: Pick<MediaFile, "path" | "url">): boolean {
  return Boolean(file.path) || /^https?:\/\//i.test(file.url ?? "");
}

export function makePages(type: MediaType): MediaPage[] {
  const label = type === "image" ? "الصورة" : type === "video" ? "الفيديو" : "صفحة 1";
  return [{ id: `pg-${Date.now()}-0`, index: 0, label }];
}

const fileNameOf = (path: string) => path.split(/[\\/]/).pop() ?? path;

/** The picked files as records, in the dialog's order; null without the desktop shell. */
export async function pickMediaFiles(): Promise<MediaFile[] | null> {
  if (!hostPresent()) return null;
  const answer = await openDialog({
    title: MEDIA_DIALOG_TITLE,
    multiple: true,
    filters: [{ name: MEDIA_FILTER_NAME, extensions: MEDIA_FILTER_EXTENSIONS }],
  });
  if (answer === null || answer === undefined) return [];
  const picked = Array.isArray(answer) ? answer : [answer];
  if (picked.length > 0) await admitMediaPaths(picked).catch(() => undefined);
  // A picture is told by its bytes before any page draws it, whatever its name: an SVG that draws
  // too much would take the console and the outputs with it.
  const heavy = new Set<string>();
  // one read tells both: an SVG by its cost, a bitmap by the size its header gives
  const told: string[] = [];
  const refusals = picked.map((path) =>
    detectType(fileNameOf(path)) === "image" ? pictureFileRefusal(convertFileSrc(path)) : null,
  );
  for (const [i, path] of picked.entries()) {
    const refusal = await refusals[i];
    if (refusal) (heavy.add(path), told.push(refusedPictureText(fileNameOf(path), refusal)));
  }
  if (heavy.size > 0) {
    await withdrawMediaPaths([...heavy]).catch(() => undefined);
    for (const text of told) showSnack(text, "error");
  }
  const paths = picked.filter((p) => !heavy.has(p));
  const now = Date.now();
  return paths.map((path, i) => {
    const name = fileNameOf(path);
    const type = detectType(name);
    return {
      id: `file-${now}-${i}-${Math.random().toString(36).slice(2, 6)}`,
      name,
      type,
      path,
      url: convertFileSrc(path),
      pages: makePages(type),
    };
  });
}

export function missingFilesText(names: readonly string[]): string {
  const n = names.length;
  const count = n === 1 ? "ملف وسائط" : `${n} ملفات وسائط`;
  const more = n > 2 ? ` و${n - 2} غيرها` : "";
  return `لم يُعثر على ${count} في مكانه: ${names.slice(0, 2).join("، ")}${more}`;
}

/**
 * The same files in the same order, local ones with a fresh URL and `missing` when gone. Each
 * picture is told by its bytes first: `onFresh`, when given, gets the list as soon as the files
 * are found (every fresh address but those of pictures still being read, which have none yet),
 * and again as their reads end; the answer is the list once every picture was read.
 */
export async function relinkMedia(
  files: readonly MediaFile[],
  onFresh?: (files: MediaFile[]) => void,
): Promise<MediaFile[]> {
  const local = files.filter((f) => f.path);
  if (!hostPresent() || local.length === 0) return [...files];
  const paths = local.map((f) => f.path as string);
  await admitMediaPaths(paths).catch(() => undefined);
  let answers: boolean[] | null = null;
  try {
    const result = await invoke<unknown>("paths_exist", { paths });
    if (Array.isArray(result)) answers = result.map((v) => v !== false);
  } catch {
    answers = null; // every file counts as present
  }
  const exists = new Map<MediaFile, boolean>();
  local.forEach((f, i) => exists.set(f, answers?.[i] ?? true));
  const missingNames: string[] = [];
  const result: MediaFile[] = [];
  const reads: Promise<void>[] = [];
  let sent = false;
  // reads ending together are sent as one list
  const send = () => {
    if (!onFresh || sent) return;
    sent = true;
    queueMicrotask(() => ((sent = false), onFresh([...result])));
  };
  for (const f of files) {
    if (!f.path) {
      result.push(f);
      continue;
    }
    const { missing: _old, ...rest } = f;
    const url = convertFileSrc(f.path);
    const relinked: MediaFile = { ...rest, url };
    const at = result.push(relinked) - 1;
    if (!exists.get(f)) {
      relinked.missing = true;
      missingNames.push(f.name);
      continue;
    }
    if (f.type !== "image") continue;
    // every picture read at once, told by its bytes: an SVG by its cost, a bitmap by its header; one
    // that could not be read keeps its address and is drawn once a later read tells it
    relinked.url = "";
    reads.push(
      pictureFileRefusal(url).then((refusal) => {
        // added before pictures were told, or changed on disk since: kept, but given no address
        result[at] = { ...relinked, url: refusal ? "" : url };
        if (refusal) showSnack(refusedStoredPictureText(f.name, refusal), "error");
        send();
      }),
    );
  }
  if (missingNames.length > 0) showSnack(missingFilesText(missingNames), "error");
  onFresh?.([...result]);
  await Promise.all(reads);
  return result;
}
