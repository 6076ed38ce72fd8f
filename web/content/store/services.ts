// What the store needs from modules that are built on top of it (persistence, the liturgy
// panels): they register their functions here, so the store does not import them.
import type { LiturgyDocument } from "../liturgy";

export interface StoreServices {
  /** Deletes the settings, templates, legacy custom-songs and media files; never throws. */
  resetAllData(): Promise<void>;
  /** Reads the persisted files and applies them to the store. */
  loadPersistedData(): Promise<void>;
  /** Loads (composes) a liturgy library entry for the store's liturgy date. */
  loadLiturgyEntry(entry: { path: string; name: string }): Promise<LiturgyDocument>;
}

const missing = (what: string) => () => Promise.reject(new Error(`${what} is not available`));

const services: StoreServices = {
  resetAllData: () => Promise.resolve(),
  loadPersistedData: missing("loadPersistedData"),
  loadLiturgyEntry: missing("loadLiturgyEntry"),
};

export function provideStoreServices(provided: Partial<StoreServices>): void {
  Object.assign(services, provided);
}

export function storeServices(): StoreServices {
  return services;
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
