import { describe, expect, it } from "vitest";
import type { Song } from "./model";
import { attachInstrumentals, dbVersionOf, getVirtualSlides, songsFromDb, songsOfDb, type SongDbRecord } from "./songs";

const ids = (rec: SongDbRecord) => songsFromDb([rec])[0].slides.map((s) => s.id);

describe("song database records", () => {
  const twoChorusTwoVerses: SongDbRecord = {
    id: "s7",
    title: "t",
    chorus: ["C0", "C1"],
    verses: [["V0"], ["V1"]],
  };
  // [case, record, expected slide ids]
  const cases: [string, SongDbRecord, string[]][] = [
    ["no chorus, no verses", { id: "s1", title: "t", verses: [] }, ["s1-empty"]],
    [
      "chorusFirst",
      { ...twoChorusTwoVerses, chorusFirst: true },
      ["s7-c0", "s7-c1", "s7-v0-0", "s7-c0", "s7-c1", "s7-v1-0", "s7-c0", "s7-c1"],
    ],
    ["chorus after every verse", twoChorusTwoVerses, ["s7-v0-0", "s7-c0", "s7-c1", "s7-v1-0", "s7-c0", "s7-c1"]],
    ["chorus, no verses", { id: "s2", title: "t", chorus: ["a", "b"], verses: [] }, ["s2-c0", "s2-c1"]],
    [
      "chorus, no verses, chorusFirst",
      { id: "s2", title: "t", chorus: ["a", "b"], verses: [], chorusFirst: true },
      ["s2-c0", "s2-c1"],
    ],
    [
      "verses only, several texts",
      { id: "s3", title: "t", verses: [["a", "b"], ["c"]] },
      ["s3-v0-0", "s3-v0-1", "s3-v1-0"],
    ],
    ["empty chorus list counts as none", { id: "s4", title: "t", chorus: [], verses: [["a"]] }, ["s4-v0-0"]],
  ];
  it.each(cases)("%s", (_, rec, expected) => {
    expect(ids(rec)).toEqual(expected);
  });

  it("builds full slide records", () => {
    const song = songsFromDb({ version: 2, songs: [twoChorusTwoVerses] })[0];
    expect(song).toEqual({ id: "s7", title: "t", tags: ["ترانيم"], slides: expect.any(Array) });
    expect(song.slides.slice(0, 2)).toEqual([
      { id: "s7-v0-0", content: "V0", slideType: "verse" },
      { id: "s7-c0", content: "C0", slideType: "chorus" },
    ]);
    expect(songsFromDb([{ id: "s1", title: "", verses: [] }])[0].slides).toEqual([{ id: "s1-empty", content: "" }]);
  });

  it("titles are trimmed; a blank title is named by the position in the database", () => {
    const recs = ["  a  ", "b", "c", "d", "   "].map((title, i) => ({ id: `s${100 + i}`, title, verses: [] }));
    expect(songsFromDb(recs).map((s) => s.title)).toEqual(["a", "b", "c", "d", "ترنيمة 5"]);
  });

  it("reads both database forms", () => {
    const rec: SongDbRecord = { id: "s1", title: "x", verses: [] };
    const cases: [unknown, SongDbRecord[], unknown][] = [
      [[rec], [rec], null],
      [{ version: "2024-05", songs: [rec] }, [rec], "2024-05"],
      [{ songs: [rec] }, [rec], null],
      [{ version: 4 }, [], 4],
      [null, [], null],
    ];
    for (const [db, recs, version] of cases) {
      expect(songsOfDb(db as never)).toEqual(recs);
      expect(dbVersionOf(db as never)).toEqual(version);
      expect(songsFromDb(db as never)).toHaveLength(recs.length);
    }
  });
});

