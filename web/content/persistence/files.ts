// The console's local JSON files under "zelmora/" in the application-data folder. Reads retry a
// file that exists but cannot be read, corrupt files are copied aside, writes go through
// "<path>.tmp" and a rename. Writes of one path run one after another, in call order, so two
// never share the temporary file and an older text never lands after a newer one.
import { hostPresent } from "../../host/bridge";
import { isPersistable, type MediaFile, type MediaFolder } from "./mediaFiles";
import { showSnack } from "../../notice/snack";
import { DataTooLargeError, decryptToText, encryptToText } from "../encrypted";
import { SONG_DB_MAX_DOWNLOAD_BYTES, SONG_DB_MAX_TEXT_BYTES } from "../songs";
import { repairMediaFiles, repairMediaFolders } from "../records";

type HostFs = typeof import("../../host/fs");

export const DATA_DIR = "zelmora";
export const SETTINGS_PATH = `${DATA_DIR}/settings.json`;
export const TEMPLATES_PATH = `${DATA_DIR}/templates.json`;
export const MEDIA_PATH = `${DATA_DIR}/media.json`;
/** Settings and templates that must land together, kept until both files hold them. */
export const PAIRED_WRITE_PATH = `${DATA_DIR}/settings_and_templates.json`;
export const LOCAL_SONGS_PATH = `${DATA_DIR}/local_songs.json`;
export const CUSTOM_SONGS_PATH = `${DATA_DIR}/custom_songs.json`;
export const SONGS_DB_PATH = `${DATA_DIR}/songs_db.json`;
export const SONGS_VERSION_PATH = `${DATA_DIR}/songs_version.json`;
export const accountCachePath = (kind: AccountCacheKind) => `${DATA_DIR}/account_${kind}.json`;

export const SONGS_VERSION_EVENT = "songs-version-changed";
export const READ_RETRY_PAUSES_MS = [150, 300] as const;
const READ_ATTEMPTS = 3;
const BASE = { baseDir: "appData" } as const;

export type AccountCacheKind = "songs" | "playlists";

export class UnreadableFileError extends Error {
  readonly path: string;
  constructor(path: string, cause: unknown) {
    super(`could not read ${path}: ${cause instanceof Error ? cause.message : String(cause)}`);
    this.name = "UnreadableFileError";
    this.path = path;
  }
}

// ---- module state -----------------------------------------------------------------------

let fsLoad: Promise<HostFs | null> | null = null;
let templatesOwnFile = false;
/** Whether the cached song database can be used: null until a load or save has told. */
let songsDbUsable: boolean | null = null;
let songsDbLoad: Promise<unknown> | null = null;
const writeChains = new Map<string, Promise<unknown>>();
const reportedWriteFailures = new Set<string>();

