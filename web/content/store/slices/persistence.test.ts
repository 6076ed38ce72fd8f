import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DEFAULT_PRESET, DEFAULT_TEMPLATE } from "../defaults";
import { useAppStore } from "../index";
import { provideStoreServices } from "../services";
import { freshStore, song } from "../store.fixture";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
});
afterEach(() => vi.unstubAllGlobals());

describe("resetPersistedData", () => {
  it("returns to the defaults, keeps account playlists and re-points the active one", async () => {
    const reset = vi.fn(async () => {
      throw new Error("disk");
    });
    provideStoreServices({ resetAllData: reset });
    const s1 = song("s1", ["a"]);
    st().loadSongsData([s1]);
    st().saveSong(song("song-1", ["x"], { isCustom: true }));
    useAppStore.setState({
      playlists: [
        { id: "dev", name: "d", items: [], cloud: false, updatedAt: 1 },
        { id: "acc", name: "a", items: [], cloud: true, updatedAt: 1 },
      ],
      activePlaylistId: "dev",
      theme: "light",
      slideChunkSize: 3,
      bibleWordChunk: 5,
    });
    st().addTemplate();
    await st().resetPersistedData(true);
    const s = st();
    expect(reset).toHaveBeenCalled();
    expect([s.templates, s.outputPresets, s.activePresetId]).toEqual([[DEFAULT_TEMPLATE], [DEFAULT_PRESET], "pr-main"]);
    expect(s.playlists.map((p) => p.id)).toEqual(["acc"]);
    expect(s.activePlaylistId).toBe("acc");
    expect([s.theme, s.slideChunkSize, s.bibleWordChunk]).toEqual(["dark", 0, 5]);
    expect(s.songs).toEqual([s1]);
  });

  it("with the songs box keeps the account's songs and drops this device's own", async () => {
    provideStoreServices({ resetAllData: async () => {} });
    st().loadSongsData([song("s1", ["a"])]);
    st().saveSong(song("song-dev", ["x"], { isCustom: true, cloud: false }));
    st().saveSong(song("song-acc", ["y"], { isCustom: true, cloud: true }));
    await st().resetPersistedData(true);
    expect(
      st()
        .songs.map((x) => x.id)
        .sort(),
    ).toEqual(["s1", "song-acc"]);
  });

  it("a reset while live ends the live state with the presets", async () => {
    provideStoreServices({ resetAllData: async () => {} });
    st().loadSongsData([song("s1", ["a", "b"])]);
    st().selectSlideIndex(0);
    st().goLive();
    expect([st().isLive, st().liveSessionStartTime !== null]).toEqual([true, true]);
    await st().resetPersistedData();
    expect([st().isLive, st().liveSessionStartTime, st().outputPresets.some((p) => p.isLive)]).toEqual([
      false,
      null,
      false,
    ]);
  });

  it("keeps the songs without reloadSongs", async () => {
    st().saveSong(song("song-1", ["x"], { isCustom: true }));
    const songs = st().songs;
    await st().resetPersistedData();
    expect(st().songs).toBe(songs);
    expect(st().activePlaylistId).toBeNull();
  });
});
