// Account sync of songs and playlists. Device songs live in local_songs.json; account items
// (cloud true) live in the account's rows and in two cache files, so that they show and can be
// edited offline. The engine merges the cloud rows, the cache and the store, pushes what changed
// and keeps the files up to date. Every wait is followed by a check that the owner is still the
// one the step started for, so a late answer never lands in another account's lists.
import type { Playlist, Song } from "../../content/model";
import { repairSong, repairSongs } from "../../content/records";
import { mergeWithBuiltinSongs, normalizePlaylist, useAppStore } from "../../content/store";
import { showSnack } from "../../notice/snack";
import { persistenceFiles, providedSyncBackend, type SyncBackend, type SyncFiles } from "./backend";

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

// ---- engine state -------------------------------------------------------------------------

let backend: SyncBackend | null = null;
let files: SyncFiles = persistenceFiles;
let owner: string | null = null;
/** The owner the latest queued change asks for; a step for another one drops its results. */
let wanted: string | null = null;
let cacheReady = false;
let syncReady = false;
let deviceSongsLoaded = false;
let pushRunning: Promise<void> | null = null;
let localSaveTimer: ReturnType<typeof setTimeout> | null = null;
let pushTimer: ReturnType<typeof setTimeout> | null = null;
let queueTail: Promise<unknown> = Promise.resolve();
/** The wait before the next retry of a failed push; a change or a success resets it. */
let retryDelay = PUSH_DELAY_MS;
/** After a quota refusal nothing is pushed again until the next change. */
let quotaBlocked = false;
/** Cache files that exist but could not be read: never written this run. */
const unreadableCaches = new Set<KindName>();
/**
 * Copies of one built-in song held both as a device song and as an account song: the store
 * shows one, the other is kept here so that it stays in its file and in its row.
 */
const hiddenCopies = { device: new Map<string, Song>(), account: new Map<string, Song>() };

const browserOffline = () => typeof navigator !== "undefined" && navigator.onLine === false;
const store = () => useAppStore.getState();
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const hasId = (v: unknown): v is { id: string } => isObject(v) && typeof v.id === "string" && v.id !== "";

// ---- songs: visible copies and hidden ones -------------------------------------------------

function visibleCustom(): Map<string, Song> {
  const out = new Map<string, Song>();
  for (const s of store().songs) if (s.isCustom === true && !out.has(s.id)) out.set(s.id, s);
  return out;
}

/** A hidden copy counts while the store shows the other kind's copy of that song. */
function relevantHidden(kind: "device" | "account", visible: Map<string, Song>): Song[] {
  const out: Song[] = [];
  for (const [id, song] of hiddenCopies[kind]) {
    const shown = visible.get(id);
    if (shown && (shown.cloud === true) !== (kind === "account")) out.push(song);
  }
  return out;
}

function deviceSongs(): Song[] {
  const visible = visibleCustom();
  const shown = store().songs.filter((s) => s.isCustom === true && s.cloud !== true);
  return shown.concat(relevantHidden("device", visible));
}

function accountSongs(): Song[] {
  const visible = visibleCustom();
  const shown = store().songs.filter((s) => s.isCustom === true && s.cloud === true);
  return shown.concat(relevantHidden("account", visible));
}

/** The library from account and device songs; remembers the copies the merge hid. */
function composeSongs(account: readonly Song[], device: readonly Song[]): Song[] {
  const pool = [...account, ...device];
  const merged = mergeWithBuiltinSongs(pool);
  const shown = new Map<string, Song>();
  for (const s of merged) if (s.isCustom === true && !shown.has(s.id)) shown.set(s.id, s);
  hiddenCopies.device.clear();
  hiddenCopies.account.clear();
  for (const s of pool) {
    const visible = shown.get(s.id);
    if (visible && (visible.cloud === true) !== (s.cloud === true)) {
      hiddenCopies[s.cloud === true ? "account" : "device"].set(s.id, s);
    }
  }
  return merged;
}

// ---- the two kinds --------------------------------------------------------------------------