describe("attachInstrumentals", () => {
  const songs: Song[] = [
    { id: "s1", title: "a", tags: [], slides: [], instrumental: { cachedOffline: true, durationSec: 1 } },
    { id: "s2", title: "b", tags: [], slides: [] },
  ];

  it("returns the very list for a manifest without tracks", () => {
    expect(attachInstrumentals(songs, { tracks: [] })).toBe(songs);
    expect(attachInstrumentals(songs, { distributors: { x: "https://x" }, tracks: [] })).toBe(songs);
  });

  it("merges tracks in manifest order over the song's own fields", () => {
    const out = attachInstrumentals(songs, {
      distributors: { Good: "HTTPS://good.example/", Ftp: "ftp://x", Num: 5 as unknown as string },
      tracks: [
        { songId: "s1", localFile: "a.mp3", durationSec: 90, distributor: "Good" },
        { songId: "s1", remoteUrl: "https://r/a.mp3", durationSec: 95 },
        { songId: "s3", localFile: "none.mp3" },
      ],
    });
    expect(out[0].instrumental).toEqual({
      cachedOffline: true,
      localFile: "a.mp3",
      remoteUrl: "https://r/a.mp3",
      durationSec: 95,
      distributor: "Good",
      distributorUrl: "HTTPS://good.example/",
    });
    expect(out[1]).toBe(songs[1]);
    expect(songs[0].instrumental).toEqual({ cachedOffline: true, durationSec: 1 });
  });

  it.each([["Ftp"], ["Num"], ["Missing"]])("distributor %s gives no distributorUrl", (name) => {
    const out = attachInstrumentals(songs, {
      distributors: { Ftp: "ftp://x", Num: 5 as unknown as string },
      tracks: [{ songId: "s2", distributor: name }],
    });
    expect(out[1].instrumental).toEqual({ distributor: name });
  });
});

describe("getVirtualSlides", () => {
  const song = (id: string, ...contents: string[]): Song => ({
    id,
    title: "t",
    tags: [],
    slides: contents.map((content, i) => ({ id: `${id}-x${i}`, content, slideType: "verse" })),
  });
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `L${i + 1}`).join("\n");
  const shape = (s: Song, n: number) => getVirtualSlides(s, n).map((v) => [v.id, v.content.split("\n").length]);

  // [case, song, chunk size, expected [id, line count] per virtual slide]
  const cases: [string, Song, number, (string | number)[][]][] = [
    [
      "5 lines by 2",
      song("s1", lines(5)),
      2,
      [
        ["s1-x0-chunk-0", 2],
        ["s1-x0-chunk-1", 3],
      ],
    ],
    [
      "4 lines by 2",
      song("s1", lines(4)),
      2,
      [
        ["s1-x0-chunk-0", 2],
        ["s1-x0-chunk-1", 2],
      ],
    ],
    [
      "7 lines by 3",
      song("s1", lines(7)),
      3,
      [
        ["s1-x0-chunk-0", 3],
        ["s1-x0-chunk-1", 4],
      ],
    ],
    ["2 lines by 3 keeps the id", song("s1", lines(2)), 3, [["s1-x0", 2]]],
    [
      "running index over the song",
      song("s1", lines(2), lines(4)),
      2,
      [
        ["s1-x0", 2],
        ["s1-x1-chunk-1", 2],
        ["s1-x1-chunk-2", 2],
      ],
    ],
    ["bible songs are never chunked", song("bible-تكوين-1", lines(5)), 2, [["bible-تكوين-1-x0", 5]]],
    ["liturgy songs are never chunked", song("liturgy-lib:/a", lines(5)), 1, [["liturgy-lib:/a-x0", 5]]],
  ];
  it.each(cases)("%s", (_, s, n, expected) => {
    expect(shape(s, n)).toEqual(expected);
  });

  it("blank lines: dropped when chunking, kept when off, content kept when nothing is left", () => {
    const s = song("s1", "a\n  \nb\n\nc", " \n\n ");
    expect(getVirtualSlides(s, 3).map((v) => v.content)).toEqual(["a\nb\nc", " \n\n "]);
    expect(getVirtualSlides(s, 0).map((v) => v.content)).toEqual(["a\n  \nb\n\nc", " \n\n "]);
    expect(getVirtualSlides(s, 2).map((v) => v.content)).toEqual(["a\nb\nc", " \n\n "]);
  });

  it("carries type, background and both indexes, nothing else", () => {
    const s: Song = {
      id: "s9",
      title: "t",
      tags: [],
      slides: [
        { id: "a", content: "1\n2\n3\n4", slideType: "chorus", background: "/bg.png", reference: "r" },
        { id: "b", content: "x" },
      ],
    };
    expect(getVirtualSlides(s, 2)).toEqual([
      { id: "a-chunk-0", content: "1\n2", slideType: "chorus", background: "/bg.png", originalIndex: 0, vIndex: 0 },
      { id: "a-chunk-1", content: "3\n4", slideType: "chorus", background: "/bg.png", originalIndex: 0, vIndex: 1 },
      { id: "b", content: "x", originalIndex: 1, vIndex: 2 },
    ]);
    expect(Object.keys(getVirtualSlides(s, 0)[1]).sort()).toEqual(["content", "id", "originalIndex", "vIndex"]);
  });
});
