// Account sync of songs and playlists. Device songs live in local_songs.json; account items
// (cloud true) live in the account's rows and in two cache files, so that they show and can be
// edited offline. The engine merges the cloud rows, the cache and the store, pushes what changed
// and keeps the files up to date. Every wait is followed by a check that the owner is still the
// one the step started for, so a late answer never lands in another account's lists. One
// instance per run, made and stopped by the console's runtime.
import type { Playlist, Song } from "../../content/model";
import { repairSong, repairSongs } from "../../content/records";
import { mergeWithBuiltinSongs, normalizePlaylist, useAppStore } from "../../content/store";
import { showSnack } from "../../notice/snack";
import { persistenceFiles, type SessionLike, type SyncBackend, type SyncFiles } from "./backend";

type Item = Song | Playlist;
type KindName = "songs" | "playlists";

export interface AccountSyncKind<T extends Item = Item> {
  kind: KindName;
  mine(): T[];
  setMine(list: T[]): void;
  list(): Promise<T[]>;
  upsert(items: T[]): Promise<unknown>;
  remove(ids: string[]): Promise<unknown>;
  /** id → JSON text of the item as last known to be in the cloud */
  synced: Map<string, string>;
  /** ids deleted here and not yet deleted in the cloud */
  pendingDeletes: Set<string>;
  /** ids shown from the cache because the cloud list was not read */
  shownFromCache: Set<string>;
  /** The item as an account item of this kind. */
  asAccountItem(item: T): T;
  /** A record read from the cache or the cloud as an item of this kind; null when it is none. */
  repair(v: unknown): T | null;
}

export const LOCAL_SAVE_DELAY_MS = 300;
export const PUSH_DELAY_MS = 1500;
export const FIRST_PUSH_DELAY_MS = 500;
export const PUSH_BACKOFF_MAX_MS = 300_000;
export const RESYNC_INTERVAL_MS = 300_000;
export const FLUSH_PUSH_LIMIT_MS = 2000;

const SESSION_ENDED = "انتهت الجلسة — سجّل الدخول مرة أخرى";
const DEVICE_SONGS_UNREADABLE = "تعذّر قراءة الترانيم المحفوظة على هذا الجهاز — أعد فتح البرنامج";

/**
 * Where the engine stands. Without an owner nothing of an account is shown; with one, its caches
 * are read first ("reading-cache"), then shown ("cache-shown") until the cloud lists are read
 * ("synced"). After a quota refusal nothing is pushed again until the next change.
 */
export type SyncState =
  { name: "no-owner" } | { name: "reading-cache" | "cache-shown" | "synced" | "quota-blocked"; owner: string };

export interface AccountSyncOptions {
  /** The cloud's client; without one only this device's songs are kept. */
  backend?: SyncBackend | null;
  files?: SyncFiles;
}

const browserOffline = () => typeof navigator !== "undefined" && navigator.onLine === false;
const store = () => useAppStore.getState();
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const hasId = (v: unknown): v is { id: string } => isObject(v) && typeof v.id === "string" && v.id !== "";
const asDeviceSong = (s: Song): Song => ({ ...s, isCustom: true, cloud: false });
const isQuotaError = (err: unknown) =>
  String(isObject(err) || err instanceof Error ? (err as { message?: unknown }).message : err)
    .toLowerCase()
    .includes("quota");

function kindState() {
  return { synced: new Map<string, string>(), pendingDeletes: new Set<string>(), shownFromCache: new Set<string>() };
}

/** The kind's tombstones: pending deletes and every item gone since it was last shown or synced. */
function tombstones(kind: AccountSyncKind): string[] {
  const mine = new Set(kind.mine().map((i) => i.id));
  const out = new Set(kind.pendingDeletes);
  for (const id of kind.shownFromCache) if (!mine.has(id)) out.add(id);
  for (const id of kind.synced.keys()) if (!mine.has(id)) out.add(id);
  return [...out];
}

export function hasUnpushedChanges(kind: AccountSyncKind): boolean {
  const items = kind.mine();
  const ids = new Set(items.map((i) => i.id));
  if (items.some((item) => kind.synced.get(item.id) !== JSON.stringify(item))) return true;
  for (const id of kind.synced.keys()) if (!ids.has(id)) return true;
  for (const id of kind.pendingDeletes) if (!ids.has(id)) return true;
  return false;
}