function kindState() {
  return { synced: new Map<string, string>(), pendingDeletes: new Set<string>(), shownFromCache: new Set<string>() };
}

const need = () => {
  if (!backend) throw new Error("no cloud backend");
  return backend;
};

export const songsSyncKind: AccountSyncKind<Song> = {
  kind: "songs",
  mine: accountSongs,
  setMine(list) {
    store().replaceAccountSongs(composeSongs(list, deviceSongs()));
  },
  list: () => need().listCloudSongs(),
  upsert: (items) => need().upsertCloudSongs(items),
  remove: (ids) => need().removeCloudSongs(ids),
  asAccountItem: (song) => ({ ...song, isCustom: true, cloud: true }),
  repair: repairSong,
  ...kindState(),
};

export const playlistsSyncKind: AccountSyncKind<Playlist> = {
  kind: "playlists",
  mine: () => store().playlists.filter((p) => p.cloud === true),
  setMine(list) {
    store().replaceAccountPlaylists(list);
  },
  list: () => need().listCloudPlaylists(),
  upsert: (items) => need().upsertCloudPlaylists(items),
  remove: (ids) => need().removeCloudPlaylists(ids),
  asAccountItem: (p) => normalizePlaylist({ ...p, cloud: true }),
  repair: (v) => (hasId(v) ? normalizePlaylist(v) : null),
  ...kindState(),
};

export const accountSyncKinds: readonly AccountSyncKind[] = [
  songsSyncKind as AccountSyncKind,
  playlistsSyncKind as AccountSyncKind,
];

/** The kind's tombstones: pending deletes and every item gone since it was last shown or synced. */
function tombstones(kind: AccountSyncKind): string[] {
  const mine = new Set(kind.mine().map((i) => i.id));
  const out = new Set(kind.pendingDeletes);
  for (const id of kind.shownFromCache) if (!mine.has(id)) out.add(id);
  for (const id of kind.synced.keys()) if (!mine.has(id)) out.add(id);
  return [...out];
}

// ---- queue ------------------------------------------------------------------------------------

/** Runs tasks one after another in the order queued; a failure is swallowed. */
export function runInSyncQueue(task: () => Promise<unknown>): Promise<void> {
  const run = queueTail.then(task).then(
    () => undefined,
    () => undefined,
  );
  queueTail = run;
  return run;
}

// ---- device songs -------------------------------------------------------------------------------

export async function loadDeviceSongs(): Promise<void> {
  let loaded = await files.loadLocalSongs();
  if (loaded === null) {
    const legacy = await files.loadCustomSongs();
    loaded = legacy.ownerId === null ? legacy.songs : [];
    if (legacy.ownerId !== null) await seedLegacyAccountCache(legacy.ownerId, legacy.songs, legacy.deletedIds);
    try {
      await files.saveLocalSongs(repairSongs(loaded).map(asDeviceSong));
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
      composeSongs(
        custom.filter((s) => s.cloud === true),
        device,
      ),
    );
  }
  deviceSongsLoaded = true;
  scheduleLocalSave();
}

const asDeviceSong = (s: Song): Song => ({ ...s, isCustom: true, cloud: false });

/** Songs the older file kept for an account go to that account's cache when it has none yet. */
async function seedLegacyAccountCache(ownerId: string, songs: Song[], deletedIds: string[]): Promise<void> {
  const items = repairSongs(songs).map((s) => ({ ...s, isCustom: true, cloud: true }));
  const deleted = deletedIds.filter((id) => typeof id === "string");
  if (items.length === 0 && deleted.length === 0) return;
  try {
    if ((await files.loadAccountCache("songs")) !== null) return;
    await files.saveAccountCache("songs", { ownerId, items, deletedIds: deleted });
  } catch (err) {
    console.warn("[account-sync] could not keep the older file's account songs", err);
  }
}

// ---- owner changes ------------------------------------------------------------------------------

/** True when the owner changed, or a change of owner is already queued behind this step. */
const stale = (ownerId: string) => owner !== ownerId || wanted !== ownerId;

function queueActivate(ownerId: string): void {
  wanted = ownerId;
  void runInSyncQueue(() => activateAccount(ownerId));
}

