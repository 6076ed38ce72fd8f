// Saving one device song or playlist to the signed-in account, asked for by the user.
import type { Playlist, Song } from "../../content/model";
import { storeClock, useAppStore } from "../../content/store";
import { requireOnline } from "../../notice/online";
import type { SyncBackend } from "./backend";
import type { AccountSync } from "./engine";

export type SaveErrorKind = "signin" | "offline" | "session" | "server" | "quota";
export type PushResult = { ok: true } | { error: SaveErrorKind };

export const SAVE_ERROR_MESSAGES: Record<SaveErrorKind, string> = {
  signin: "سجّل الدخول أولاً للحفظ في حسابك",
  offline: "لا يوجد اتصال بالإنترنت — حاول مرة أخرى عند الاتصال",
  session: "انتهت الجلسة — سجّل الدخول مرة أخرى",
  server: "تعذّر الحفظ في الحساب الآن — حاول لاحقاً",
  quota: "وصلت للحد الأقصى في حسابك — احذف بعض العناصر أولاً",
};

const browserOffline = () => typeof navigator !== "undefined" && navigator.onLine === false;

export function classifySaveError(error: unknown): SaveErrorKind {
  if (browserOffline()) return "offline";
  const e = (typeof error === "object" && error !== null ? error : {}) as {
    message?: unknown;
    status?: unknown;
    code?: unknown;
  };
  const message = String(e.message ?? (typeof error === "string" ? error : "")).toLowerCase();
  if (message.includes("failed to fetch") || message.includes("network")) return "offline";
  if (message.includes("quota")) return "quota";
  if (e.status === 401 || message.includes("jwt") || e.code === "PGRST301") return "session";
  return "server";
}

/** The running engine with an owner and a backend, or why nothing can be saved. */
function ready(sync: AccountSync | null): { sync: AccountSync; backend: SyncBackend } | { error: SaveErrorKind } {
  if (sync === null || sync.owner === null || sync.backend === null) return { error: "signin" };
  if (browserOffline()) return { error: "offline" };
  return { sync, backend: sync.backend };
}

export async function pushSongToAccount(engine: AccountSync | null, id: string): Promise<PushResult> {
  const open = ready(engine);
  if ("error" in open) return open;
  const { sync, backend } = open;
  const song = useAppStore.getState().songs.find((s) => s.id === id);
  // built-in songs are never synced
  if (!song || song.isCustom !== true) return { ok: true };
  const item: Song = { ...song, cloud: true, updatedAt: storeClock.now() };
  try {
    await backend.upsertCloudSongs([item]);
  } catch (err) {
    return { error: classifySaveError(err) };
  }
  sync.markSynced("songs", item);
  useAppStore.getState().replaceAccountSong(item);
  sync.scheduleLocalSave();
  return { ok: true };
}

export async function pushPlaylistToAccount(engine: AccountSync | null, id: string): Promise<PushResult> {
  const open = ready(engine);
  if ("error" in open) return open;
  const { sync, backend } = open;
  const playlist = useAppStore.getState().playlists.find((p) => p.id === id);
  if (!playlist) return { ok: true };
  // the playlist's device songs go first, so the account never names a song it does not hold
  for (const entry of playlist.items) {
    const song = useAppStore.getState().songs.find((s) => s.id === entry.songId);
    if (!song || song.isCustom !== true || song.cloud === true) continue;
    const pushed = await pushSongToAccount(sync, song.id);
    if ("error" in pushed) return pushed;
  }
  const current = useAppStore.getState().playlists.find((p) => p.id === id) ?? playlist;
  const item: Playlist = { ...current, cloud: true, updatedAt: storeClock.now() };
  try {
    await backend.upsertCloudPlaylists([item]);
  } catch (err) {
    return { error: classifySaveError(err) };
  }
  sync.markSynced("playlists", item);
  useAppStore.getState().replaceAccountPlaylist(item);
  sync.scheduleLocalSave();
  return { ok: true };
}

/**
 * Answers the message to show, or null (done, or a prompt of its own was shown). The engine is
 * the console's running one (null where none runs).
 */
export async function saveToAccount(sync: AccountSync | null, kind: string, id: string): Promise<string | null> {
  const store = useAppStore.getState();
  if (!store.isSignedIn) {
    store.requestSignIn("create");
    return null;
  }
  if (!requireOnline("الحفظ في الحساب")) return null;
  const result = kind === "song" ? await pushSongToAccount(sync, id) : await pushPlaylistToAccount(sync, id);
  if ("ok" in result) return null;
  if (result.error === "signin" || result.error === "session") useAppStore.getState().requestSignIn("create");
  return SAVE_ERROR_MESSAGES[result.error];
}
