import { describe, expect, it } from "vitest";
import type { LiturgyDocument } from "../content/liturgy";
import type { Song } from "../content/model";
import type { BibleBook } from "../content/bible";
import {
  bibleChapterCopy,
  bibleSearchIndex,
  GLOBAL_SEARCH_DROPDOWN_LIMIT,
  GLOBAL_SEARCH_PANEL_LIMIT,
  liturgyFileCopy,
  searchContent,
  splitBibleQuery,
  type GlobalSearchFilter,
  type GlobalSearchResult,
  type SearchSources,
} from "./search";
import { hymns, threeBooks, threeLiturgyEntries } from "./library.fixture";

const sources = (songs: Song[] = hymns()): SearchSources => ({
  songs,
  bibleBooks: threeBooks(),
  liturgySearchIndex: threeLiturgyEntries(),
});

const run = (
  query: string,
  filter: GlobalSearchFilter = "all",
  limit = GLOBAL_SEARCH_PANEL_LIMIT,
  src = sources(),
  musicOnly = false,
) => searchContent(src, query, { filter, musicOnly, limit });

/** A short label per result: "s:<id>", "b:<book> <chapter>:<verse>", "l:<path>". */
const labels = (rs: GlobalSearchResult[]) =>
  rs.map((r) =>
    r.kind === "song"
      ? `s:${r.id}`
      : r.kind === "bible"
        ? `b:${r.bookId} ${r.chapter}:${r.matchVerse}`
        : `l:${r.node.path}`,
  );

describe("splitting a Bible query", () => {
  it.each([
    ["يوحنا 3", "يوحنا", 3],
    ["يوحنا ٣", "يوحنا", 3],
    ["مزمور121", "مزمور", 121],
    ["1 كورنثوس 13", "1 كورنثوس", 13],
    ["يوحنا 3:16", "يوحنا 3", 16],
    ["يوحنا : 4  ", "يوحنا", 4],
    ["3", "", 3],
    ["يوحنا", "يوحنا", null],
    ["إنجيل يوحنّا", "انجيل يوحنا", null],
  ])("%s → name %s, chapter %s", (query, name, chapter) => {
    expect(splitBibleQuery(query)).toEqual({ name, chapter });
  });
});