/** Without the desktop shell there is no facility: reads count as absent, writes fail quietly. */
function loadFs(): Promise<HostFs | null> {
  if (!fsLoad) fsLoad = hostPresent() ? import("../../host/fs").catch(() => null) : Promise.resolve(null);
  return fsLoad;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function templatesInOwnFile(): boolean {
  return templatesOwnFile;
}

// ---- reading ----------------------------------------------------------------------------

/** The file's text, null when absent; UnreadableFileError when it exists but three reads failed. */
async function readText(path: string): Promise<string | null> {
  const fs = await loadFs();
  if (!fs) return null;
  let lastError: unknown;
  for (let attempt = 0; attempt < READ_ATTEMPTS; attempt++) {
    try {
      return await fs.readTextFile(path, BASE);
    } catch (err) {
      lastError = err;
      // Only a file known to be absent counts as absent: taking one the facility could not
      // answer for as absent would let the defaults be written over it.
      let present = true;
      try {
        present = (await fs.exists(path, BASE)) === true;
      } catch {
        present = true;
      }
      if (!present) return null;
      if (attempt < READ_ATTEMPTS - 1) await sleep(READ_RETRY_PAUSES_MS[attempt]);
    }
  }
  throw new UnreadableFileError(path, lastError);
}

export function corruptCopyPath(path: string, ms: number): string {
  return `${path.replace(/\.json$/, "")}.corrupt-${ms}.json`;
}

const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

// The files whose loss the operator would notice only when it is too late.
const CORRUPT_NOTICES: Record<string, string> = {
  [SETTINGS_PATH]: "ملف الإعدادات المحفوظ تالف، فبدأ البرنامج بالإعدادات الافتراضية",
  [LOCAL_SONGS_PATH]: "ملف الترانيم المحفوظة على الجهاز تالف، فلم تُحمَّل منه ترانيم",
};

/** The JSON value of a whole temporary file beside the path, else undefined. */
async function wholeTemporary(path: string): Promise<unknown> {
  try {
    const text = await readText(`${path}.tmp`);
    return text === null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The JSON value of the text; on a parse failure the text is copied aside and the result is null. */
async function parseOrKeepCopy(path: string, text: string): Promise<unknown> {
  try {
    return JSON.parse(text);
  } catch {
    // A direct write after a refused rename was cut short: its whole text is still in the
    // temporary file, written in full before the direct write began.
    const written = await wholeTemporary(path);
    if (written !== undefined) {
      console.warn(`[persistence] ${path} was cut short; read its text from ${path}.tmp`);
      return written;
    }
    const copy = corruptCopyPath(path, Date.now());
    const kept = await writeAtomic(copy, text);
    console.warn(`[persistence] ${path} was corrupt; kept a copy as ${copy}`);
    const notice = CORRUPT_NOTICES[path];
    if (notice) {
      showSnack(kept ? `${notice} — حُفظت نسخة منه باسم ${baseName(copy)}` : `${notice} — وتعذّر حفظ نسخة منه`, "error");
    }
    return null;
  }
}

async function readJson(path: string): Promise<unknown> {
  const text = await readText(path);
  return text === null ? null : parseOrKeepCopy(path, text);
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// ---- writing ----------------------------------------------------------------------------

/** Runs op after every earlier operation on the same path has finished. */
function enqueue<T>(path: string, op: () => Promise<T>): Promise<T> {
  const previous = writeChains.get(path) ?? Promise.resolve();
  const next = previous.then(op, op);
  writeChains.set(path, next);
  const forget = () => {
    if (writeChains.get(path) === next) writeChains.delete(path);
  };
  next.then(forget, forget);
  return next;
}

/** Resolves when every write queued so far (and any queued meanwhile) has finished. */
export async function whenWritesSettled(): Promise<void> {
  while (writeChains.size > 0) await Promise.allSettled([...writeChains.values()]);
}

/**
 * Writes the text (or the text a promise gives) through "<path>.tmp" and a rename. The slot in
 * the path's queue is taken at the call, before the text is ready. Never rejects.
 */
export function writeAtomic(path: string, text: string | Promise<string>): Promise<boolean> {
  return enqueue(path, async () => {
    const fs = await loadFs();
    if (!fs) return false;
    let contents: string;
    try {
      contents = await text;
    } catch {
      return false;
    }
    try {
      await fs.mkdir(DATA_DIR, { ...BASE, recursive: true });
    } catch {
      // an existing folder, or a failure the write below reports
    }
    const tmp = `${path}.tmp`;
    try {
      await fs.writeTextFile(tmp, contents, BASE);
    } catch {
      return false;
    }
    try {
      await fs.rename(tmp, path, { oldPathBaseDir: "appData", newPathBaseDir: "appData" });
      return true;
    } catch {
      try {
        await fs.writeTextFile(path, contents, BASE);
        return true;
      } catch {
        return false;
      }
    }
  });
}

const WRITE_FAILURE_NOTICES: Record<string, string> = {
  [SETTINGS_PATH]: "تعذّر حفظ الإعدادات على الجهاز",
  [TEMPLATES_PATH]: "تعذّر حفظ القوالب على الجهاز",
  [MEDIA_PATH]: "تعذّر حفظ مكتبة الوسائط على الجهاز",
  [LOCAL_SONGS_PATH]: "تعذّر حفظ الترانيم على الجهاز",
};

/** A write whose failure the operator hears about once per file and run (with the shell present). */
async function writeReported(path: string, text: string): Promise<boolean> {
  const ok = await writeAtomic(path, text);
  if (!ok && (await loadFs()) && !reportedWriteFailures.has(path)) {
    reportedWriteFailures.add(path);
    showSnack(`${WRITE_FAILURE_NOTICES[path]} — ستُعاد المحاولة مع التغيير التالي`, "error");
  }
  return ok;
}

const indented = (value: unknown) => JSON.stringify(value, null, 2);
const compact = (value: unknown) => JSON.stringify(value);

// ---- settings, templates, media, songs ----------------------------------------------------

export async function loadSettings(): Promise<Record<string, unknown> | null> {
  const value = await readJson(SETTINGS_PATH);
  return isObject(value) ? value : null;
}

/** Answers whether the file was written. */
export async function saveSettings(settings: object): Promise<boolean> {
  return writeReported(SETTINGS_PATH, indented(settings));
}

export async function loadTemplates<T = unknown>(): Promise<T[] | null> {
  const value = await readJson(TEMPLATES_PATH);
  if (!isObject(value) || !Array.isArray(value.templates)) return null;
  templatesOwnFile = true;
  return value.templates as T[];
}

export async function saveTemplates(templates: readonly unknown[]): Promise<boolean> {
  const ok = await writeReported(TEMPLATES_PATH, compact({ version: 1, templates }));
  if (ok) templatesOwnFile = true;
  return ok;
}

/**
 * Writes the settings record and the templates file as one change: both are first put in one
 * file, so that a start after a kill between the two writes finishes them (`finishPairedWrite`)
 * instead of loading one file new and the other old. Answers whether both files were written.
 */
export async function saveSettingsAndTemplates(settings: object, templates: readonly unknown[]): Promise<boolean> {
  if (!(await writeReported(PAIRED_WRITE_PATH, compact({ version: 1, settings, templates })))) return false;
  if (!(await saveTemplates(templates))) {
    // nothing of the change is on disk yet: the old pair stays whole
    await removePairedWrite();
    return false;
  }
  // A failed settings write keeps the pair, so that the next start completes it.
  if (!(await saveSettings(settings))) return false;
  await removePairedWrite();
  return true;
}

async function removePairedWrite(): Promise<void> {
  const fs = await loadFs();
  if (fs) await enqueue(PAIRED_WRITE_PATH, () => fs.remove(PAIRED_WRITE_PATH, BASE).catch(() => null));
}

/**
 * Completes a paired write that a kill cut short; the load runs it before reading the files.
 * A pair that is not whole was cut before either file changed, and is dropped.
 */
export async function finishPairedWrite(): Promise<void> {
  const text = await readText(PAIRED_WRITE_PATH);
  if (text === null) return;
  let pair: unknown = null;
  try {
    pair = JSON.parse(text);
  } catch {
    // cut inside its own write: neither file was touched
  }
  if (isObject(pair) && pair.version === 1 && isObject(pair.settings) && Array.isArray(pair.templates)) {
    console.warn(`[persistence] completing the settings and templates written before the last stop`);
    if (!(await saveTemplates(pair.templates)) || !(await saveSettings(pair.settings))) return;
  }
  await removePairedWrite();
}

export async function loadMedia(): Promise<{ files: MediaFile[]; folders: MediaFolder[] }> {
  const value = await readJson(MEDIA_PATH);
  return {
    files: isObject(value) && Array.isArray(value.files) ? repairMediaFiles(value.files) : [],
    folders: isObject(value) && Array.isArray(value.folders) ? repairMediaFolders(value.folders) : [],
  };
}

export async function saveMedia(files: readonly MediaFile[], folders: readonly MediaFolder[]): Promise<void> {
  const kept = files.filter(isPersistable).map(({ missing: _missing, ...rest }) => rest);
  await writeReported(MEDIA_PATH, indented({ version: 1, files: kept, folders }));
}

export async function loadLocalSongs<T = unknown>(): Promise<T[] | null> {
  const text = await readText(LOCAL_SONGS_PATH);
  if (text === null) return null;
  const value = await parseOrKeepCopy(LOCAL_SONGS_PATH, text);
  return isObject(value) && Array.isArray(value.songs) ? (value.songs as T[]) : [];
}

export async function saveLocalSongs(songs: readonly unknown[]): Promise<void> {
  await writeReported(LOCAL_SONGS_PATH, indented({ version: 1, songs }));
}

export async function loadCustomSongs<T = unknown>(): Promise<{
  ownerId: string | null;
  songs: T[];
  deletedIds: string[];
}> {
  const value = await readJson(CUSTOM_SONGS_PATH);
  const v = isObject(value) ? value : {};
  return {
    ownerId: typeof v.ownerId === "string" ? v.ownerId : null,
    songs: Array.isArray(v.songs) ? (v.songs as T[]) : [],
    deletedIds: Array.isArray(v.deletedIds) ? (v.deletedIds as string[]) : [],
  };
}

export async function loadAccountCache(kind: AccountCacheKind): Promise<unknown> {
  return readJson(accountCachePath(kind));
}

export async function saveAccountCache(kind: AccountCacheKind, data: unknown): Promise<void> {
  await writeAtomic(accountCachePath(kind), compact(data));
}

// ---- the downloaded song database ---------------------------------------------------------

async function readSongsDb(): Promise<unknown> {
  let text: string | null;
  try {
    text = await readText(SONGS_DB_PATH);
  } catch (err) {
    songsDbUsable = false;
    throw err;
  }
  let db: unknown = null;
  if (text !== null) {
    try {
      const trimmed = text.trimStart();
      if (trimmed.startsWith("{") || trimmed.startsWith("[")) {
        if (trimmed.length > SONG_DB_MAX_TEXT_BYTES) throw new DataTooLargeError(SONG_DB_MAX_TEXT_BYTES);
        db = JSON.parse(trimmed);
        void saveSongsDb(db);
      } else {
        if (text.length > SONG_DB_MAX_DOWNLOAD_BYTES) throw new DataTooLargeError(SONG_DB_MAX_DOWNLOAD_BYTES);
        db = JSON.parse(await decryptToText(text.trim(), SONG_DB_MAX_TEXT_BYTES));
      }
    } catch (err) {
      db = null;
      if (err instanceof DataTooLargeError) await setSongsDbAside();
    }
  }
  songsDbUsable = db !== null && typeof db === "object";
  return songsDbUsable ? db : null;
}

/**
 * A stored edition larger than a song database can be would cost every start its memory: it is
 * moved aside as a corrupt file is kept, and the start goes on with the built-in songs.
 */
async function setSongsDbAside(): Promise<void> {
  const fs = await loadFs();
  if (!fs) return;
  const copy = corruptCopyPath(SONGS_DB_PATH, Date.now());
  const moved = await enqueue(SONGS_DB_PATH, () =>
    fs.rename(SONGS_DB_PATH, copy, { oldPathBaseDir: "appData", newPathBaseDir: "appData" }).then(
      () => true,
      () => false,
    ),
  );
  console.warn(
    moved
      ? `[persistence] ${SONGS_DB_PATH} is larger than a song database can be; kept it as ${copy}`
      : `[persistence] ${SONGS_DB_PATH} is larger than a song database can be; it could not be moved aside`,
  );
}

export function loadSongsDb<T = unknown>(): Promise<T | null> {
  const load = readSongsDb();
  songsDbLoad = load;
  const forget = () => {
    if (songsDbLoad === load) songsDbLoad = null;
  };
  load.then(forget, forget);
  return load as Promise<T | null>;
}

export async function saveSongsDb(db: unknown): Promise<void> {
  const ok = await writeAtomic(SONGS_DB_PATH, encryptToText(JSON.stringify(db)));
  if (ok) songsDbUsable = true;
}

/**
 * The stored version, or null. A version is only worth as much as the database it describes:
 * when the cached database is absent or unusable, the version is disregarded so that the
 * database is downloaded again.
 */
export async function loadSongsVersion(): Promise<unknown> {
  if (songsDbUsable === null) {
    try {
      await (songsDbLoad ?? loadSongsDb());
    } catch {
      songsDbUsable = false;
    }
  }
  if (!songsDbUsable) return null;
  const text = await readText(SONGS_VERSION_PATH);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) && "version" in value ? value.version : null;
  } catch {
    return null;
  }
}

export async function saveSongsVersion(version: unknown): Promise<void> {
  await writeAtomic(SONGS_VERSION_PATH, compact({ version }));
  if (typeof window !== "undefined") window.dispatchEvent(new Event(SONGS_VERSION_EVENT));
}

// ---- reset --------------------------------------------------------------------------------

/** Deletes the settings, templates, legacy songs and media files (and an unfinished pair); never throws. */
export async function resetAllData(): Promise<void> {
  const fs = await loadFs();
  if (!fs) return;
  await Promise.all(
    [SETTINGS_PATH, TEMPLATES_PATH, CUSTOM_SONGS_PATH, MEDIA_PATH, PAIRED_WRITE_PATH].map((path) =>
      enqueue(path, () => fs.remove(path, BASE).catch(() => null)),
    ),
  );
  templatesOwnFile = false;
}

/** For tests: forgets the module state of this run. */
export function resetPersistenceForTest(): void {
  fsLoad = null;
  templatesOwnFile = false;
  songsDbUsable = null;
  songsDbLoad = null;
  writeChains.clear();
  reportedWriteFailures.clear();
}
