// A web link as a media-library record. The type is judged by the address's path alone, so a
// query or fragment after the extension does not change it; video-site pages are refused because
// they are web pages, not video files, and would show black on air.
import type { MediaFile } from "../content/model";
import { detectType, makePages } from "../content/persistence/mediaFiles";

export const VIDEO_SITE_REFUSAL = "لا يمكن عرض روابط مواقع الفيديو — أضف رابطاً مباشراً لملف الفيديو";
const VIDEO_SITES = ["youtube.com", "youtu.be"];

function withoutQuery(link: string): string {
  return link.split("#")[0].split("?")[0];
}

export function isVideoSiteLink(link: string): boolean {
  let host = "";
  try {
    host = new URL(link).hostname.toLowerCase();
  } catch {
    host = withoutQuery(link)
      .replace(/^[a-z]+:\/\//i, "")
      .split("/")[0]
      .toLowerCase();
  }
  return VIDEO_SITES.some((site) => host === site || host.endsWith(`.${site}`));
}

/** The record of a link, or the refusal text for a video-site page. */
export function mediaFromLink(link: string, now = Date.now()): MediaFile | { refused: string } {
  if (isVideoSiteLink(link)) return { refused: VIDEO_SITE_REFUSAL };
  const path = withoutQuery(link);
  const name = path.split("/").pop() || link;
  const type = detectType(name);
  return { id: `media-link-${now}`, name, type, url: link, pages: makePages(type) };
}