function queueDeactivate(): void {
  wanted = null;
  void runInSyncQueue(deactivateAccount);
}

function setAccountActive(active: boolean): void {
  store().setAccountActive(active);
}

export async function sessionBelongsTo(ownerId: string): Promise<boolean> {
  if (browserOffline() || !backend) return false;
  try {
    const session = await backend.getSession();
    return session?.user?.id === ownerId;
  } catch {
    return false;
  }
}

function cacheData(kind: AccountSyncKind, ownerId: string) {
  return { ownerId, items: kind.mine(), deletedIds: tombstones(kind) };
}

async function writeCaches(ownerId: string): Promise<void> {
  await Promise.allSettled(
    accountSyncKinds
      .filter((k) => !unreadableCaches.has(k.kind))
      .map((k) => Promise.resolve().then(() => files.saveAccountCache(k.kind, cacheData(k, ownerId)))),
  );
}

/** Puts the current owner's items into its caches and takes them out of the store. */
async function leaveOwner(push: boolean): Promise<void> {
  const leaving = owner;
  if (leaving === null) return;
  if (push) {
    if (pushRunning) await pushRunning;
    await pushAccountChanges();
  }
  if (cacheReady) await writeCaches(leaving);
  owner = null;
  cacheReady = false;
  syncReady = false;
  cancelPush();
  for (const k of accountSyncKinds) {
    k.synced.clear();
    k.pendingDeletes.clear();
    k.shownFromCache.clear();
    k.setMine([]);
  }
}

export async function activateAccount(ownerId: string): Promise<void> {
  if (ownerId === owner && syncReady) return;
  if (ownerId !== owner) {
    // Another account's items still in the store go to its caches first, pushing nothing.
    if (owner !== null) await leaveOwner(false);
    owner = ownerId;
    cacheReady = false;
    syncReady = false;
    retryDelay = PUSH_DELAY_MS;
    quotaBlocked = false;
    setAccountActive(true);
    for (const k of accountSyncKinds) {
      await loadSyncKind(k, ownerId, false, false);
      if (stale(ownerId)) return;
    }
    cacheReady = true;
    scheduleLocalSave();
  }
  if (!(await sessionBelongsTo(ownerId)) || owner !== ownerId) return;
  let allRead = true;
  for (const k of accountSyncKinds) {
    const read = await loadSyncKind(k, ownerId, true, true);
    if (owner !== ownerId) return;
    allRead = allRead && read;
  }
  syncReady = allRead;
  scheduleLocalSave();
  if (syncReady) schedulePush(FIRST_PUSH_DELAY_MS);
}

