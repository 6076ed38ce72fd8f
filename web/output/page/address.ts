// The output page's address: which preset it shows and in which role.

export type OutputRole = "current-screen" | "monitor" | "floating";

export interface OutputAddress {
  presetId: string;
  fullscreen: boolean;
  monitorMode: boolean;
  parked: boolean;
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

/** Page navigation, one place so tests can watch it. */
export const pageNav = {
  reload(): void {
    window.location.reload();
  },
  go(url: string): void {
    window.location.replace(url);
  },
};
