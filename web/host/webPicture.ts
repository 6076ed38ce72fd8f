// A picture by web address, read by the host: most sites let no other page read their pictures,
// so the page's own read of one fails where its <img> would draw it.
import { hostPresent, invoke } from "./bridge";

export interface WebPicture {
  /** the body's first bytes, at most the asked number */
  bytes: Uint8Array;
  /** false: the body was longer, and only its first bytes were read */
  complete: boolean;
  /** the answer's content type, as the server sent it */
  type: string;
}

/** The most the host reads of one picture, whatever is asked. */
export const WEB_PICTURE_MAX_BYTES = 1024 * 1024;

/**
 * The first `maxBytes` of the picture at an http(s) address, read by the host within its time
 * limit; null without a host, or when the read failed (a refused address, an error answer, a
 * type that is no picture's, no answer in time).
 */
export async function readWebPicture(url: string, maxBytes: number): Promise<WebPicture | null> {
  if (!hostPresent()) return null;
  try {
    // as the <img> would load it: the scheme and host in lower case, spaces and the like escaped
    const href = new URL(url).href;
    const got = await invoke<{ bytes: string; complete: boolean; type: string }>("read_web_picture", {
      url: href,
      maxBytes: Math.max(0, Math.min(Math.floor(maxBytes), WEB_PICTURE_MAX_BYTES)),
    });
    return { bytes: Uint8Array.from(atob(got.bytes), (c) => c.charCodeAt(0)), complete: got.complete, type: got.type };
  } catch {
    return null;
  }
}
