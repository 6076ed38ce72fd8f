// Videos kept inside a template as data addresses fill the memory of every page that renders
// them; they are dropped when the templates are loaded and the operator is told once.
import { showSnack } from "../../notice/snack";
import type { Template } from "../model";

const INLINE_VIDEO_PREFIX = "data:video/";
export const INLINE_VIDEO_NOTICE_DELAY_MS = 3000;
export const INLINE_VIDEO_NOTICE =
  "أُزيل فيديو محفوظ داخل قالب لأنه كان يستهلك الذاكرة — اختره مرة أخرى من محرر القوالب";

function holdsInlineVideo(value: unknown): boolean {
  if (typeof value === "string") return value.startsWith(INLINE_VIDEO_PREFIX);
  if (Array.isArray(value)) return value.some(holdsInlineVideo);
  if (value !== null && typeof value === "object") return Object.values(value).some(holdsInlineVideo);
  return false;
}

function withoutInlineVideos(value: unknown): unknown {
  if (Array.isArray(value)) {
    const copy: unknown[] = new Array(value.length);
    value.forEach((item, i) => {
      if (!(typeof item === "string" && item.startsWith(INLINE_VIDEO_PREFIX))) copy[i] = withoutInlineVideos(item);
    });
    return copy;
  }
  if (value !== null && typeof value === "object") {
    const copy: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) {
      if (!(typeof item === "string" && item.startsWith(INLINE_VIDEO_PREFIX))) copy[key] = withoutInlineVideos(item);
    }
    return copy;
  }
  return value;
}

/** The same list when nothing is inline; else a copy without those texts. Never fails. */
export function dropInlineVideos(templates: Template[]): Template[] {
  try {
    if (!holdsInlineVideo(templates)) return templates;
    const cleaned = withoutInlineVideos(templates) as Template[];
    setTimeout(() => showSnack(INLINE_VIDEO_NOTICE, "error"), INLINE_VIDEO_NOTICE_DELAY_MS);
    return cleaned;
  } catch {
    return templates;
  }
}
