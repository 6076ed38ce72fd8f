// Counts opens of built-in songs for the usage report; the report itself sends and clears the map.
export const SONG_OPENS_KEY = "zelmora:song-opens";

const REPEAT_WINDOW_MS = 60_000;

/** One run's count of song opens: the last song counted is its repeat guard. */
export class SongOpenCounter {
  private last: { id: string; at: number } | null = null;

  count(id: string, now: number = Date.now()): void {
    try {
      if (typeof id !== "string" || !/^s\d+$/.test(id)) return;
      // Re-clicking the same song (or stepping back to it) within a minute is one open.
      if (this.last && id === this.last.id && now - this.last.at < REPEAT_WINDOW_MS) return;
      this.last = { id, at: now };
      const storage = globalThis.localStorage;
      if (!storage) return;
      let counts: Record<string, number> = {};
      const raw = storage.getItem(SONG_OPENS_KEY);
      if (raw) {
        const parsed: unknown = JSON.parse(raw);
        if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) counts = parsed as Record<string, number>;
      }
      counts[id] = (typeof counts[id] === "number" ? counts[id] : 0) + 1;
      storage.setItem(SONG_OPENS_KEY, JSON.stringify(counts));
    } catch {
      // A full or unavailable storage loses a count, never the selection.
    }
  }
}