export async function loadSyncKind(
  kind: AccountSyncKind,
  ownerId: string,
  fromCloud: boolean,
  keepLocalDeletes: boolean,
): Promise<boolean> {
  let cache: { items: unknown[]; deletedIds: unknown[] } | null = null;
  try {
    const raw = await files.loadAccountCache(kind.kind);
    if (isObject(raw) && raw.ownerId === ownerId) {
      cache = {
        items: Array.isArray(raw.items) ? raw.items : [],
        deletedIds: Array.isArray(raw.deletedIds) ? raw.deletedIds : [],
      };
    }
  } catch (err) {
    // Writing over a file that exists but could not be read would lose its unpushed edits.
    if (!unreadableCaches.has(kind.kind)) {
      console.warn(`[account-sync] account_${kind.kind}.json could not be read; it is not written this run`, err);
    }
    unreadableCaches.add(kind.kind);
  }
  if (owner !== ownerId) return false;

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
  if (stale(ownerId)) return false;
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

export async function deactivateAccount(): Promise<void> {
  if (owner === null) return;
  await leaveOwner(true);
  setAccountActive(false);
}

// ---- pushing ------------------------------------------------------------------------------------

const isQuotaError = (err: unknown) =>
  String(isObject(err) || err instanceof Error ? (err as { message?: unknown }).message : err)
    .toLowerCase()
    .includes("quota");

export function pushAccountChanges(): Promise<void> {
  if (owner === null || !cacheReady || !syncReady || pushRunning || browserOffline() || quotaBlocked) {
    return Promise.resolve();
  }
  const me = owner;
  const run = (async () => {
    let failure: unknown = null;
    let failed = false;
    try {
      for (const k of accountSyncKinds) {
        await pushSyncKind(k, me);
        scheduleLocalSave();
      }
    } catch (err) {
      failed = true;
      failure = err;
      console.warn("[account-sync] failed, will retry", err);
    } finally {
      pushRunning = null;
    }
    if (owner !== me) return;
    if (failed) {
      if (isQuotaError(failure)) {
        quotaBlocked = true;
        return;
      }
      if (accountSyncKinds.some(hasUnpushedChanges)) {
        schedulePush(retryDelay);
        retryDelay = Math.min(retryDelay * 2, PUSH_BACKOFF_MAX_MS);
      }
      return;
    }
    retryDelay = PUSH_DELAY_MS;
    if (accountSyncKinds.some(hasUnpushedChanges)) schedulePush(PUSH_DELAY_MS);
  })();
  pushRunning = run;
  return run;
}

export async function pushSyncKind(kind: AccountSyncKind, me: string): Promise<void> {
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
    if (owner !== me) return;
    for (const [item, text] of changed) kind.synced.set(item.id, text);
  }
  if (deletes.length > 0) {
    await kind.remove(deletes);
    if (owner !== me) return;
    for (const id of deletes) {
      kind.synced.delete(id);
      kind.pendingDeletes.delete(id);
    }
  }
}

export function hasUnpushedChanges(kind: AccountSyncKind): boolean {
  const items = kind.mine();
  const ids = new Set(items.map((i) => i.id));
  if (items.some((item) => kind.synced.get(item.id) !== JSON.stringify(item))) return true;
  for (const id of kind.synced.keys()) if (!ids.has(id)) return true;
  for (const id of kind.pendingDeletes) if (!ids.has(id)) return true;
  return false;
}

function cancelPush(): void {
  if (pushTimer !== null) clearTimeout(pushTimer);
  pushTimer = null;
}

export function schedulePush(delay = PUSH_DELAY_MS): void {
  cancelPush();
  pushTimer = setTimeout(() => {
    pushTimer = null;
    void pushAccountChanges();
  }, delay);
}

export function resyncAccount(): void {
  if (owner === null) return;
  if (!syncReady) {
    queueActivate(owner);
  } else {
    void pushAccountChanges();
  }
}

// ---- local saves --------------------------------------------------------------------------------

export function scheduleLocalSave(): void {
  if (localSaveTimer !== null) clearTimeout(localSaveTimer);
  localSaveTimer = setTimeout(() => {
    localSaveTimer = null;
    void saveLocalAccountState();
  }, LOCAL_SAVE_DELAY_MS);
}

export async function saveLocalAccountState(): Promise<void> {
  if (localSaveTimer !== null) clearTimeout(localSaveTimer);
  localSaveTimer = null;
  const writes: Promise<unknown>[] = [];
  if (deviceSongsLoaded) writes.push(Promise.resolve().then(() => files.saveLocalSongs(deviceSongs())));
  if (owner !== null && cacheReady) writes.push(writeCaches(owner));
  await Promise.allSettled(writes);
}

// ---- start, flush -------------------------------------------------------------------------------

export interface AccountSyncOptions {
  backend?: SyncBackend | null;
  files?: SyncFiles;
}

