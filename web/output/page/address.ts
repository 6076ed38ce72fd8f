// The output page's address: which preset it shows and in which role.
import { REDUCED_QUERY, withoutPicturesAndVideos } from "../../content/heldBack";
import type { LiveContentPayload } from "../../render/payload";

export type OutputRole = "current-screen" | "monitor" | "floating";

export interface OutputAddress {
  presetId: string;
  fullscreen: boolean;
  monitorMode: boolean;
  parked: boolean;
  /** Opened again after losing its process at every load: drawn without its template's pictures and videos. */
  reduced: boolean;
  role: OutputRole;
}

export function readOutputAddress(search: string): OutputAddress {
  const q = new URLSearchParams(search);
  const fullscreen = q.get("fullscreen") === "1";
  const monitorMode = q.get("monitorMode") === "1";
  return {
    presetId: q.get("presetId") || "default",
    fullscreen,
    monitorMode,
    parked: q.get("parked") === "1",
    reduced: q.get(REDUCED_QUERY) === "1",
    role: fullscreen ? (monitorMode ? "monitor" : "current-screen") : "floating",
  };
}

/** The page's own address with `parked` set or removed. */
export function withParked(location: Pick<Location, "pathname" | "search" | "hash">, parked: boolean): string {
  const q = new URLSearchParams(location.search);
  if (parked) q.set("parked", "1");
  else q.delete("parked");
  const query = q.toString();
  return `${location.pathname}${query ? `?${query}` : ""}${location.hash}`;
}

/** The page's own address drawn whole again. */
export function withoutReduced(location: Pick<Location, "pathname" | "search" | "hash">): string {
  const q = new URLSearchParams(location.search);
  q.delete(REDUCED_QUERY);
  const query = q.toString();
  return `${location.pathname}${query ? `?${query}` : ""}${location.hash}`;
}

/** What a page opened again without its pictures and videos draws: its text, colours and shapes. */
export function reducedPayload(p: LiveContentPayload): LiveContentPayload {
  const { defaultImageUrl: _left, ...rest } = p;
  return { ...rest, template: p.template && withoutPicturesAndVideos(p.template) };
}

/** Page navigation, one place so tests can watch it. */
export const pageNav = {
  reload(): void {
    window.location.reload();
  },
  go(url: string): void {
    window.location.replace(url);
  },
};
