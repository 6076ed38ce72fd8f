// Files the operator picks for a template: copied into the program's media folder through the
// host, or turned into an in-page address in a plain browser.
import { hostPresent, invoke } from "../host/bridge";
import { open as openDialog } from "../host/dialog";
import { convertFileSrc } from "../host/files";
import { IMAGE_EXTENSIONS, VIDEO_EXTENSIONS } from "../content/persistence/mediaFiles";
import { pictureFileRefusal } from "../content/pictureCost";
import { checkPictureWith, refusedPictureText, templatePictures } from "../content/bitmapBound";
import { useAppStore } from "../content/store";
import { showSnack } from "../notice/snack";
import { recordRecentError } from "../notice/errorRing";

export type TemplateMediaKind = "image" | "video" | "any";

export const INLINE_LIMIT_BYTES = 4 * 1024 * 1024;
export const PREPARING_TEXT = "جارٍ تجهيز الملف…";
export const TOO_LARGE_TEXT = "الملف أكبر من 2 جيجابايت — اختر ملفاً أصغر";
export const UNUSABLE_TEXT = "تعذّر استخدام هذا الملف";

export function usesNativePicker(): boolean {
  return hostPresent();
}

function filterFor(kind: TemplateMediaKind) {
  if (kind === "image") return { name: "صور", extensions: [...IMAGE_EXTENSIONS] };
  if (kind === "video") return { name: "فيديو", extensions: [...VIDEO_EXTENSIONS] };
  return { name: "صور · فيديو", extensions: [...IMAGE_EXTENSIONS, ...VIDEO_EXTENSIONS] };
}

/** A bitmap past its bound, or past the total with the pictures the edited template draws. */
function editedTemplateRefusal(url: string) {
  const s = useAppStore.getState();
  return checkPictureWith(url, templatePictures(s.templates.find((t) => t.id === s.editingTemplateId)));
}

/** One page's picker: it opens one dialog at a time, so a double click copies one file. */
export class TemplateMediaPicker {
  private picking = false;

  /** The picked file's address on the host's file listener, or null (cancelled, busy, failed). */
  readonly pick = async (kind: TemplateMediaKind): Promise<string | null> => {
    if (!usesNativePicker() || this.picking) return null;
    this.picking = true;
    try {
      const chosen = await openDialog({ title: "اختيار ملف", multiple: false, filters: [filterFor(kind)] });
      if (typeof chosen !== "string" || !chosen) return null;
      showSnack(PREPARING_TEXT, "info");
      const stored = await invoke<string>("import_template_media", { src: chosen });
      const url = convertFileSrc(stored);
      const video = VIDEO_EXTENSIONS.includes(stored.split(".").pop()?.toLowerCase() ?? "");
      // read once: an SVG by its cost, a bitmap by its header, then the edited template's total
      const refusal = video ? null : ((await pictureFileRefusal(url)) ?? (await editedTemplateRefusal(url)));
      if (refusal) {
        showSnack(refusedPictureText(chosen.split(/[\\/]/).pop() ?? chosen, refusal), "error");
        return null;
      }
      return url;
    } catch (err) {
      const text = err instanceof Error ? err.message : String(err);
      if (text.includes("too-large")) showSnack(TOO_LARGE_TEXT, "info");
      else {
        showSnack(UNUSABLE_TEXT, "info");
        recordRecentError(err, "pickTemplateMedia");
      }
      return null;
    } finally {
      this.picking = false;
    }
  };
}

export const pageMediaPicker = new TemplateMediaPicker();
export const pickTemplateMedia = pageMediaPicker.pick;

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsDataURL(file);
  });
}

/** A browser-picked file as an address: large files and videos by object address. */
export async function fileForTemplate(file: File): Promise<string> {
  if (file.type.startsWith("video/") || file.size > INLINE_LIMIT_BYTES) return URL.createObjectURL(file);
  return readFileAsDataUrl(file);
}
