// Opens web, mail and telephone links in the system's handler, once per address per second.
import { hostPresent } from "../host/bridge";

export const SAME_LINK_WINDOW_MS = 1000;

/** One page's opener: it remembers the link it last opened, so a double click opens it once. */
export class LinkOpener {
  private lastOpened: { url: string; at: number } | null = null;
  private hostApp: Promise<typeof import("../host/app")> | null = null;

  open(url: string, now: number = Date.now()): void {
    const last = this.lastOpened;
    if (last && last.url === url && now - last.at < SAME_LINK_WINDOW_MS) return;
    this.lastOpened = { url, at: now };
    if (!hostPresent()) {
      window.open(url, "_blank", "noopener,noreferrer");
      return;
    }
    (this.hostApp ??= import("../host/app").catch((err) => {
      this.hostApp = null;
      throw err;
    }))
      .then(({ openUrl }) => openUrl(url))
      .catch((err) => console.error("[links] could not open", url, err));
  }
}

/** The page's opener, made once with the page. */
export const pageLinks = new LinkOpener();

export function openExternalLink(url: string, now?: number): void {
  pageLinks.open(url, now);
}
