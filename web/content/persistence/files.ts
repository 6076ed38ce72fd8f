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

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function corruptCopyPath(path: string, ms: number): string {
  return `${path.replace(/\.json$/, "")}.corrupt-${ms}.json`;
}

const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

const indented = (value: unknown) => JSON.stringify(value, null, 2);
const compact = (value: unknown) => JSON.stringify(value);

// The files whose loss the operator would notice only when it is too late.
const CORRUPT_NOTICES: Record<string, string> = {
  [SETTINGS_PATH]: "ملف الإعدادات المحفوظ تالف، فبدأ البرنامج بالإعدادات الافتراضية",
  [LOCAL_SONGS_PATH]: "ملف الترانيم المحفوظة على الجهاز تالف، فلم تُحمَّل منه ترانيم",
};

const WRITE_FAILURE_NOTICES: Record<string, string> = {
  [SETTINGS_PATH]: "تعذّر حفظ الإعدادات على الجهاز",
  [TEMPLATES_PATH]: "تعذّر حفظ القوالب على الجهاز",
  [MEDIA_PATH]: "تعذّر حفظ مكتبة الوسائط على الجهاز",
  [LOCAL_SONGS_PATH]: "تعذّر حفظ الترانيم على الجهاز",
};

/** Without the desktop shell there is no facility: reads count as absent, writes fail quietly. */
const openHostFs = (): Promise<HostFs | null> =>
  hostPresent() ? import("../../host/fs").catch(() => null) : Promise.resolve(null);

/**
 * The files of one run of the console. What a run learns as it goes (whether the templates have
 * a file of their own, whether the cached song database can be used, which failures were already
 * reported) and its write queues are members: a test makes a fresh one for a fresh run.
 */
export class LocalFiles {
  private fsLoad: Promise<HostFs | null> | null = null;
  private templatesOwnFile = false;
  /** Whether the cached song database can be used: null until a load or save has told. */
  private songsDbUsable: boolean | null = null;
  private songsDbLoad: Promise<unknown> | null = null;
  private readonly writeChains = new Map<string, Promise<unknown>>();
  private readonly reportedWriteFailures = new Set<string>();

  constructor(private readonly openFs: () => Promise<HostFs | null> = openHostFs) {}

  private loadFs(): Promise<HostFs | null> {
    this.fsLoad ??= this.openFs();
    return this.fsLoad;
  }

  templatesInOwnFile(): boolean {
    return this.templatesOwnFile;
  }

  // ---- reading --------------------------------------------------------------------------

