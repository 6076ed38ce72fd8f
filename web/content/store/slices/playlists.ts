// Playlists: the device's and the account's, the active one and their items.
import type { StateCreator } from "zustand";
import type { PlaylistsFields, PlaylistsSlice } from "../types";
import type { Playlist, PlaylistItem, Song } from "../../model";
import { normalizePlaylist } from "../defaults";
import * as ids from "../ids";
import { storeClock } from "../services";
import { updateById, type AppFields, type AppState } from "../state";
import { findSong, indexOfSong } from "./songs";

export function playlistsInitial(): PlaylistsFields {
  return { playlists: [], activePlaylistId: null };
}

function isEphemeralId(id: string): boolean {
  return ids.isBibleSongId(id) || ids.isLiturgySongId(id);
}

function playlistItemOf(song: Song, now: number): PlaylistItem {
  const item: PlaylistItem = { id: ids.playlistItemId(now), songId: song.id, title: song.title };
  // Bible chapters and liturgy files are not in the library: the playlist keeps its own copy.
  if (isEphemeralId(song.id)) item.song = { id: song.id, title: song.title, tags: song.tags, slides: song.slides };
  return item;
}

/**
 * The playlists with `list` as this console's device playlists, the account's kept after them (a
 * device entry with an account playlist's id is dropped), and the open playlist still one of them.
 */
export function devicePlaylistsReplaced(
  s: Pick<AppFields, "playlists" | "activePlaylistId">,
  list: readonly Playlist[],
): Pick<AppFields, "playlists" | "activePlaylistId"> {
  const account = s.playlists.filter((p) => p.cloud === true);
  const accountIds = new Set(account.map((p) => p.id));
  const device = (Array.isArray(list) ? list : [])
    .filter((p) => p && Array.isArray(p.items) && !accountIds.has(p.id))
    .map((p) => ({ ...normalizePlaylist(p), cloud: false }));
  const playlists = [...device, ...account];
  const keep = s.activePlaylistId !== null && playlists.some((p) => p.id === s.activePlaylistId);
  return { playlists, activePlaylistId: keep ? s.activePlaylistId : (playlists[0]?.id ?? null) };
}

export const createPlaylistsSlice: StateCreator<AppState, [], [], PlaylistsSlice> = (set, get) => {
  const patchPlaylist = (id: string, fn: (p: Playlist) => Playlist) => {
    const list = get().playlists;
    const next = updateById(list, id, fn);
    if (next !== list) set({ playlists: next });
  };
  const appendItem = (playlistId: string, song: Song, songs?: Song[]) => {
    const s = get();
    const playlist = s.playlists.find((p) => p.id === playlistId);
    if (!playlist || playlist.items.some((it) => it.songId === song.id)) return;
    const now = storeClock.now();
    const playlists = updateById(s.playlists, playlistId, (p) => ({
      ...p,
      items: [...p.items, playlistItemOf(song, now)],
      updatedAt: now,
    }));
    set(songs ? { playlists, songs } : { playlists });
  };

  return {
    ...playlistsInitial(),

    setActivePlaylist(id) {
      set({ activePlaylistId: id });
    },
    createPlaylist(name) {
      const s = get();
      const now = storeClock.now();
      const id = ids.playlistId(now);
      set({
        playlists: [...s.playlists, { id, name, items: [], cloud: s.accountActive, updatedAt: now }],
        activePlaylistId: id,
      });
      return id;
    },
    renamePlaylist(id, name) {
      patchPlaylist(id, (p) => ({ ...p, name, updatedAt: storeClock.now() }));
    },
    deletePlaylist(id) {
      const s = get();
      if (!s.playlists.some((p) => p.id === id)) return;
      const playlists = s.playlists.filter((p) => p.id !== id);
      const patch: Partial<AppFields> = { playlists };
      if (s.activePlaylistId === id) patch.activePlaylistId = playlists[0]?.id ?? null;
      set(patch);
    },
    reorderPlaylistItems(id, items) {
      patchPlaylist(id, (p) => ({ ...p, items, updatedAt: storeClock.now() }));
    },
    addToPlaylist(playlistId, songId) {
      const song = findSong(get().songs, songId);
      if (song) appendItem(playlistId, song);
    },
    addSongAndToPlaylist(playlistId, song) {
      const s = get();
      const playlist = s.playlists.find((p) => p.id === playlistId);
      if (!playlist || playlist.items.some((it) => it.songId === song.id)) return;
      appendItem(playlistId, song, indexOfSong(s.songs, song.id) < 0 ? [song, ...s.songs] : undefined);
    },
    removeFromPlaylist(playlistId, itemId) {
      patchPlaylist(playlistId, (p) => ({
        ...p,
        items: p.items.filter((it) => it.id !== itemId),
        updatedAt: storeClock.now(),
      }));
    },
    replaceDevicePlaylists(list) {
      set(devicePlaylistsReplaced(get(), list));
    },

    replaceAccountPlaylists(list) {
      const s = get();
      const playlists = [...s.playlists.filter((p) => p.cloud !== true), ...list].map((p) => normalizePlaylist(p));
      const patch: Partial<AppFields> = { playlists };
      if (s.activePlaylistId !== null && !playlists.some((p) => p.id === s.activePlaylistId)) {
        patch.activePlaylistId = playlists[0]?.id ?? null;
      }
      set(patch);
    },

    replaceAccountPlaylist(playlist) {
      set((s) => ({ playlists: s.playlists.map((p) => (p.id === playlist.id ? playlist : p)) }));
    },
  };
};
