import { describe, expect, it } from "vitest";
import type { Song } from "../content/model";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { buildRemoteInitialState, songsDifferForPhones } from "./state";

const song = (id: string, artist?: string): Song => ({
  id,
  title: "ترنيمة",
  tags: [],
  slides: [{ id: `${id}-1`, content: "نص" }],
  ...(artist === undefined ? {} : { artist }),
});

describe("the phones' initial state", () => {
  it("names each song's artist, null when it has none", () => {
    freshStore();
    const s = { ...useAppStore.getState(), songs: [song("song-1", "المرنم"), song("song-2"), song("song-3", "")] };
    expect(buildRemoteInitialState(s).songs.map((x) => x.artist)).toEqual(["المرنم", null, null]);
  });
});

describe("what a phone would see change in the song list", () => {
  const list = (): Song[] => [
    song("a", "المرنم"),
    {
      ...song("b"),
      slides: [
        { id: "b-1", content: "أ" },
        { id: "b-2", content: "ب" },
      ],
    },
  ];
  const edit = (f: (songs: Song[]) => void) => {
    const songs = list();
    f(songs);
    return songs;
  };
  it.each<[string, Song[], boolean]>([
    ["the same songs in new objects", list(), false],
    ["the empty artist the full state writes as none", edit((x) => (x[1] = { ...x[1], artist: "" })), false],
    ["a tag or the save time", edit((x) => (x[0] = { ...x[0], tags: ["ت"], updatedAt: 5, isCustom: true })), false],
    ["a title", edit((x) => (x[0] = { ...x[0], title: "أخرى" })), true],
    ["an artist", edit((x) => (x[0] = { ...x[0], artist: "آخر" })), true],
    ["a slide's text", edit((x) => (x[1].slides[1] = { ...x[1].slides[1], content: "ج" })), true],
    ["a slide's id", edit((x) => (x[1].slides[0] = { ...x[1].slides[0], id: "b-9" })), true],
    ["a slide more", edit((x) => x[1].slides.push({ id: "b-3", content: "ج" })), true],
    ["the slides in another order", edit((x) => x[1].slides.reverse()), true],
    ["the songs in another order", edit((x) => x.reverse()), true],
    ["a song fewer", edit((x) => x.pop()), true],
  ])("%s: %s", (_name, changed, differs) => {
    expect(songsDifferForPhones(list(), changed)).toBe(differs);
    // and the full state, which is what the phones hold, changes with it
    const s = { ...useAppStore.getState() };
    const text = (songs: Song[]) => JSON.stringify(buildRemoteInitialState({ ...s, songs }).songs);
    expect(text(list()) !== text(changed)).toBe(differs);
  });
});
