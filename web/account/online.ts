// The online services (song-open report, account sync, sign-in, song database). Those without
// their real piece yet do nothing and answer as if signed out.
import type { InstrumentalsManifest } from "../content/songs";
import { dataServer } from "./dataServer";

export { startSongOpenReporting } from "./usage";
export { updateSongsDb } from "./songsDb/update";
export { flushAccountSync, startAccountSync } from "./sync/engine";
export async function getSignedInUser(): Promise<{ displayName: string; email: string } | null> {
  return null;
}
export function fetchInstrumentalsManifest(): Promise<InstrumentalsManifest> {
  return dataServer().fetchInstrumentalsManifest();
}
