// The library's mark: whether a newer song database is published than the one this machine has,
// by the song-database module's rule, checked again every ten minutes.
import { useEffect, useMemo, useRef, useState } from "react";
import { loadSongsVersion, SONGS_VERSION_EVENT } from "../content/persistence";
import { useAppStore } from "../content/store";
import { dataServer } from "../services/dataServerPort";
import { SONGS_MARK_CHECK_INTERVAL_MS, songsDbUpdateAvailable, type SongsDbEditions } from "../services/songsDb";
import { useSongsDb } from "../services/songsDbContext";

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

// The data server the console's boot wired (none: nothing is published, the mark stays off) and
// the run's loaded database.
export function songsDbVersionSource(songsDb: SongsDbEditions): SongsDbVersionSource {
  return {
    fetchPublished: () => dataServer().fetchSongsDbVersion(),
    loadSaved: () => loadSongsVersion(),
    loaded: () => songsDb.loadedVersion(),
  };
}

/** `given`: a source of a test's own; else the console's. */
export function useSongsDbUpdateAvailable(given?: SongsDbVersionSource): boolean {
  const songsDb = useSongsDb();
  const source = useMemo(() => given ?? songsDbVersionSource(songsDb), [given, songsDb]);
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
    const timer = setInterval(() => void check(), SONGS_MARK_CHECK_INTERVAL_MS);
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
