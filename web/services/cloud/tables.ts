// The account's tables. The sync tables throw the backend's error object (account sync catches
// it); the scene wrappers answer false, null or [] instead. No owner is ever sent on reads and
// writes: the backend's row rules fill and check it from the session.
import type { Playlist, Song } from "../../content/model";
import { repairSong } from "../../content/records";
import { normalizePlaylist } from "../../content/store/defaults";
import { isSupabaseConfigured } from "./config";
import { loadCloudModule } from "./load";

export const ACCOUNT_LIMIT_EVENT = "zlm:account-limit";
export interface AccountLimitNotice {
  kind: "playlists" | "scenes";
  max: number;
}

export function reportQuotaError(error: unknown, kind: AccountLimitNotice["kind"]): boolean {
  const message = error && typeof error === "object" ? (error as { message?: unknown }).message : null;
  const m = typeof message === "string" ? /quota[^(]*\((\d+) max\)/i.exec(message) : null;
  if (!m) return false;
  const detail: AccountLimitNotice = { kind, max: Number(m[1]) };
  window.dispatchEvent(new CustomEvent(ACCOUNT_LIMIT_EVENT, { detail }));
  return true;
}

async function client() {
  if (!isSupabaseConfigured) throw new Error("الخدمة السحابية غير مُهيأة");
  return (await loadCloudModule()).supabase!;
}

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

export async function listCloudSongs(): Promise<Song[]> {
  const { data, error } = await (await client()).from("user_songs").select("data");
  if (error) throw error;
  return (data ?? [])
    .map((r: { data: unknown }) => repairSong(isRecord(r) ? r.data : null))
    .filter((d): d is Song => d !== null)
    .map((d) => ({ ...d, isCustom: true, cloud: true }));
}

export async function upsertCloudSongs(songs: Song[]): Promise<void> {
  if (!songs.length) return;
  const now = new Date().toISOString();
  const rows = songs.map((s) => ({ id: s.id, title: s.title ?? "", data: { ...s, cloud: true }, updated_at: now }));
  const { error } = await (await client()).from("user_songs").upsert(rows, { onConflict: "user_id,id" });
  if (error) throw error;
}

async function removeRows(table: string, ids: string[]): Promise<void> {
  if (!ids.length) return;
  const { error } = await (await client()).from(table).delete().in("id", ids);
  if (error) throw error;
}

export const removeCloudSongs = (ids: string[]) => removeRows("user_songs", ids);

export async function listCloudPlaylists(): Promise<Playlist[]> {
  const { data, error } = await (await client()).from("user_playlists").select("data");
  if (error) throw error;
  return (data ?? [])
    .map((r: { data: unknown }) => r.data)
    .filter((d): d is Playlist => isRecord(d) && typeof d.id === "string" && Array.isArray(d.items))
    .map((d) => ({ ...normalizePlaylist(d), cloud: true }));
}

export async function upsertCloudPlaylists(playlists: Playlist[]): Promise<void> {
  if (!playlists.length) return;
  const now = new Date().toISOString();
  const rows = playlists.map((p) => ({ id: p.id, name: p.name ?? "", data: { ...p, cloud: true }, updated_at: now }));
  const { error } = await (await client()).from("user_playlists").upsert(rows, { onConflict: "user_id,id" });
  if (error) {
    reportQuotaError(error, "playlists");
    throw error;
  }
}

export const removeCloudPlaylists = (ids: string[]) => removeRows("user_playlists", ids);

// ── scene setups ──

export interface SceneSetupSummary {
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
}

export async function listSceneSetups(): Promise<SceneSetupSummary[]> {
  if (!isSupabaseConfigured) return [];
  const { data, error } = await (
    await client()
  )
    .from("scene_setups")
    .select("id, name, created_at, updated_at")
    .order("updated_at", { ascending: false });
  if (error || !data) return [];
  return data.map((r: { id: string; name: string; created_at: string; updated_at: string }) => ({
    id: r.id,
    name: r.name,
    createdAt: r.created_at,
    updatedAt: r.updated_at,
  }));
}

export async function insertSceneSetup(name: string, data: unknown): Promise<boolean> {
  if (!isSupabaseConfigured) return false;
  const sb = await client();
  const userId = (await sb.auth.getSession()).data.session?.user?.id;
  if (!userId) return false;
  const { error } = await sb.from("scene_setups").insert({ user_id: userId, name, data });
  if (error) {
    reportQuotaError(error, "scenes");
    return false;
  }
  return true;
}

export async function renameSceneSetup(id: string, name: string): Promise<boolean> {
  if (!isSupabaseConfigured) return false;
  const { error } = await (await client()).from("scene_setups").update({ name }).eq("id", id);
  return !error;
}

export async function deleteSceneSetup(id: string): Promise<boolean> {
  if (!isSupabaseConfigured) return false;
  const { error } = await (await client()).from("scene_setups").delete().eq("id", id);
  return !error;
}

export async function fetchSceneSetupData(id: string): Promise<unknown | null> {
  if (!isSupabaseConfigured) return null;
  const { data, error } = await (
    await client()
  )
    .from("scene_setups")
    .select("data")
    .eq("id", id)
    .limit(1)
    .maybeSingle();
  if (error || !data) return null;
  return (data as { data?: unknown }).data ?? null;
}
