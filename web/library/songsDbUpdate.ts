// Whether a newer song database is published than the one this machine has.
import { useEffect, useRef, useState } from "react";
import { loadSongsVersion, SONGS_VERSION_EVENT } from "../content/persistence";
import { useAppStore } from "../content/store";

export const SONGS_DB_CHECK_INTERVAL_MS = 600_000;

export interface PublishedSongsDbVersion {
  version: unknown;
  updatedAt?: string;
}

export interface SongsDbVersionSource {
  /** The published version; null when none can be had. */
  fetchPublished(): Promise<PublishedSongsDbVersion | null>;
  /** The version saved with the downloaded database; null when none. */
  loadSaved(): Promise<unknown>;
  /** The version of the database the console loaded at start; null when it carries none. */
  loaded(): unknown;
}

// The version of the database the boot loaded: a fresh install has saved no version yet, but
// its built-in database may be the published one.
let loadedVersion: unknown = null;
export function setLoadedSongsDbVersion(version: unknown): void {
  loadedVersion = version ?? null;
}

// The song-database service is not part of this program yet: nothing is published to it.
let fetchPublished: () => Promise<PublishedSongsDbVersion | null> = async () => null;
export function provideSongsDbVersionFetch(fetcher: () => Promise<PublishedSongsDbVersion | null>): void {
  fetchPublished = fetcher;
}

export const defaultSongsDbVersionSource: SongsDbVersionSource = {
  fetchPublished: () => fetchPublished(),
  loadSaved: () => loadSongsVersion(),
  loaded: () => loadedVersion,
};

/** True when the published version differs from this machine's (the saved one, else the loaded one). */
export function songsDbUpdateAvailable(
  published: PublishedSongsDbVersion | null,
  saved: unknown,
  loaded: unknown,
): boolean {
  if (!published || published.version === undefined || published.version === null) return false;
  const mine = saved ?? loaded;
  return mine === null || mine === undefined || published.version !== mine;
}

export function useSongsDbUpdateAvailable(source: SongsDbVersionSource = defaultSongsDbVersionSource): boolean {
  const [available, setAvailable] = useState(false);
  const recheck = useRef<() => void>(() => {});
  // The loaded version is known once the songs are in: a check made before compares again then.
  const songsLoaded = useAppStore((s) => s.songsLoaded);
  useEffect(() => {
    if (songsLoaded) recheck.current();
  }, [songsLoaded]);
  useEffect(() => {
    let alive = true;
    let latest = 0;
    const check = async () => {
      const ticket = ++latest;
      try {
        const [published, saved] = await Promise.all([source.fetchPublished(), source.loadSaved()]);
        if (!alive || ticket !== latest) return;
        setAvailable(songsDbUpdateAvailable(published, saved, source.loaded()));
      } catch {
        // the mark stays as it was
      }
    };
    recheck.current = () => void check();
    void check();
    const timer = setInterval(() => void check(), SONGS_DB_CHECK_INTERVAL_MS);
    const onChanged = () => void check();
    window.addEventListener(SONGS_VERSION_EVENT, onChanged);
    return () => {
      alive = false;
      recheck.current = () => {};
      clearInterval(timer);
      window.removeEventListener(SONGS_VERSION_EVENT, onChanged);
    };
  }, [source]);
  return available;
}
