import { beforeEach, describe, expect, it, vi } from "vitest";
import { SongOpenCounter, SONG_OPENS_KEY } from "./songOpens";

function memoryStorage() {
  const map = new Map<string, string>();
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), map };
}

describe("the song-open count", () => {
  // each run of the console counts with a counter of its own
  let counter = new SongOpenCounter();
  beforeEach(() => {
    counter = new SongOpenCounter();
    vi.unstubAllGlobals();
  });

  it("counts built-in ids, once per minute for a repeated id", () => {
    const storage = memoryStorage();
    vi.stubGlobal("localStorage", storage);
    const calls: Array<[string, number]> = [
      ["s1", 0],
      ["s1", 59_999], // same song within a minute
      ["song-17", 60_000], // not a built-in id
      ["custom-slides-1", 60_000],
      ["s2", 60_001],
      ["s1", 60_002], // another song came between
      ["s1", 130_000],
    ];
    for (const [id, at] of calls) counter.count(id, at);
    expect(JSON.parse(storage.map.get(SONG_OPENS_KEY)!)).toEqual({ s1: 3, s2: 1 });
  });

  it("never throws when the storage fails or holds junk", () => {
    vi.stubGlobal("localStorage", {
      getItem: () => "not json",
      setItem: () => {
        throw new Error("full");
      },
    });
    expect(() => counter.count("s3", 0)).not.toThrow();
  });
});
