import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { Playlist } from "../../model";
import { useAppStore } from "../index";
import { bibleBook, freshStore, song, verses } from "../store.fixture";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
});
afterEach(() => vi.unstubAllGlobals());

describe("playlists", () => {
  beforeEach(() => st().loadSongsData([song("s1", ["a"]), song("s2", ["b"])]));

  it.each([
    [true, true],
    [false, false],
  ])("with account sync %s a new playlist has cloud %s and becomes active", (active, cloud) => {
    useAppStore.setState({ accountActive: active });
    const id = st().createPlaylist("أحد");
    expect(id).toMatch(/^pl-\d+-[0-9a-z]{1,6}$/);
    expect(st().playlists).toEqual([expect.objectContaining({ id, name: "أحد", items: [], cloud })]);
    expect(st().activePlaylistId).toBe(id);
  });

  it("the same song added twice leaves one item; items carry ids and titles", () => {
    const id = st().createPlaylist("x");
    st().addToPlaylist(id, "s1");
    st().addToPlaylist(id, "s1");
    st().addToPlaylist(id, "missing");
    const items = st().playlists[0].items;
    expect(items).toHaveLength(1);
    expect(items[0]).toEqual({ id: expect.stringMatching(/^pi-\d+-[0-9a-z]{1,6}$/), songId: "s1", title: "title s1" });
  });

  it("a Bible chapter added keeps a frozen copy and enters the library once", () => {
    const id = st().createPlaylist("x");
    st().loadBibleData([bibleBook("gn", "تكوين", 1, verses("تكوين", 1, [1]))]);
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("", { status: 503 })),
    );
    st().generateBibleSong("تكوين", 1, verses("تكوين", 1, [1]));
    const chapter = st().ephemeralSong!;
    st().addSongAndToPlaylist(id, chapter);
    st().addSongAndToPlaylist(id, chapter);
    expect(st().playlists[0].items).toHaveLength(1);
    expect(st().playlists[0].items[0].song).toEqual({
      id: chapter.id,
      title: chapter.title,
      tags: [],
      slides: chapter.slides,
    });
    expect(st().songs.filter((x) => x.id === chapter.id)).toHaveLength(1);
  });

  it("deleting the active playlist activates the first remaining one", () => {
    const a = st().createPlaylist("a");
    const b = st().createPlaylist("b");
    st().deletePlaylist(b);
    expect(st().activePlaylistId).toBe(a);
    st().deletePlaylist(a);
    expect(st().activePlaylistId).toBeNull();
  });

  it("replaceDevicePlaylists keeps account playlists after the normalised device ones", () => {
    const account: Playlist = { id: "pl-acc", name: "acc", items: [], cloud: true, updatedAt: 1 };
    useAppStore.setState({ playlists: [account], activePlaylistId: "gone" });
    st().replaceDevicePlaylists([
      { id: "pl-dev", name: "dev", items: [{ id: "s1" }], cloud: true, updatedAt: 2 } as never,
      { id: "pl-acc", name: "clash", items: [], cloud: false, updatedAt: 3 },
      { id: "pl-bad", name: "no items" } as never,
    ]);
    expect(st().playlists.map((p) => [p.id, p.cloud])).toEqual([
      ["pl-dev", false],
      ["pl-acc", true],
    ]);
    expect(st().playlists[0].items[0]).toEqual({ id: "s1", songId: "s1", title: "" });
    expect(st().activePlaylistId).toBe("pl-dev");
  });
});