export function startAccountSync(options: AccountSyncOptions = {}): () => void {
  backend = options.backend !== undefined ? options.backend : providedSyncBackend();
  files = options.files ?? persistenceFiles;
  const stops: (() => void)[] = [];

  void runInSyncQueue(() =>
    loadDeviceSongs().catch((err) => {
      console.error("[account-sync] could not read this device's songs", err);
      showSnack(DEVICE_SONGS_UNREADABLE, "error");
    }),
  );

  const cloud = backend;
  if (cloud) {
    const stored = safeStoredUser(cloud);
    if (stored) queueActivate(stored);
    cloud.getSession().then(
      (session) => {
        const id = typeof session?.user?.id === "string" ? session.user.id : safeStoredUser(cloud);
        if (id) queueActivate(id);
      },
      () => {
        const id = safeStoredUser(cloud);
        if (id) queueActivate(id);
      },
    );
    try {
      stops.push(
        cloud.onAuthStateChange((event, session) => {
          if (event === "SIGNED_OUT") {
            if (store().isSignedIn) {
              store().setAuth(false, "");
              // The account's unsent changes stay in its cache for the next sign-in; the
              // operator must know that nothing goes up until then.
              if (!cloud.signOutAsked?.()) showSnack(SESSION_ENDED, "error");
            }
            queueDeactivate();
            return;
          }
          const id = session?.user?.id;
          if (
            (event === "SIGNED_IN" || event === "USER_UPDATED" || event === "TOKEN_REFRESHED") &&
            typeof id === "string"
          ) {
            queueActivate(id);
            if (event === "SIGNED_IN") {
              try {
                void Promise.resolve(cloud.noteMyPlatform()).catch(() => {});
              } catch {
                // a platform note is never worth a failed sign-in
              }
            }
          }
        }),
      );
    } catch (err) {
      console.warn("[account-sync] could not follow sign-in events", err);
    }
  }

  let lastSongs = store().songs;
  let lastPlaylists = store().playlists;
  stops.push(
    useAppStore.subscribe((s) => {
      if (s.songs === lastSongs && s.playlists === lastPlaylists) return;
      lastSongs = s.songs;
      lastPlaylists = s.playlists;
      scheduleLocalSave();
      if (owner !== null && syncReady) {
        retryDelay = PUSH_DELAY_MS;
        quotaBlocked = false;
        schedulePush(PUSH_DELAY_MS);
      }
    }),
  );

  const timer = setInterval(resyncAccount, RESYNC_INTERVAL_MS);
  stops.push(() => clearInterval(timer));
  if (typeof window !== "undefined") {
    window.addEventListener("online", resyncAccount);
    stops.push(() => window.removeEventListener("online", resyncAccount));
  }
  return () => {
    for (const stop of stops.splice(0)) stop();
  };
}

function safeStoredUser(cloud: SyncBackend): string | null {
  try {
    const id = cloud.storedSessionUser()?.id;
    return typeof id === "string" && id !== "" ? id : null;
  } catch {
    return null;
  }
}

export async function flushAccountSync(): Promise<void> {
  await saveLocalAccountState();
  if (owner === null || !cacheReady || browserOffline()) return;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const limit = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, FLUSH_PUSH_LIMIT_MS);
  });
  await Promise.race([pushAccountChanges(), limit]);
  if (timer !== null) clearTimeout(timer);
}

// ---- used by the single-item upload -------------------------------------------------------------

export function syncOwner(): string | null {
  return owner;
}

export function markSynced(kind: KindName, item: Item): void {
  (kind === "songs" ? songsSyncKind : playlistsSyncKind).synced.set(item.id, JSON.stringify(item));
}

export function cloudBackend(): SyncBackend | null {
  return backend;
}

/** For tests: forgets the whole engine state of this run. */
export function resetAccountSyncForTest(): void {
  if (localSaveTimer !== null) clearTimeout(localSaveTimer);
  cancelPush();
  backend = null;
  files = persistenceFiles;
  owner = null;
  wanted = null;
  cacheReady = false;
  syncReady = false;
  deviceSongsLoaded = false;
  pushRunning = null;
  localSaveTimer = null;
  queueTail = Promise.resolve();
  retryDelay = PUSH_DELAY_MS;
  quotaBlocked = false;
  unreadableCaches.clear();
  hiddenCopies.device.clear();
  hiddenCopies.account.clear();
  for (const k of accountSyncKinds) {
    k.synced.clear();
    k.pendingDeletes.clear();
    k.shownFromCache.clear();
  }
}

export function syncStateForTest() {
  return { owner, cacheReady, syncReady, deviceSongsLoaded, quotaBlocked, retryDelay };
}