function safeStoredUser(cloud: SyncBackend): string | null {
  try {
    const id = cloud.storedSessionUser()?.id;
    return typeof id === "string" && id !== "" ? id : null;
  } catch {
    return null;
  }
}

/** One run's account sync: made by the console's runtime, started once and stopped with it. */
export class AccountSync {
  state: SyncState = { name: "no-owner" };
  readonly backend: SyncBackend | null;
  private readonly files: SyncFiles;
  /** The owner the latest queued change asks for; a step for another one drops its results. */
  private wanted: string | null = null;
  private deviceSongsLoaded = false;
  private pushRunning: Promise<void> | null = null;
  private localSaveTimer: ReturnType<typeof setTimeout> | null = null;
  private pushTimer: ReturnType<typeof setTimeout> | null = null;
  /** Its run: made, started (once: a second start does nothing) or stopped. */
  private life: "new" | "running" | "stopped" = "new";
  private queueTail: Promise<unknown> = Promise.resolve();
  /** The wait before the next retry of a failed push; a change or a success resets it. */
  private retryDelay = PUSH_DELAY_MS;
  /** Cache files that exist but could not be read: never written this run. */
  private readonly unreadableCaches = new Set<KindName>();
  /**
   * Copies of one built-in song held both as a device song and as an account song: the store
   * shows one, the other is kept here so that it stays in its file and in its row.
   */
  private readonly hiddenCopies = { device: new Map<string, Song>(), account: new Map<string, Song>() };
  private readonly stops: (() => void)[] = [];
  readonly kinds: readonly AccountSyncKind[];
  private readonly songsKind: AccountSyncKind<Song>;
  private readonly playlistsKind: AccountSyncKind<Playlist>;

  constructor(options: AccountSyncOptions = {}) {
    this.backend = options.backend ?? null;
    this.files = options.files ?? persistenceFiles;
    const need = () => {
      if (!this.backend) throw new Error("no cloud backend");
      return this.backend;
    };
    this.songsKind = {
      kind: "songs",
      mine: () => this.accountSongs(),
      setMine: (list) => store().replaceAccountSongs(this.composeSongs(list, this.deviceSongs())),
      list: () => need().listCloudSongs(),
      upsert: (items) => need().upsertCloudSongs(items),
      remove: (ids) => need().removeCloudSongs(ids),
      asAccountItem: (song) => ({ ...song, isCustom: true, cloud: true }),
      repair: repairSong,
      ...kindState(),
    };
    this.playlistsKind = {
      kind: "playlists",
      mine: () => store().playlists.filter((p) => p.cloud === true),
      setMine: (list) => store().replaceAccountPlaylists(list),
      list: () => need().listCloudPlaylists(),
      upsert: (items) => need().upsertCloudPlaylists(items),
      remove: (ids) => need().removeCloudPlaylists(ids),
      asAccountItem: (p) => normalizePlaylist({ ...p, cloud: true }),
      repair: (v) => (hasId(v) ? normalizePlaylist(v) : null),
      ...kindState(),
    };
    this.kinds = [this.songsKind as AccountSyncKind, this.playlistsKind as AccountSyncKind];
  }

  /** The signed-in account whose items the store shows, or null. */
  get owner(): string | null {
    return this.state.name === "no-owner" ? null : this.state.owner;
  }

  private get cacheReady(): boolean {
    return this.state.name !== "no-owner" && this.state.name !== "reading-cache";
  }

  private get syncReady(): boolean {
    return this.state.name === "synced" || this.state.name === "quota-blocked";
  }

  // ---- songs: visible copies and hidden ones -------------------------------------------------

  private visibleCustom(): Map<string, Song> {
    const out = new Map<string, Song>();
    for (const s of store().songs) if (s.isCustom === true && !out.has(s.id)) out.set(s.id, s);
    return out;
  }

  /** A hidden copy counts while the store shows the other kind's copy of that song. */
  private relevantHidden(kind: "device" | "account", visible: Map<string, Song>): Song[] {
    const out: Song[] = [];
    for (const [id, song] of this.hiddenCopies[kind]) {
      const shown = visible.get(id);
      if (shown && (shown.cloud === true) !== (kind === "account")) out.push(song);
    }
    return out;
  }

  private deviceSongs(): Song[] {
    const visible = this.visibleCustom();
    const shown = store().songs.filter((s) => s.isCustom === true && s.cloud !== true);
    return shown.concat(this.relevantHidden("device", visible));
  }