describe("search results", () => {
  it.each([
    ["dropdown", GLOBAL_SEARCH_DROPDOWN_LIMIT, 6],
    ["panel", GLOBAL_SEARCH_PANEL_LIMIT, 15],
  ])("30 matching hymns fill the %s limit with songs only", (_v, limit, n) => {
    const rs = run("سلام", "all", limit);
    expect(rs).toHaveLength(n);
    expect(rs.every((r) => r.kind === "song")).toBe(true);
    expect(labels(rs).slice(0, 2)).toEqual(["s:s1", "s:s2"]);
  });

  it.each<[string, GlobalSearchFilter, string[]]>([
    // book names first (chapters 1–3 of a matching book), then one verse hit per other chapter
    ["يوحنا", "all", ["b:jn 1:1", "b:jn 2:1", "b:jn 3:1", "b:gn 2:2", "b:gn 3:2", "b:jn 4:2"]],
    ["يوحنا 3", "all", ["b:jn 3:1"]],
    ["يوحنا ٣", "bible", ["b:jn 3:1"]],
    ["jn 2", "all", ["b:jn 2:1"]],
    ["مزامير121", "all", ["b:ps 121:1"]],
    ["يوحنا 9", "all", []],
    ["يوحنا 3:16", "all", []],
    ["3", "bible", []],
    ["يوحنا", "song", []],
    ["سلام", "liturgy", ["l:lib:psalmody/midnight", "l:lib:responses/peace"]],
    ["سلام", "bible", []],
    ["الباسيلي", "all", ["l:lib:liturgy/basil"]],
  ])("%s with filter %s", (query, filter, want) => {
    expect(labels(run(query, filter))).toEqual(want);
  });

  it("a chapter found by its book name carries its first verse; the limit cuts across stages", () => {
    const [r] = run("يوحنا 3");
    expect(r).toEqual({
      kind: "bible",
      bookId: "jn",
      bookName: "يوحنا",
      chapter: 3,
      matchVerse: 1,
      snippet: "كان إنسان من الفريسيين اسمه نيقوديموس",
    });
    expect(labels(run("يوحنا", "all", 4))).toEqual(["b:jn 1:1", "b:jn 2:1", "b:jn 3:1", "b:gn 2:2"]);
  });

  it.each([
    // title match: the first line of the first slide
    ["النور 7", "s7", "سلام لك يا مريم 7"],
    // slide match: the matching line of the first matching slide
    ["هللويا 12", "s12", "هللويا 12"],
    // across a line break: no single line holds it
    ["مريم 5 هللويا", "s5", ""],
  ])("song snippet for %s", (query, id, snippet) => {
    const rs = run(query, "song");
    expect(rs[0]).toMatchObject({ kind: "song", id, snippet });
    expect(rs).toHaveLength(1);
  });

  it("liturgy snippets skip the entry's name and stop at 80 characters", () => {
    const rs = run("سلام", "liturgy");
    expect(rs.map((r) => r.snippet)).toEqual(["ذكصولوجية السلام", ""]);
    const long = "ب".repeat(120);
    const src = {
      ...sources(),
      liturgySearchIndex: [{ node: { name: "x", path: "p", isFolder: false }, text: `x  ${long}` }],
    };
    expect(run("ببب", "liturgy", 15, src)[0].snippet).toBe("ب".repeat(80));
  });

  it("a vocalised title is found without the marks; hymns only, music only when asked", () => {
    const songs: Song[] = [
      { id: "v", title: "سَلامٌ عَلَيْكِ", tags: ["ترانيم"], slides: [{ id: "a", content: "ابتهجي" }] },
      {
        id: "m",
        title: "سلام بالموسيقى",
        tags: ["ترانيم"],
        slides: [],
        instrumental: { remoteUrl: "x", downloadable: true },
      },
      { id: "t", title: "سلام بلا وسم", tags: [], slides: [] },
    ];
    expect(labels(run("سلام عليك", "song", 15, sources(songs)))).toEqual(["s:v"]);
    expect(labels(run("سلام", "song", 15, sources(songs)))).toEqual(["s:v", "s:m"]);
    expect(run("سلام", "song", 15, sources(songs), true)).toEqual([
      {
        kind: "song",
        id: "m",
        title: "سلام بالموسيقى",
        snippet: "",
        hasInstrumental: true,
        instrumentalLocalFile: false,
        instrumentalDownloadable: true,
      },
    ]);
  });

  it("a blank query finds nothing", () => {
    expect(run("   ")).toEqual([]);
  });
});

describe("indexes held one byte per character", () => {
  const oneBook = (texts: string[]): BibleBook[] => [
    {
      id: "mk",
      name: "مرقس",
      chapters: texts.map((text, i) => ({
        chapter: i + 1,
        verses: [{ book: "مرقس", chapter: i + 1, verse: 1, text }],
      })),
    },
  ];
  const found = (books: BibleBook[], query: string) =>
    labels(
      searchContent({ songs: [], bibleBooks: books, liturgySearchIndex: [] }, query, {
        filter: "bible",
        musicOnly: false,
        limit: 15,
      }),
    );

  it("an Arabic Bible's joined text is packed", () => {
    const idx = bibleSearchIndex(threeBooks());
    expect(idx.packed).toBe(true);
    expect([...idx.all].every((ch) => ch.charCodeAt(0) < 0x100)).toBe(true);
  });

  it.each<[string, string[], string, string[]]>([
    ["the Bible's quotation marks", ["قال «طوبى»", "رب"], "«طوبى»", ["b:mk 1:1"]],
    // ø, which has no place, stands where ô is packed: a query with it must not find ô
    ["a query with a character no packed text holds", ["côte", "طوبى"], "ø", []],
    // one verse that cannot be packed leaves the whole text plain, and it is still found
    ["a Bible with a character that has no place", ["كلمة øre", "ﻻ رب"], "øre", ["b:mk 1:1"]],
    ["… and its Arabic", ["كلمة øre", "ﻻ رب"], "ﻻ", ["b:mk 2:1"]],
  ])("%s", (_what, texts, query, want) => {
    expect(found(oneBook(texts), query)).toEqual(want);
  });

  it("songs: packed where they can be, plain otherwise, found either way", () => {
    // ø, which has no place, stands where ô is packed
    const packable = hymns(3).map((s, i) => (i === 0 ? { ...s, title: "ٱلنور côte" } : s));
    const plain = hymns(3).map((s, i) => (i === 1 ? { ...s, title: "Søren ترنيمة" } : s));
    const rs = (songs: Song[], q: string) =>
      labels(
        searchContent({ songs, bibleBooks: [], liturgySearchIndex: [] }, q, {
          filter: "song",
          musicOnly: false,
          limit: 15,
        }),
      );
    expect(rs(packable, "هللويا 2")).toEqual(["s:s2"]);
    expect(rs(packable, "ٱلنور")).toEqual(["s:s1"]);
    expect(rs(packable, "ø")).toEqual([]);
    expect(rs(plain, "søren")).toEqual(["s:s2"]);
    expect(rs(plain, "هللويا 3")).toEqual(["s:s3"]);
  });
});

