// Fakes for the sync engine's tests: a cloud backend with rows, sessions and auth events, and the
// local files held in memory.
import type { Playlist, Song } from "../../content/model";
import type { SessionLike, SyncBackend, SyncFiles } from "./backend";

type Kind = "songs" | "playlists";
const clone = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

export interface FakeCloud {
  backend: SyncBackend;
  rows: { songs: Map<string, Song>; playlists: Map<string, Playlist> };
  calls: string[];
  /** the session user; null: signed out */
  session: string | null;
  stored: string | null;
  /** a sign-out asked for on this device is under way */
  asked: boolean;
  /** the failure of an operation's next calls (none when it answers null), or a promise the call waits for */
  fail: Partial<Record<`${"list" | "upsert" | "remove"} ${Kind}`, () => unknown>>;
  hold: Partial<Record<`${"list" | "upsert" | "remove"} ${Kind}`, Promise<void>>>;
  emit(event: string, userId: string | null): void;
  upserted(kind: Kind): string[][];
  removed(kind: Kind): string[][];
}

export function fakeCloud(init: { session?: string | null; stored?: string | null } = {}): FakeCloud {
  const listeners = new Set<(event: string, session: SessionLike | null) => void>();
  const cloud: FakeCloud = {
    rows: { songs: new Map(), playlists: new Map() },
    calls: [],
    session: init.session ?? null,
    stored: init.stored ?? null,
    asked: false,
    fail: {},
    hold: {},
    emit(event, userId) {
      for (const l of listeners) l(event, userId ? { user: { id: userId } } : null);
    },
    upserted: (kind) =>
      cloud.calls.filter((c) => c.startsWith(`upsert ${kind} `)).map((c) => c.split(" ")[2].split(",")),
    removed: (kind) =>
      cloud.calls.filter((c) => c.startsWith(`remove ${kind} `)).map((c) => c.split(" ")[2].split(",")),
    backend: undefined as unknown as SyncBackend,
  };
  const op = async (name: `${"list" | "upsert" | "remove"} ${Kind}`, ids: string[] | null) => {
    cloud.calls.push(ids ? `${name} ${ids.join(",")}` : name);
    const held = cloud.hold[name];
    if (held) await held;
    const failure = cloud.fail[name]?.();
    if (failure) throw failure;
  };
  cloud.backend = {
    async listCloudSongs() {
      await op("list songs", null);
      return [...cloud.rows.songs.values()].map((s) => ({ ...clone(s), isCustom: true, cloud: true }));
    },
    async upsertCloudSongs(songs) {
      await op(
        "upsert songs",
        songs.map((s) => s.id),
      );
      for (const s of songs) cloud.rows.songs.set(s.id, clone(s));
    },
    async removeCloudSongs(ids) {
      await op("remove songs", ids);
      for (const id of ids) cloud.rows.songs.delete(id);
    },
    async listCloudPlaylists() {
      await op("list playlists", null);
      return [...cloud.rows.playlists.values()].map((p) => ({ ...clone(p), cloud: true }));
    },
    async upsertCloudPlaylists(lists) {
      await op(
        "upsert playlists",
        lists.map((p) => p.id),
      );
      for (const p of lists) cloud.rows.playlists.set(p.id, clone(p));
    },
    async removeCloudPlaylists(ids) {
      await op("remove playlists", ids);
      for (const id of ids) cloud.rows.playlists.delete(id);
    },
    async getSession() {
      return cloud.session ? { user: { id: cloud.session } } : null;
    },
    onAuthStateChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    storedSessionUser: () => (cloud.stored ? { id: cloud.stored } : null),
    signOutAsked: () => cloud.asked,
    noteMyPlatform: () => {
      cloud.calls.push("note platform");
    },
  };
  return cloud;
}

export interface FakeFiles {
  files: SyncFiles;
  texts: Map<string, string>;
  /** files that exist but cannot be read */
  unreadable: Set<string>;
  writes: string[];
  json(name: string): any;
}

export function fakeFiles(initial: Record<string, unknown> = {}): FakeFiles {
  const texts = new Map<string, string>();
  for (const [name, value] of Object.entries(initial)) texts.set(name, JSON.stringify(value));
  const unreadable = new Set<string>();
  const writes: string[] = [];
  const read = async (name: string): Promise<any> => {
    if (unreadable.has(name)) throw new Error(`could not read zelmora/${name}: busy`);
    const text = texts.get(name);
    return text === undefined ? null : JSON.parse(text);
  };
  const write = async (name: string, value: unknown) => {
    writes.push(name);
    texts.set(name, JSON.stringify(value));
  };
  const files: SyncFiles = {
    async loadLocalSongs() {
      const v = await read("local_songs.json");
      return v === null ? null : Array.isArray(v.songs) ? v.songs : [];
    },
    saveLocalSongs: (songs) => write("local_songs.json", { version: 1, songs }),
    async loadCustomSongs() {
      const v = (await read("custom_songs.json")) ?? {};
      return {
        ownerId: typeof v.ownerId === "string" ? v.ownerId : null,
        songs: Array.isArray(v.songs) ? v.songs : [],
        deletedIds: Array.isArray(v.deletedIds) ? v.deletedIds : [],
      };
    },
    loadAccountCache: (kind) => read(`account_${kind}.json`),
    saveAccountCache: (kind, data) => write(`account_${kind}.json`, data),
  };
  return {
    files,
    texts,
    unreadable,
    writes,
    json: (name) => {
      const t = texts.get(name);
      return t === undefined ? undefined : JSON.parse(t);
    },
  };
}