  private accountSongs(): Song[] {
    const visible = this.visibleCustom();
    const shown = store().songs.filter((s) => s.isCustom === true && s.cloud === true);
    return shown.concat(this.relevantHidden("account", visible));
  }

  /** The library from account and device songs; remembers the copies the merge hid. */
  private composeSongs(account: readonly Song[], device: readonly Song[]): Song[] {
    const pool = [...account, ...device];
    const merged = mergeWithBuiltinSongs(pool);
    const shown = new Map<string, Song>();
    for (const s of merged) if (s.isCustom === true && !shown.has(s.id)) shown.set(s.id, s);
    this.hiddenCopies.device.clear();
    this.hiddenCopies.account.clear();
    for (const s of pool) {
      const visible = shown.get(s.id);
      if (visible && (visible.cloud === true) !== (s.cloud === true)) {
        this.hiddenCopies[s.cloud === true ? "account" : "device"].set(s.id, s);
      }
    }
    return merged;
  }

  // ---- queue ------------------------------------------------------------------------------------

  /** Runs tasks one after another in the order queued; a failure is swallowed. */
  runInQueue(task: () => Promise<unknown>): Promise<void> {
    const run = this.queueTail.then(task).then(
      () => undefined,
      () => undefined,
    );
    this.queueTail = run;
    return run;
  }

  // ---- device songs -------------------------------------------------------------------------------

  private async loadDeviceSongs(): Promise<void> {
    let loaded = await this.files.loadLocalSongs();
    if (loaded === null) {
      const legacy = await this.files.loadCustomSongs();
      loaded = legacy.ownerId === null ? legacy.songs : [];
      if (legacy.ownerId !== null) await this.seedLegacyAccountCache(legacy.ownerId, legacy.songs, legacy.deletedIds);
      try {
        await this.files.saveLocalSongs(repairSongs(loaded).map(asDeviceSong));
      } catch {
        // the next change writes it again
      }
    }
    const songs = repairSongs(Array.isArray(loaded) ? loaded : []).map(asDeviceSong);
    if (songs.length > 0) {
      const custom = store().songs.filter((s) => s.isCustom === true);
      const held = new Set(custom.map((s) => s.id));
      const device = custom.filter((s) => s.cloud !== true).concat(songs.filter((s) => !held.has(s.id)));
      store().replaceAccountSongs(
        this.composeSongs(
          custom.filter((s) => s.cloud === true),
          device,
        ),
      );
    }
    this.deviceSongsLoaded = true;
    this.scheduleLocalSave();
  }

  /** Songs the older file kept for an account go to that account's cache when it has none yet. */
  private async seedLegacyAccountCache(ownerId: string, songs: Song[], deletedIds: string[]): Promise<void> {
    const items = repairSongs(songs).map((s) => ({ ...s, isCustom: true, cloud: true }));
    const deleted = deletedIds.filter((id) => typeof id === "string");
    if (items.length === 0 && deleted.length === 0) return;
    try {
      if ((await this.files.loadAccountCache("songs")) !== null) return;
      await this.files.saveAccountCache("songs", { ownerId, items, deletedIds: deleted });
    } catch (err) {
      console.warn("[account-sync] could not keep the older file's account songs", err);
    }
  }

  // ---- owner changes ------------------------------------------------------------------------------

  /** True when the owner changed, or a change of owner is already queued behind this step. */
  private stale(ownerId: string): boolean {
    return this.owner !== ownerId || this.wanted !== ownerId;
  }

  private queueActivate(ownerId: string): void {
    this.wanted = ownerId;
    void this.runInQueue(() => this.activateAccount(ownerId));
  }

  private queueDeactivate(): void {
    this.wanted = null;
    void this.runInQueue(() => this.deactivateAccount());
  }

  private async sessionBelongsTo(ownerId: string): Promise<boolean> {
    if (browserOffline() || !this.backend) return false;
    try {
      const session = await this.backend.getSession();
      return session?.user?.id === ownerId;
    } catch {
      return false;
    }
  }

  private async writeCaches(ownerId: string): Promise<void> {
    await Promise.allSettled(
      this.kinds
        .filter((k) => !this.unreadableCaches.has(k.kind))
        // each kind on its own: one that throws keeps none of the others from their caches
        .map((k) =>
          Promise.resolve().then(() =>
            this.files.saveAccountCache(k.kind, { ownerId, items: k.mine(), deletedIds: tombstones(k) }),
          ),
        ),
    );
  }