describe("playlist copies", () => {
  const doc: LiturgyDocument = {
    Title: "تسبحة نصف الليل",
    TotalSlides: 2,
    Slides: [
      {
        SlideID: 1,
        Arabic: "نيقوديموس في التسبحة",
        Coptic: "",
        CopticArabic: "",
        English: "",
        PartNumber: 1,
        PartTitle: "",
      },
      { SlideID: 2, Arabic: "ثانية", Coptic: "", CopticArabic: "", English: "", PartNumber: 1, PartTitle: "" },
    ],
  };
  const node = threeLiturgyEntries()[0].node;

  it("a chapter copy has one slide per verse with its reference and no hymn tag", () => {
    const copy = bibleChapterCopy(threeBooks(), "jn", "يوحنا", 3, true)!;
    expect(copy).toMatchObject({ id: "bible-jn-3", title: "يوحنا 3", tags: [] });
    expect(copy.slides[1]).toEqual({
      id: "bible-jn-3-2",
      reference: "يوحنا 3:2",
      content: "لأنه هكذا أحب الله العالم\nيوحنا 3:2",
    });
    expect(bibleChapterCopy(threeBooks(), "jn", "يوحنا", 3, false)!.slides[1].content).toBe(
      "لأنه هكذا أحب الله العالم",
    );
    expect(bibleChapterCopy(threeBooks(), "jn", "يوحنا", 9, true)).toBeNull();
    expect(bibleChapterCopy(threeBooks(), "mt", "متى", 1, true)).toBeNull();
  });

  it("each day's liturgy copy has its own id and the liturgy tag", () => {
    const a = liturgyFileCopy(node, doc, "2025-04-20");
    const b = liturgyFileCopy(node, doc, "2025-04-21");
    expect(a.id).toBe("liturgy-playlist-lib:psalmody/midnight@2025-04-20");
    expect(b.id).not.toBe(a.id);
    expect(a).toMatchObject({ title: "تسبحة نصف الليل", tags: ["الحان وقداسات"] });
    expect(a.slides).toEqual([
      { id: `${a.id}-1`, content: "نيقوديموس في التسبحة" },
      { id: `${a.id}-2`, content: "ثانية" },
    ]);
    expect(liturgyFileCopy(node, { ...doc, Title: "" }, "2025-04-20").title).toBe(node.name);
  });

  it("copies put into the songs are never found as songs", () => {
    const songs = [
      bibleChapterCopy(threeBooks(), "jn", "يوحنا", 3, true)!,
      liturgyFileCopy(node, doc, "2025-04-20"),
      ...hymns(2),
    ];
    expect(run("نيقوديموس", "song", 15, sources(songs))).toEqual([]);
    expect(labels(run("نيقوديموس", "all", 15, sources(songs)))).toEqual(["b:jn 3:1"]);
  });
});
