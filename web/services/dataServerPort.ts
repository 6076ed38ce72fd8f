// The maker's data server as the online services here use it. The cloud module owns the requests;
// the console's boot hands them over, and until then nothing is published.
import type { InstrumentalsManifest } from "../content/songs";

export interface SongDbVersion {
  version: string;
  updatedAt: string;
}

export interface DataServer {
  /** Base address of the data server, without a trailing "/"; "" when none is configured. */
  url: string;
  fetchSongsDbVersion(): Promise<SongDbVersion | null>;
  downloadSongsDb(): Promise<unknown | null>;
  fetchInstrumentalsManifest(): Promise<InstrumentalsManifest>;
}

const NONE: DataServer = {
  url: "",
  fetchSongsDbVersion: async () => null,
  downloadSongsDb: async () => null,
  fetchInstrumentalsManifest: async () => ({ tracks: [] }),
};

// A port the boot fills (`registerConsoleServices`), not state the page gathers.
let current: DataServer = NONE;

export function provideDataServer(server: DataServer | null): void {
  current = server ?? NONE;
}

export function dataServer(): DataServer {
  return current;
}
