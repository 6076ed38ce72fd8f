// What the store needs from the modules that do I/O (persistence, the liturgy loader, the host's
// monitor listing, the media slide cache, the Bible files, the usage counts): the console's boot registers them here, so the store
// imports none of them. The boot checks that every one is there before it starts.
import type { Monitor } from "../../host/windows";
import type { BibleBook } from "../bible";
import type { LiturgyDocument } from "../liturgy";

export interface StoreServices {
  /** Deletes the settings, templates, legacy custom-songs and media files; never throws. */
  resetAllData(): Promise<void>;
  /** Reads the persisted files and applies them to the store. */
  loadPersistedData(): Promise<void>;
  /** Loads (composes) a liturgy library entry for the store's liturgy date. */
  loadLiturgyEntry(entry: { path: string; name: string }): Promise<LiturgyDocument>;
  /** Reads an older stand-alone liturgy file for the search index. */
  loadLiturgyFile(path: string): Promise<LiturgyDocument>;
  /** Every monitor the host knows of. */
  availableMonitors(): Promise<Monitor[]>;
  /** The monitor the console window is on. */
  currentMonitor(): Promise<Monitor | null>;
  /** Forgets the rendered pages of a media file address. */
  clearSlideCache(url: string): void;
  /** Loads one Bible version's books. */
  loadBibleVersion(version: string): Promise<BibleBook[]>;
  /** Counts an open of a song for the usage report; never throws. */
  countSongOpen(id: string): void;
}

export type StoreServiceName = keyof StoreServices;

export const STORE_SERVICE_NAMES: readonly StoreServiceName[] = [
  "resetAllData",
  "loadPersistedData",
  "loadLiturgyEntry",
  "loadLiturgyFile",
  "availableMonitors",
  "currentMonitor",
  "clearSlideCache",
  "loadBibleVersion",
  "countSongOpen",
];

const notAvailable = (what: string) => new Error(`${what} is not available`);
const missing = (what: string) => () => Promise.reject(notAvailable(what));

function unregistered(): StoreServices {
  return {
    resetAllData: () => Promise.resolve(),
    loadPersistedData: missing("loadPersistedData"),
    loadLiturgyEntry: missing("loadLiturgyEntry"),
    loadLiturgyFile: missing("loadLiturgyFile"),
    availableMonitors: missing("availableMonitors"),
    currentMonitor: missing("currentMonitor"),
    clearSlideCache: () => {
      throw notAvailable("clearSlideCache");
    },
    loadBibleVersion: missing("loadBibleVersion"),
    // A lost count never costs the selection.
    countSongOpen: () => {},
  };
}

const services: StoreServices = unregistered();
const registered = new Set<StoreServiceName>();

export function provideStoreServices(provided: Partial<StoreServices>): void {
  for (const name of Object.keys(provided) as StoreServiceName[]) {
    if (typeof provided[name] === "function") registered.add(name);
  }
  Object.assign(services, provided);
}

export function storeServices(): StoreServices {
  return services;
}

/** Throws, naming them, when some services have not been registered. */
export function checkStoreServices(names: readonly StoreServiceName[] = STORE_SERVICE_NAMES): void {
  const absent = names.filter((n) => !registered.has(n));
  if (absent.length > 0) throw new Error(`store service not registered: ${absent.join(", ")}`);
}

/** Wall time (ms) for ids and timestamps, high-resolution time for the slide-step guard. */
export interface StoreClock {
  now(): number;
  hr(): number;
}

const defaultClock: StoreClock = {
  now: () => Date.now(),
  hr: () => (globalThis.performance ? globalThis.performance.now() : Date.now()),
};

export const storeClock: StoreClock = { ...defaultClock };

/** Replaces parts of the clock (tests); without an argument restores the real one. */
export function setStoreClock(clock?: Partial<StoreClock>): void {
  Object.assign(storeClock, defaultClock, clock ?? {});
}