  /** Puts the current owner's items into its caches and takes them out of the store. */
  private async leaveOwner(push: boolean): Promise<void> {
    const leaving = this.owner;
    if (leaving === null) return;
    if (push) {
      if (this.pushRunning) await this.pushRunning;
      await this.pushAccountChanges();
    }
    if (this.cacheReady) await this.writeCaches(leaving);
    this.state = { name: "no-owner" };
    this.cancelPush();
    for (const k of this.kinds) {
      k.synced.clear();
      k.pendingDeletes.clear();
      k.shownFromCache.clear();
      k.setMine([]);
    }
  }

  private async activateAccount(ownerId: string): Promise<void> {
    if (ownerId === this.owner && this.syncReady) return;
    // A cache pass cut short by a change of owner is read again from the start.
    if (ownerId !== this.owner || this.state.name === "reading-cache") {
      // Another account's items still in the store go to its caches first, pushing nothing.
      if (this.owner !== null && this.owner !== ownerId) await this.leaveOwner(false);
      this.state = { name: "reading-cache", owner: ownerId };
      this.retryDelay = PUSH_DELAY_MS;
      store().setAccountActive(true);
      for (const k of this.kinds) {
        await this.loadSyncKind(k, ownerId, false, false);
        if (this.stale(ownerId)) return;
      }
      this.state = { name: "cache-shown", owner: ownerId };
      this.scheduleLocalSave();
    }
    if (!(await this.sessionBelongsTo(ownerId)) || this.owner !== ownerId) return;
    let allRead = true;
    for (const k of this.kinds) {
      const read = await this.loadSyncKind(k, ownerId, true, true);
      if (this.owner !== ownerId) return;
      allRead = allRead && read;
    }
    if (allRead) this.state = { name: "synced", owner: ownerId };
    this.scheduleLocalSave();
    if (this.syncReady) this.schedulePush(FIRST_PUSH_DELAY_MS);
  }

  private async loadSyncKind(
    kind: AccountSyncKind,
    ownerId: string,
    fromCloud: boolean,
    keepLocalDeletes: boolean,
  ): Promise<boolean> {
    let cache: { items: unknown[]; deletedIds: unknown[] } | null = null;
    try {
      const raw = await this.files.loadAccountCache(kind.kind);
      if (isObject(raw) && raw.ownerId === ownerId) {
        cache = {
          items: Array.isArray(raw.items) ? raw.items : [],
          deletedIds: Array.isArray(raw.deletedIds) ? raw.deletedIds : [],
        };
      }
    } catch (err) {
      // Writing over a file that exists but could not be read would lose its unpushed edits.
      if (!this.unreadableCaches.has(kind.kind)) {
        console.warn(`[account-sync] account_${kind.kind}.json could not be read; it is not written this run`, err);
      }
      this.unreadableCaches.add(kind.kind);
    }
    if (this.owner !== ownerId) return false;

    const tomb = new Set<string>();
    for (const id of cache?.deletedIds ?? []) if (typeof id === "string") tomb.add(id);
    if (keepLocalDeletes) for (const id of tombstones(kind)) tomb.add(id);
    kind.pendingDeletes = tomb;

    let cloud: Item[] | null = null;
    if (fromCloud) {
      try {
        cloud = await kind.list();
      } catch (err) {
        console.warn(`[account-sync] could not load account ${kind.kind}; using the cached copy`, err);
      }
    }
    if (this.stale(ownerId)) return false;
    // Deleted here while the cloud was being read: the read's rows and the cache read before it
    // still hold the item, and must not bring it back.
    if (keepLocalDeletes) for (const id of tombstones(kind)) tomb.add(id);

    const byId = new Map<string, Item>();
    kind.synced.clear();
    for (const raw of cloud ?? []) {
      const item = kind.repair(raw);
      if (!item || tomb.has(item.id)) continue;
      byId.set(item.id, item);
      kind.synced.set(item.id, JSON.stringify(item));
    }
    for (const raw of [...(cache?.items ?? []), ...kind.mine()]) {
      const item = kind.repair(raw);
      if (!item || tomb.has(item.id)) continue;
      const held = byId.get(item.id);
      const at = (x: unknown) => (isObject(x) && typeof x.updatedAt === "number" ? x.updatedAt : 0);
      if (!held || at(item) > at(held)) byId.set(item.id, kind.asAccountItem(item as never));
    }
    const result = [...byId.values()]
      .map((item, order) => ({ item, order }))
      .sort((a, b) => (b.item.updatedAt ?? 0) - (a.item.updatedAt ?? 0) || a.order - b.order)
      .map((x) => x.item);
    kind.shownFromCache = cloud ? new Set() : new Set(result.map((i) => i.id));
    kind.setMine(result as never);
    return cloud !== null;
  }

