import { describe, expect, it } from "vitest";
import type { Song } from "../content/model";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { buildRemoteInitialState } from "./state";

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
