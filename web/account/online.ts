// The online services (song-open report, account sync, sign-in, song database). Those without
// their real piece yet do nothing and answer as if signed out.
import type { InstrumentalsManifest } from "../content/songs";

export function startSongOpenReporting(): () => void {
  return () => {};
}
export { flushAccountSync, startAccountSync } from "./sync/engine";
export async function getSignedInUser(): Promise<{ displayName: string; email: string } | null> {
  return null;
}
export async function fetchInstrumentalsManifest(): Promise<InstrumentalsManifest> {
  return { tracks: [] };
}
export async function updateSongsDb(): Promise<void> {}
