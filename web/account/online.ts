// The online services (song-open report, account sync, sign-in, song database). This build has no
// online backend: each one does nothing and answers as if signed out.
import type { InstrumentalsManifest } from "../content/songs";

export function startSongOpenReporting(): () => void {
  return () => {};
}
export function startAccountSync(): () => void {
  return () => {};
}
export async function flushAccountSync(): Promise<void> {}
export async function getSignedInUser(): Promise<{ displayName: string; email: string } | null> {
  return null;
}
export async function fetchInstrumentalsManifest(): Promise<InstrumentalsManifest> {
  return { tracks: [] };
}
export async function updateSongsDb(): Promise<void> {}
