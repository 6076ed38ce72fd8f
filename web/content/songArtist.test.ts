// A song's artist is kept by every road a song takes: the song database, the records read back
// from the device, the account and playlists (the phones' share is the remote's own test).
import { describe, expect, it } from "vitest";
import type { Song } from "./model";
import { repairSong } from "./records";
import { songsFromDb } from "./songs";
import { songProblems } from "./storeShapes";
import { useAppStore } from "./store";
import { freshStore } from "./store/store.fixture";

const song = (extra: Record<string, unknown> = {}): Song =>
  ({ id: "song-1", title: "ترنيمة", tags: [], slides: [{ id: "sl-1", content: "نص" }], ...extra }) as Song;

describe("a song's artist", () => {
  it("comes from the song database, trimmed, and is absent when the record names none", () => {
    const songs = songsFromDb([
      { id: "s1", title: "أ", artist: " فريق الكورال ", verses: [["x"]] },
      { id: "s2", title: "ب", artist: "", verses: [["y"]] },
      { id: "s3", title: "ج", verses: [["z"]], ...{ artist: 7 } } as never,
    ]);
    expect(songs.map((s) => s.artist)).toEqual(["فريق الكورال", undefined, undefined]);
    expect(songs.map((s) => "artist" in s)).toEqual([true, false, false]);
  });

  it.each([
    ["a text", "المرنم", "المرنم"],
    ["no text", 42, undefined],
    ["absent", undefined, undefined],
  ])("a stored record with %s keeps %j", (_n, artist, want) => {
    const read = repairSong(JSON.parse(JSON.stringify(song({ artist }))));
    expect(read?.artist).toBe(want);
  });

  it("survives a save and a read of the device file through the store", () => {
    const store = freshStore();
    store.getState().saveSong(song({ artist: "المرنم" }));
    const written = JSON.parse(JSON.stringify(useAppStore.getState().songs.find((s) => s.id === "song-1")));
    expect(repairSong(written)?.artist).toBe("المرنم");
  });

  it("the store's shape check takes a text artist and names any other", () => {
    expect(songProblems([song({ artist: "المرنم" })])).toEqual([]);
    expect(songProblems([song({ artist: 3 })]).join(" ")).toContain("artist");
  });
});