  private async deactivateAccount(): Promise<void> {
    if (this.owner === null) return;
    await this.leaveOwner(true);
    store().setAccountActive(false);
  }

  // ---- pushing ------------------------------------------------------------------------------------

  private pushAccountChanges(): Promise<void> {
    if (this.state.name !== "synced" || this.pushRunning || browserOffline()) return Promise.resolve();
    const me = this.state.owner;
    const run = (async () => {
      let failure: unknown = null;
      let failed = false;
      try {
        for (const k of this.kinds) {
          await this.pushSyncKind(k, me);
          this.scheduleLocalSave();
        }
      } catch (err) {
        failed = true;
        failure = err;
        console.warn("[account-sync] failed, will retry", err);
      } finally {
        this.pushRunning = null;
      }
      if (this.owner !== me) return;
      if (failed) {
        if (isQuotaError(failure)) {
          if (this.state.name === "synced") this.state = { name: "quota-blocked", owner: me };
          return;
        }
        if (this.kinds.some(hasUnpushedChanges)) {
          this.schedulePush(this.retryDelay);
          this.retryDelay = Math.min(this.retryDelay * 2, PUSH_BACKOFF_MAX_MS);
        }
        return;
      }
      this.retryDelay = PUSH_DELAY_MS;
      if (this.kinds.some(hasUnpushedChanges)) this.schedulePush(PUSH_DELAY_MS);
    })();
    this.pushRunning = run;
    return run;
  }

  private async pushSyncKind(kind: AccountSyncKind, me: string): Promise<void> {
    const items = kind.mine();
    const ids = new Set(items.map((i) => i.id));
    const changed: [Item, string][] = [];
    for (const item of items) {
      const text = JSON.stringify(item);
      if (kind.synced.get(item.id) !== text) changed.push([item, text]);
    }
    for (const id of kind.synced.keys()) if (!ids.has(id)) kind.pendingDeletes.add(id);
    const deletes = [...kind.pendingDeletes].filter((id) => !ids.has(id));
    if (changed.length > 0) {
      await kind.upsert(changed.map(([item]) => item) as never);
      if (this.owner !== me) return;
      for (const [item, text] of changed) kind.synced.set(item.id, text);
    }
    if (deletes.length > 0) {
      await kind.remove(deletes);
      if (this.owner !== me) return;
      for (const id of deletes) {
        kind.synced.delete(id);
        kind.pendingDeletes.delete(id);
      }
    }
  }

  private cancelPush(): void {
    if (this.pushTimer !== null) clearTimeout(this.pushTimer);
    this.pushTimer = null;
  }

  private schedulePush(delay = PUSH_DELAY_MS): void {
    this.cancelPush();
    if (this.life === "stopped") return;
    this.pushTimer = setTimeout(() => {
      this.pushTimer = null;
      void this.pushAccountChanges();
    }, delay);
  }

  private readonly resync = (): void => {
    const owner = this.owner;
    if (owner === null) return;
    if (!this.syncReady) this.queueActivate(owner);
    else void this.pushAccountChanges();
  };

  // ---- local saves --------------------------------------------------------------------------------

  scheduleLocalSave(): void {
    if (this.localSaveTimer !== null) clearTimeout(this.localSaveTimer);
    this.localSaveTimer = null;
    if (this.life === "stopped") return;
    this.localSaveTimer = setTimeout(() => {
      this.localSaveTimer = null;
      void this.saveLocalAccountState();
    }, LOCAL_SAVE_DELAY_MS);
  }

  private async saveLocalAccountState(): Promise<void> {
    if (this.localSaveTimer !== null) clearTimeout(this.localSaveTimer);
    this.localSaveTimer = null;
    const writes: Promise<unknown>[] = [];
    // The lists are taken now: a save owed at the stop writes the store as it stood then.
    if (this.deviceSongsLoaded) {
      const songs = this.deviceSongs();
      writes.push(Promise.resolve().then(() => this.files.saveLocalSongs(songs)));
    }
    const owner = this.owner;
    if (owner !== null && this.cacheReady) writes.push(this.writeCaches(owner));
    await Promise.allSettled(writes);
  }

