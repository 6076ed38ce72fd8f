// The song database (built-in or downloaded) turned into Song records, the instrumental
// manifest merged into them, and slides split into virtual slides of at most n lines.
import type { Instrumental, Slide, Song, VirtualSlide } from "./model";
import { isBibleSongId, isLiturgySongId } from "./model";

export interface SongDbRecord {
  id: string;
  title: string;
  artist?: string;
  /** One slide per text. */
  chorus?: string[];
  /** Each verse is a list of texts, one slide each. */
  verses: string[][];
  chorusFirst?: boolean;
}

/** Older form: a bare list. Newer form: an object with a version and the list. */
export type SongDb = SongDbRecord[] | { version?: unknown; songs?: SongDbRecord[] };

/** A manifest's track: a song's instrumental as the manifest lists it. */
export interface InstrumentalTrack extends Omit<Instrumental, "distributorUrl" | "cachedOffline"> {
  songId: string;
}

export interface InstrumentalsManifest {
  distributors?: Record<string, unknown>;
  tracks: InstrumentalTrack[];
}

export const BUILTIN_SONG_TAG = "ترانيم";

/**
 * What a song database can be: ten times the largest real one (about 5,000 songs, 8 MB of JSON
 * that travels as 3.1 MB of cipher text). An edition past either bound is refused, whether it
 * comes from the data server or from the stored copy.
 */
export const SONG_DB_MAX_DOWNLOAD_BYTES = 32 * 1024 * 1024;
export const SONG_DB_MAX_TEXT_BYTES = 80 * 1024 * 1024;

const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((t): t is string => typeof t === "string") : []);

/** A record of a downloaded or stored database as the program reads it; null when it is none. */
function repairRecord(v: unknown, n: number): SongDbRecord | null {
  if (!v || typeof v !== "object" || Array.isArray(v)) return null;
  const r = v as Record<string, unknown>;
  const out: SongDbRecord = {
    // A record without an id is still shown; it is addressed by its place in the database.
    id: typeof r.id === "string" && r.id !== "" ? r.id : `db-${n}`,
    title: typeof r.title === "string" ? r.title : "",
    verses: Array.isArray(r.verses) ? r.verses.map(texts) : [],
  };
  if (r.chorus !== undefined) out.chorus = texts(r.chorus);
  if (typeof r.chorusFirst === "boolean") out.chorusFirst = r.chorusFirst;
  if (typeof r.artist === "string") out.artist = r.artist;
  return out;
}

export function songsOfDb(db: SongDb | null | undefined): SongDbRecord[] {
  const list: unknown = Array.isArray(db) ? db : db && typeof db === "object" ? db.songs : null;
  if (!Array.isArray(list)) return [];
  // Ids address songs everywhere (playlists, edits, counters): the first of a twin wins.
  const seen = new Set<string>();
  const out: SongDbRecord[] = [];
  for (const rec of list.map(repairRecord)) if (rec && !seen.has(rec.id)) (seen.add(rec.id), out.push(rec));
  return out;
}

export function dbVersionOf(db: SongDb | null | undefined): unknown {
  if (Array.isArray(db) || !db || typeof db !== "object") return null;
  return db.version ?? null;
}

function slidesOfRecord(rec: SongDbRecord): Slide[] {
  const id = rec.id;
  const chorus: Slide[] = (rec.chorus ?? []).map((content, k) => ({
    id: `${id}-c${k}`,
    content,
    slideType: "chorus",
  }));
  const verses: Slide[][] = (rec.verses ?? []).map((verse, i) =>
    (verse ?? []).map((content, j) => ({ id: `${id}-v${i}-${j}`, content, slideType: "verse" })),
  );

  if (chorus.length === 0) {
    const all = verses.flat();
    return all.length > 0 ? all : [{ id: `${id}-empty`, content: "" }];
  }
  const out: Slide[] = [];
  if (rec.chorusFirst === true) out.push(...chorus);
  for (const verse of verses) out.push(...verse, ...chorus);
  return out.length > 0 ? out : [...chorus];
}

export function songsFromDb(db: SongDb | null | undefined): Song[] {
  return songsOfDb(db).map((rec, r) => {
    const song: Song = {
      id: rec.id,
      title: (rec.title ?? "").trim() || `ترنيمة ${r + 1}`,
      tags: [BUILTIN_SONG_TAG],
      slides: slidesOfRecord(rec),
    };
    const artist = rec.artist?.trim() ?? "";
    if (artist) song.artist = artist;
    return song;
  });
}

const TRACK_FIELDS = ["localFile", "remoteUrl", "storagePath", "durationSec", "downloadable", "distributor"] as const;

export function attachInstrumentals(songs: Song[], manifest: InstrumentalsManifest | null | undefined): Song[] {
  const distributors = manifest?.distributors ?? {};
  const bySong = new Map<string, Instrumental>();
  for (const track of manifest?.tracks ?? []) {
    if (!track || typeof track.songId !== "string") continue;
    const entry: Instrumental = { ...bySong.get(track.songId) };
    for (const field of TRACK_FIELDS) {
      if (track[field] !== undefined) (entry as Record<string, unknown>)[field] = track[field];
    }
    if (typeof track.distributor === "string") {
      const url = Object.prototype.hasOwnProperty.call(distributors, track.distributor)
        ? distributors[track.distributor]
        : undefined;
      if (typeof url === "string" && /^https?:\/\//i.test(url)) entry.distributorUrl = url;
    }
    bySong.set(track.songId, entry);
  }
  if (bySong.size === 0) return songs;
  return songs.map((song) => {
    const entry = bySong.get(song.id);
    return entry ? { ...song, instrumental: { ...song.instrumental, ...entry } } : song;
  });
}

export function getVirtualSlides(song: Song, chunkSize: number): VirtualSlide[] {
  // Songs made from Bible chapters or liturgy files are never split.
  const n = isBibleSongId(song.id) || isLiturgySongId(song.id) ? 0 : Math.floor(chunkSize);
  const out: VirtualSlide[] = [];
  song.slides.forEach((slide, originalIndex) => {
    const push = (id: string, content: string) => {
      const v: VirtualSlide = { id, content, originalIndex, vIndex: out.length };
      if (slide.slideType !== undefined) v.slideType = slide.slideType;
      if (slide.background !== undefined) v.background = slide.background;
      out.push(v);
    };
    if (!(n > 0)) {
      push(slide.id, slide.content);
      return;
    }
    const lines = slide.content.split("\n").filter((line) => line.trim() !== "");
    if (lines.length === 0) {
      push(slide.id, slide.content);
      return;
    }
    if (lines.length <= n) {
      push(slide.id, lines.join("\n"));
      return;
    }
    const groups: string[][] = [];
    for (let i = 0; i < lines.length; i += n) groups.push(lines.slice(i, i + n));
    if (groups.length >= 2 && groups[groups.length - 1].length < n) {
      const last = groups.pop()!;
      groups[groups.length - 1] = groups[groups.length - 1].concat(last);
    }
    for (const group of groups) push(`${slide.id}-chunk-${out.length}`, group.join("\n"));
  });
  return out;
}