  /** The file's text, null when absent; UnreadableFileError when it exists but three reads failed. */
  private async readText(path: string): Promise<string | null> {
    const fs = await this.loadFs();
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

  /** The JSON value of a whole temporary file beside the path, else undefined. */
  private async wholeTemporary(path: string): Promise<unknown> {
    try {
      const text = await this.readText(`${path}.tmp`);
      return text === null ? undefined : JSON.parse(text);
    } catch {
      return undefined;
    }
  }

  /** The JSON value of the text; on a parse failure the text is copied aside and the result is null. */
  private async parseOrKeepCopy(path: string, text: string): Promise<unknown> {
    try {
      return JSON.parse(text);
    } catch {
      // A direct write after a refused rename was cut short: its whole text is still in the
      // temporary file, written in full before the direct write began.
      const written = await this.wholeTemporary(path);
      if (written !== undefined) {
        console.warn(`[persistence] ${path} was cut short; read its text from ${path}.tmp`);
        return written;
      }
      const copy = corruptCopyPath(path, Date.now());
      const kept = await this.writeAtomic(copy, text);
      console.warn(`[persistence] ${path} was corrupt; kept a copy as ${copy}`);
      const notice = CORRUPT_NOTICES[path];
      if (notice) {
        showSnack(
          kept ? `${notice} — حُفظت نسخة منه باسم ${baseName(copy)}` : `${notice} — وتعذّر حفظ نسخة منه`,
          "error",
        );
      }
      return null;
    }
  }

  private async readJson(path: string): Promise<unknown> {
    const text = await this.readText(path);
    return text === null ? null : this.parseOrKeepCopy(path, text);
  }

  // ---- writing --------------------------------------------------------------------------

  /** Runs op after every earlier operation on the same path has finished. */
  private enqueue<T>(path: string, op: () => Promise<T>): Promise<T> {
    const previous = this.writeChains.get(path) ?? Promise.resolve();
    const next = previous.then(op, op);
    this.writeChains.set(path, next);
    const forget = () => {
      if (this.writeChains.get(path) === next) this.writeChains.delete(path);
    };
    next.then(forget, forget);
    return next;
  }

  /** Resolves when every write queued so far (and any queued meanwhile) has finished. */
  async whenWritesSettled(): Promise<void> {
    while (this.writeChains.size > 0) await Promise.allSettled([...this.writeChains.values()]);
  }

  /**
   * Writes the text (or the text a promise gives) through "<path>.tmp" and a rename. The slot in
   * the path's queue is taken at the call, before the text is ready. Never rejects.
   */
  writeAtomic(path: string, text: string | Promise<string>): Promise<boolean> {
    return this.enqueue(path, async () => {
      const fs = await this.loadFs();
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

  /** A write whose failure the operator hears about once per file and run (with the shell present). */
  private async writeReported(path: string, text: string): Promise<boolean> {
    const ok = await this.writeAtomic(path, text);
    if (!ok && (await this.loadFs()) && !this.reportedWriteFailures.has(path)) {
      this.reportedWriteFailures.add(path);
      showSnack(`${WRITE_FAILURE_NOTICES[path]} — ستُعاد المحاولة مع التغيير التالي`, "error");
    }
    return ok;
  }

  // ---- settings, templates, media, songs --------------------------------------------------

  async loadSettings(): Promise<Record<string, unknown> | null> {
    const value = await this.readJson(SETTINGS_PATH);
    return isObject(value) ? value : null;
  }

  /** Answers whether the file was written. */
  saveSettings(settings: object): Promise<boolean> {
    return this.writeReported(SETTINGS_PATH, indented(settings));
  }

  async loadTemplates<T = unknown>(): Promise<T[] | null> {
    const value = await this.readJson(TEMPLATES_PATH);
    if (!isObject(value) || !Array.isArray(value.templates)) return null;
    this.templatesOwnFile = true;
    return value.templates as T[];
  }

  async saveTemplates(templates: readonly unknown[]): Promise<boolean> {
    const ok = await this.writeReported(TEMPLATES_PATH, compact({ version: 1, templates }));
    if (ok) this.templatesOwnFile = true;
    return ok;
  }

  /**
   * Writes the settings record and the templates file as one change: both are first put in one
   * file, so that a start after a kill between the two writes finishes them (`finishPairedWrite`)
   * instead of loading one file new and the other old. Answers whether both files were written.
   */
  async saveSettingsAndTemplates(settings: object, templates: readonly unknown[]): Promise<boolean> {
    if (!(await this.writeReported(PAIRED_WRITE_PATH, compact({ version: 1, settings, templates })))) return false;
    if (!(await this.saveTemplates(templates))) {
      // nothing of the change is on disk yet: the old pair stays whole
      await this.removePairedWrite();
      return false;
    }
    // A failed settings write keeps the pair, so that the next start completes it.
    if (!(await this.saveSettings(settings))) return false;
    await this.removePairedWrite();
    return true;
  }

  private async removePairedWrite(): Promise<void> {
    const fs = await this.loadFs();
    if (fs) await this.enqueue(PAIRED_WRITE_PATH, () => fs.remove(PAIRED_WRITE_PATH, BASE).catch(() => null));
  }

  /**
   * Completes a paired write that a kill cut short; the load runs it before reading the files.
   * A pair that is not whole was cut before either file changed, and is dropped.
   */
  async finishPairedWrite(): Promise<void> {
    const text = await this.readText(PAIRED_WRITE_PATH);
    if (text === null) return;
    let pair: unknown = null;
    try {
      pair = JSON.parse(text);
    } catch {
      // cut inside its own write: neither file was touched
    }
    if (isObject(pair) && pair.version === 1 && isObject(pair.settings) && Array.isArray(pair.templates)) {
      console.warn(`[persistence] completing the settings and templates written before the last stop`);
      if (!(await this.saveTemplates(pair.templates)) || !(await this.saveSettings(pair.settings))) return;
    }
    await this.removePairedWrite();
  }

  async loadMedia(): Promise<{ files: MediaFile[]; folders: MediaFolder[] }> {
    const value = await this.readJson(MEDIA_PATH);
    return {
      files: isObject(value) && Array.isArray(value.files) ? repairMediaFiles(value.files) : [],
      folders: isObject(value) && Array.isArray(value.folders) ? repairMediaFolders(value.folders) : [],
    };
  }

  async saveMedia(files: readonly MediaFile[], folders: readonly MediaFolder[]): Promise<void> {
    const kept = files.filter(isPersistable).map(({ missing: _missing, ...rest }) => rest);
    await this.writeReported(MEDIA_PATH, indented({ version: 1, files: kept, folders }));
  }

  async loadLocalSongs<T = unknown>(): Promise<T[] | null> {
    const text = await this.readText(LOCAL_SONGS_PATH);
    if (text === null) return null;
    const value = await this.parseOrKeepCopy(LOCAL_SONGS_PATH, text);
    return isObject(value) && Array.isArray(value.songs) ? (value.songs as T[]) : [];
  }

  async saveLocalSongs(songs: readonly unknown[]): Promise<void> {
    await this.writeReported(LOCAL_SONGS_PATH, indented({ version: 1, songs }));
  }

  async loadCustomSongs<T = unknown>(): Promise<{
    ownerId: string | null;
    songs: T[];
    deletedIds: string[];
  }> {
    const value = await this.readJson(CUSTOM_SONGS_PATH);
    const v = isObject(value) ? value : {};
    return {
      ownerId: typeof v.ownerId === "string" ? v.ownerId : null,
      songs: Array.isArray(v.songs) ? (v.songs as T[]) : [],
      deletedIds: Array.isArray(v.deletedIds) ? (v.deletedIds as string[]) : [],
    };
  }

  loadAccountCache(kind: AccountCacheKind): Promise<unknown> {
    return this.readJson(accountCachePath(kind));
  }

  async saveAccountCache(kind: AccountCacheKind, data: unknown): Promise<void> {
    await this.writeAtomic(accountCachePath(kind), compact(data));
  }

  // ---- the downloaded song database -------------------------------------------------------

  private async readSongsDb(): Promise<unknown> {
    let text: string | null;
    try {
      text = await this.readText(SONGS_DB_PATH);
    } catch (err) {
      this.songsDbUsable = false;
      throw err;
    }
    let db: unknown = null;
    if (text !== null) {
      try {
        const trimmed = text.trimStart();
        if (trimmed.startsWith("{") || trimmed.startsWith("[")) {
          if (trimmed.length > SONG_DB_MAX_TEXT_BYTES) throw new DataTooLargeError(SONG_DB_MAX_TEXT_BYTES);
          db = JSON.parse(trimmed);
          void this.saveSongsDb(db);
        } else {
          if (text.length > SONG_DB_MAX_DOWNLOAD_BYTES) throw new DataTooLargeError(SONG_DB_MAX_DOWNLOAD_BYTES);
          db = JSON.parse(await decryptToText(text.trim(), SONG_DB_MAX_TEXT_BYTES));
        }
      } catch (err) {
        db = null;
        if (err instanceof DataTooLargeError) await this.setSongsDbAside();
      }
    }
    this.songsDbUsable = db !== null && typeof db === "object";
    return this.songsDbUsable ? db : null;
  }

  /**
   * A stored edition larger than a song database can be would cost every start its memory: it is
   * moved aside as a corrupt file is kept, and the start goes on with the built-in songs.
   */
  private async setSongsDbAside(): Promise<void> {
    const fs = await this.loadFs();
    if (!fs) return;
    const copy = corruptCopyPath(SONGS_DB_PATH, Date.now());
    const moved = await this.enqueue(SONGS_DB_PATH, () =>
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

  loadSongsDb<T = unknown>(): Promise<T | null> {
    const load = this.readSongsDb();
    this.songsDbLoad = load;
    const forget = () => {
      if (this.songsDbLoad === load) this.songsDbLoad = null;
    };
    load.then(forget, forget);
    return load as Promise<T | null>;
  }

  async saveSongsDb(db: unknown): Promise<void> {
    const ok = await this.writeAtomic(SONGS_DB_PATH, encryptToText(JSON.stringify(db)));
    if (ok) this.songsDbUsable = true;
  }

  /**
   * The stored version, or null. A version is only worth as much as the database it describes:
   * when the cached database is absent or unusable, the version is disregarded so that the
   * database is downloaded again.
   */
  async loadSongsVersion(): Promise<unknown> {
    if (this.songsDbUsable === null) {
      try {
        await (this.songsDbLoad ?? this.loadSongsDb());
      } catch {
        this.songsDbUsable = false;
      }
    }
    if (!this.songsDbUsable) return null;
    const text = await this.readText(SONGS_VERSION_PATH);
    if (text === null) return null;
    try {
      const value: unknown = JSON.parse(text);
      return isObject(value) && "version" in value ? value.version : null;
    } catch {
      return null;
    }
  }

  async saveSongsVersion(version: unknown): Promise<void> {
    await this.writeAtomic(SONGS_VERSION_PATH, compact({ version }));
    if (typeof window !== "undefined") window.dispatchEvent(new Event(SONGS_VERSION_EVENT));
  }

  // ---- reset ------------------------------------------------------------------------------

  /** Deletes the settings, templates, legacy songs and media files (and an unfinished pair); never throws. */
  async resetAllData(): Promise<void> {
    const fs = await this.loadFs();
    if (!fs) return;
    await Promise.all(
      [SETTINGS_PATH, TEMPLATES_PATH, CUSTOM_SONGS_PATH, MEDIA_PATH, PAIRED_WRITE_PATH].map((path) =>
        this.enqueue(path, () => fs.remove(path, BASE).catch(() => null)),
      ),
    );
    this.templatesOwnFile = false;
  }
}

// ---- the page's files ---------------------------------------------------------------------

/** The console page's files, made once with the page as its store is. */
export const localFiles = new LocalFiles();

export const templatesInOwnFile = localFiles.templatesInOwnFile.bind(localFiles);
export const whenWritesSettled = localFiles.whenWritesSettled.bind(localFiles);
export const writeAtomic = localFiles.writeAtomic.bind(localFiles);
export const loadSettings = localFiles.loadSettings.bind(localFiles);
export const saveSettings = localFiles.saveSettings.bind(localFiles);
export const loadTemplates = localFiles.loadTemplates.bind(localFiles);
export const saveTemplates = localFiles.saveTemplates.bind(localFiles);
export const saveSettingsAndTemplates = localFiles.saveSettingsAndTemplates.bind(localFiles);
export const finishPairedWrite = localFiles.finishPairedWrite.bind(localFiles);
export const loadMedia = localFiles.loadMedia.bind(localFiles);
export const saveMedia = localFiles.saveMedia.bind(localFiles);
export const loadLocalSongs = localFiles.loadLocalSongs.bind(localFiles);
export const saveLocalSongs = localFiles.saveLocalSongs.bind(localFiles);
export const loadCustomSongs = localFiles.loadCustomSongs.bind(localFiles);
export const loadAccountCache = localFiles.loadAccountCache.bind(localFiles);
export const saveAccountCache = localFiles.saveAccountCache.bind(localFiles);
export const loadSongsDb = localFiles.loadSongsDb.bind(localFiles);
export const saveSongsDb = localFiles.saveSongsDb.bind(localFiles);
export const loadSongsVersion = localFiles.loadSongsVersion.bind(localFiles);
export const saveSongsVersion = localFiles.saveSongsVersion.bind(localFiles);
export const resetAllData = localFiles.resetAllData.bind(localFiles);