  // ---- start, stop, flush -------------------------------------------------------------------------

  /** Reads this device's songs, follows the account's sign-ins and the store's lists; a second
   *  start does nothing, nor does a start after the stop. */
  start(): void {
    if (this.life !== "new") return;
    this.life = "running";
    void this.runInQueue(() =>
      this.loadDeviceSongs().catch((err) => {
        console.error("[account-sync] could not read this device's songs", err);
        showSnack(DEVICE_SONGS_UNREADABLE, "error");
      }),
    );

    const cloud = this.backend;
    if (cloud) {
      const stored = safeStoredUser(cloud);
      if (stored) this.queueActivate(stored);
      cloud.getSession().then(
        (session) => {
          const id = typeof session?.user?.id === "string" ? session.user.id : safeStoredUser(cloud);
          if (id) this.queueActivate(id);
        },
        () => {
          const id = safeStoredUser(cloud);
          if (id) this.queueActivate(id);
        },
      );
      try {
        this.stops.push(cloud.onAuthStateChange((event, session) => this.onAuthEvent(cloud, event, session)));
      } catch (err) {
        console.warn("[account-sync] could not follow sign-in events", err);
      }
    }

    let lastSongs = store().songs;
    let lastPlaylists = store().playlists;
    this.stops.push(
      useAppStore.subscribe((s) => {
        if (s.songs === lastSongs && s.playlists === lastPlaylists) return;
        lastSongs = s.songs;
        lastPlaylists = s.playlists;
        this.scheduleLocalSave();
        if (this.syncReady) {
          this.retryDelay = PUSH_DELAY_MS;
          this.state = { name: "synced", owner: this.owner! };
          this.schedulePush(PUSH_DELAY_MS);
        }
      }),
    );

    const timer = setInterval(this.resync, RESYNC_INTERVAL_MS);
    this.stops.push(() => clearInterval(timer));
    if (typeof window !== "undefined") {
      window.addEventListener("online", this.resync);
      this.stops.push(() => window.removeEventListener("online", this.resync));
    }
  }

  private onAuthEvent(cloud: SyncBackend, event: string, session: SessionLike | null): void {
    if (event === "SIGNED_OUT") {
      if (store().isSignedIn) {
        store().setAuth(false, "");
        // The account's unsent changes stay in its cache for the next sign-in; the operator must
        // know that nothing goes up until then.
        if (!cloud.signOutAsked?.()) showSnack(SESSION_ENDED, "error");
      }
      this.queueDeactivate();
      return;
    }
    const id = session?.user?.id;
    if ((event === "SIGNED_IN" || event === "USER_UPDATED" || event === "TOKEN_REFRESHED") && typeof id === "string") {
      this.queueActivate(id);
      if (event === "SIGNED_IN") {
        try {
          void Promise.resolve(cloud.noteMyPlatform()).catch(() => {});
        } catch {
          // a platform note is never worth a failed sign-in
        }
      }
    }
  }

  /**
   * Writes the local save still owed, stops following events and drops the pending push; settles
   * once that save is written. The cache keeps what was not pushed for the next run to push.
   */
  stop(): Promise<void> {
    const owed = this.localSaveTimer !== null ? this.saveLocalAccountState() : Promise.resolve();
    // Work already queued (an activation waiting on the account) may still finish; it starts no
    // timer after this.
    this.life = "stopped";
    for (const stop of this.stops.splice(0)) stop();
    if (this.localSaveTimer !== null) clearTimeout(this.localSaveTimer);
    this.localSaveTimer = null;
    this.cancelPush();
    return owed;
  }

  /** Writes the local files, then gives the push at most FLUSH_PUSH_LIMIT_MS (the close). */
  async flush(): Promise<void> {
    await this.saveLocalAccountState();
    if (!this.cacheReady || browserOffline()) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const limit = new Promise<void>((resolve) => {
      timer = setTimeout(resolve, FLUSH_PUSH_LIMIT_MS);
    });
    await Promise.race([this.pushAccountChanges(), limit]);
    if (timer !== null) clearTimeout(timer);
  }

  // ---- used by the single-item upload -------------------------------------------------------------

  markSynced(kind: KindName, item: Item): void {
    (kind === "songs" ? this.songsKind : this.playlistsKind).synced.set(item.id, JSON.stringify(item));
  }
}
