// Opens web, mail and telephone links in the system's handler, once per address per second.
import { hostPresent } from "../host/bridge";

export const SAME_LINK_WINDOW_MS = 1000;

let lastOpenedLink: { url: string; at: number } | null = null;
let opener: Promise<typeof import("../host/app")> | null = null;

export function openExternalLink(url: string, now: number = Date.now()): void {
  if (lastOpenedLink && lastOpenedLink.url === url && now - lastOpenedLink.at < SAME_LINK_WINDOW_MS) return;
  lastOpenedLink = { url, at: now };
  if (!hostPresent()) {
    window.open(url, "_blank", "noopener,noreferrer");
    return;
  }
  (opener ??= import("../host/app").catch((err) => {
    opener = null;
    throw err;
  }))
    .then(({ openUrl }) => openUrl(url))
    .catch((err) => console.error("[links] could not open", url, err));
}

/** Forgets the last opened link (tests). */
export function resetOpenedLinkForTest(): void {
  lastOpenedLink = null;
}
