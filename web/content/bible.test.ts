import { afterEach, describe, expect, it, vi } from "vitest";
import {
  abbreviateBookName,
  BIBLE_BOOK_ABBREVIATIONS,
  BIBLE_REFERENCE_FORMATS,
  BIBLE_VERSIONS,
  buildBibleBooks,
  formatBibleReference,
  loadBibleVersion,
  placeBibleReference,
  splitVerseWords,
} from "./bible";
import { encryptToText } from "./encrypted";

afterEach(() => vi.unstubAllGlobals());

describe("reference formats", () => {
  it.each(BIBLE_REFERENCE_FORMATS.map((f) => [f.value, f.example]))("%s gives %j", (format, example) => {
    expect(formatBibleReference("تكوين", 1, 13, format)).toBe(example);
  });

  // [book, chapter, verse, format, expected]
  const cases: [string, number, number, string, string][] = [
    ["unknown format", 2, 3, "whatever", "unknown format 2:3"],
    ["سفر غير معروف", 4, 5, "short", "سفر غير معروف 4:5"],
    ["متى ", 5, 3, "short", "مت 5:3"],
    ["2  رسالة بطرس", 1, 1, "short", "2بط 1:1"],
    ["2 رسالة بطرس", 1, 1, "short", "2بط 1:1"],
    ["Song of Solomon", 2, 1, "short", "Song 2:1"],
    ["1 Corinthians", 13, 4, "short", "1 Cor 13:4"],
    ["John", 3, 16, "chapter", "John 3"],
  ];
  it.each(cases)("%s %i:%i as %s", (book, chapter, verse, format, expected) => {
    expect(formatBibleReference(book, chapter, verse, format)).toBe(expected);
  });

  it("abbreviations: 142 names, trimmed lookup, unknown names unchanged", () => {
    expect(Object.keys(BIBLE_BOOK_ABBREVIATIONS)).toHaveLength(142);
    expect(abbreviateBookName(" الرؤية ")).toBe("رؤ");
    expect(abbreviateBookName("constructor")).toBe("constructor");
  });

  it.each([
    ["after", "newline", "T\nR"],
    ["before", "newline", "R\nT"],
    ["before", "inline", "R T"],
    ["after", "inline", "T R"],
    ["elsewhere", "other", "T R"],
  ])("places the reference %s/%s", (position, layout, expected) => {
    expect(placeBibleReference("T", "R", position, layout)).toBe(expected);
  });
});

describe("splitVerseWords", () => {
  const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i + 1}`).join(" ");
  const sizes = (parts: string[]) => parts.map((p) => p.split(" ").length);

  it.each([
    [9, 4, [4, 5]],
    [10, 4, [4, 4, 2]],
    [7, 3, [3, 4]],
    [8, 3, [3, 3, 2]],
    [5, 1, [1, 1, 1, 1, 1]],
  ])("%i words by %i give %j", (n, per, expected) => {
    const parts = splitVerseWords(words(n), per);
    expect(sizes(parts)).toEqual(expected);
    expect(parts.join(" ")).toBe(words(n));
  });

  it.each([[0], [undefined], [0.5], [-2], [4]])("%s words per chunk keep a 4-word verse exactly", (per) => {
    const verse = "  a   b\nc d ";
    expect(splitVerseWords(verse, per)).toEqual([verse]);
  });

  it("normalises spacing only when it splits", () => {
    expect(splitVerseWords(" a  b\tc\nd   e ", 2)).toEqual(["a b", "c d", "e"]);
  });
});

describe("books", () => {
  it("numbers chapters and verses from 1 unless the source says otherwise", () => {
    const books = buildBibleBooks([
      { abbrev: "gn", name: "تكوين", chapters: [["a", "b"], ["c"]] },
      {
        abbrev: "es",
        name: "تتمة أستير",
        chapters: [["x"], ["y", "z"], ["p", "q"]],
        chapterNumbers: [10, 11, 3],
        verseStart: { "10": 4, "3": 5 },
      },
    ]);
    expect(books[0]).toEqual({
      id: "gn",
      name: "تكوين",
      chapters: [
        {
          chapter: 1,
          verses: [
            { book: "تكوين", chapter: 1, verse: 1, text: "a" },
            { book: "تكوين", chapter: 1, verse: 2, text: "b" },
          ],
        },
        { chapter: 2, verses: [{ book: "تكوين", chapter: 2, verse: 1, text: "c" }] },
      ],
    });
    expect(books[1].chapters.map((c) => [c.chapter, c.verses.map((v) => v.verse)])).toEqual([
      [10, [4]],
      [11, [1, 2]],
      [3, [5, 6]],
    ]);
  });

  it("versions are listed in order and an unknown one reads the default file", async () => {
    expect(BIBLE_VERSIONS.map((v) => [v.value, v.file])).toEqual([
      ["ar", "ar_svd.json"],
      ["ar-takla", "ar_takla.json"],
      ["en", "en_kjv.json"],
    ]);
    const body = await encryptToText(JSON.stringify([{ abbrev: "mt", name: "متى", chapters: [["v1"]] }]));
    const fetchMock = vi.fn(async () => new Response(body));
    vi.stubGlobal("fetch", fetchMock);
    const books = await loadBibleVersion("xx");
    expect(fetchMock).toHaveBeenCalledWith("/data-enc/ar_svd.json.enc");
    expect(books[0].chapters[0].verses[0]).toEqual({ book: "متى", chapter: 1, verse: 1, text: "v1" });
    await loadBibleVersion("en");
    expect(fetchMock).toHaveBeenLastCalledWith("/data-enc/en_kjv.json.enc");
  });

  it("a failed fetch rejects", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("", { status: 404 })),
    );
    await expect(loadBibleVersion("ar-takla")).rejects.toThrow("Failed to fetch /data-enc/ar_takla.json.enc: 404");
  });
});
