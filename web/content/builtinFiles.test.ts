// The built-in data files as the content tool writes them: each must decipher with the
// configured pass phrase and hold the structure its reader expects.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { buildContentValues, LITURGY_MODULE, liturgyFiles, writeContentFiles } from "../../tools/content/build";
import { splitRunOnChapter, stripVowelMarks, toSourceBook } from "../../tools/content/bible-source";
import { BIBLE_BOOK_ABBREVIATIONS, buildBibleBooks, NEW_TESTAMENT_FIRST_BOOK_ID, type BibleSourceBook } from "./bible";
import { COMPRESSED_TEXT_PREFIX, decryptToText } from "./encrypted";
import { getVirtualSlides, songsFromDb, songsOfDb, type SongDb } from "./songs";

const LITURGY_BOOKS = ["kholagy", "psalmody", "kiahk", "agpya", "kism", "dallal", "katamars", "sanksar", "legacy"];
const VOWEL_MARK = /[\u064B-\u0652\u0670]/;

let dir = "";
let files: string[] = [];
const data: Record<string, unknown> = {};

function listFiles(root: string): string[] {
  return readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((d) => d.isFile() && !d.name.startsWith("."))
    .map((d) => relative(root, join(d.parentPath, d.name)))
    .sort();
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "zlm-content-"));
  await writeContentFiles(dir, await buildContentValues());
  files = listFiles(dir);
  for (const f of files) {
    const text = readFileSync(join(dir, f), "utf8");
    expect(text.startsWith(COMPRESSED_TEXT_PREFIX), f).toBe(true);
    data[f] = JSON.parse(await decryptToText(text));
  }
}, 240_000);

afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe("built-in data files", () => {
  it("are the expected set", () => {
    const base = [
      "ar_svd.json.enc",
      "ar_takla.json.enc",
      "en_kjv.json.enc",
      "instrumentals.json.enc",
      "zelmoDB.json.enc",
    ];
    const liturgy = existsSync(LITURGY_MODULE)
      ? ["liturgy-lib/tree.json.enc", ...LITURGY_BOOKS.map((b) => `liturgy-lib/books/${b}.json.enc`)]
      : [];
    expect(files).toEqual([...base, ...liturgy].sort());
  });

  it("the song database is in the newer form and covers every slide layout", () => {
    const db = data["zelmoDB.json.enc"] as SongDb & { version: unknown };
    expect(db.version).not.toBeNull();
    const recs = songsOfDb(db);
    expect(recs.length).toBeGreaterThanOrEqual(10);
    for (const r of recs) {
      expect(r.id).toMatch(/^s\d+$/);
      expect(r.title.trim()).not.toBe("");
      expect(Array.isArray(r.verses)).toBe(true);
      for (const text of [...(r.chorus ?? []), ...r.verses.flat()]) {
        expect(typeof text).toBe("string");
        expect(text.trim()).not.toBe("");
      }
    }
    expect(new Set(recs.map((r) => r.id)).size).toBe(recs.length);
    expect(recs.some((r) => r.chorus?.length && r.chorusFirst)).toBe(true);
    expect(recs.some((r) => r.chorus?.length && !r.chorusFirst && r.verses.length)).toBe(true);
    expect(recs.some((r) => !r.chorus && r.verses.length)).toBe(true);
    expect(recs.some((r) => r.chorus?.length && r.verses.length === 0)).toBe(true);
    const songs = songsFromDb(db);
    expect(songs.some((s) => s.slides.some((sl) => sl.content.split("\n").length >= 3))).toBe(true);
    // line chunking really splits some built-in slides
    const s = songs.find((x) => x.slides.some((sl) => sl.content.split("\n").length >= 2))!;
    expect(getVirtualSlides(s, 1).length).toBeGreaterThan(s.slides.length);
    expect(recs.flatMap((r) => r.verses.flat()).some((t) => VOWEL_MARK.test(t))).toBe(false);
  });

  it("the instrumental manifest has its structure", () => {
    const m = data["instrumentals.json.enc"] as { distributors?: unknown; tracks: unknown[] };
    expect(Array.isArray(m.tracks)).toBe(true);
    expect(typeof (m.distributors ?? {})).toBe("object");
  });

  it("the three Bibles share book ids and use the names of the abbreviation table", () => {
    const bibles = ["ar_svd.json.enc", "ar_takla.json.enc", "en_kjv.json.enc"].map((f) => data[f] as BibleSourceBook[]);
    const ids = bibles.map((b) => b.map((book) => book.abbrev));
    expect(ids[0]).toHaveLength(66);
    expect(ids[1]).toEqual(ids[0]);
    expect(ids[2]).toEqual(ids[0]);
    expect(ids[0].indexOf(NEW_TESTAMENT_FIRST_BOOK_ID)).toBe(39);
    for (const b of bibles) {
      for (const book of b) {
        expect(BIBLE_BOOK_ABBREVIATIONS[book.name], book.name).toBeDefined();
        expect(book.chapters.length).toBeGreaterThan(0);
        for (const ch of book.chapters) {
          expect(ch.length).toBeGreaterThan(0);
          for (const v of ch) expect(v.trim(), `${book.abbrev}`).not.toBe("");
        }
      }
    }
    const [svd, takla, kjv] = bibles.map((b) => buildBibleBooks(b));
    const count = (books: typeof svd) =>
      books.reduce((n, b) => n + b.chapters.reduce((m, c) => m + c.verses.length, 0), 0);
    expect(count(kjv)).toBe(31102);
    expect(count(svd)).toBe(count(takla));
    expect(svd[0].name).toBe("تكوين");
    expect(kjv[39].name).toBe("Matthew");
    // run-on chapters of the Arabic source are split back into verses
    expect(svd.find((b) => b.id === "2ch")!.chapters[30].verses).toHaveLength(21);
    expect(svd.every((b) => b.chapters.every((c) => c.verses.every((v) => !/\s\d+\s/.test(v.text))))).toBe(true);
    // the default Arabic text has no vowel marks, the second one has them
    expect(svd.some((b) => b.chapters.some((c) => c.verses.some((v) => VOWEL_MARK.test(v.text))))).toBe(false);
    expect(VOWEL_MARK.test(takla[0].chapters[0].verses[0].text)).toBe(true);
    expect(stripVowelMarks(takla[0].chapters[0].verses[0].text)).toBe(svd[0].chapters[0].verses[0].text);
  });

  it.runIf(existsSync(LITURGY_MODULE))("the liturgy tree and books have their structure", () => {
    const tree = data["liturgy-lib/tree.json.enc"] as Record<string, unknown>;
    expect(Array.isArray(tree.tree)).toBe(true);
    for (const key of ["baker", "psalmody", "occasions", "variants", "litany"]) {
      expect(typeof tree[key], key).toBe("object");
    }
    expect(Array.isArray(tree.saints)).toBe(true);
    for (const b of LITURGY_BOOKS) {
      const book = data[`liturgy-lib/books/${b}.json.enc`];
      expect(book !== null && typeof book === "object" && !Array.isArray(book), b).toBe(true);
    }
  });
});

describe("source conversion", () => {
  it("numbers chapters and verses around gaps in a source book", () => {
    const book = toSourceBook("x", "name", [["a"], [], ["", "", "c", "d"]]);
    expect(book).toEqual({
      abbrev: "x",
      name: "name",
      chapters: [["a"], ["c", "d"]],
      chapterNumbers: [1, 3],
      verseStart: { "3": 3 },
    });
    expect(buildBibleBooks([book])[0].chapters.map((c) => [c.chapter, c.verses.map((v) => v.verse)])).toEqual([
      [1, [1]],
      [3, [3, 4]],
    ]);
    expect(toSourceBook("y", "n", [["a"], ["b"]])).toEqual({ abbrev: "y", name: "n", chapters: [["a"], ["b"]] });
  });

  it("splits a run-on chapter only when its numbers run on cleanly", () => {
    expect(splitRunOnChapter(["one. 2 two 3 three"])).toEqual(["one.", "two", "three"]);
    expect(splitRunOnChapter(["no numbers here"])).toEqual(["no numbers here"]);
    expect(splitRunOnChapter(["a 2 b", "c"])).toEqual(["a 2 b", "c"]);
    expect(splitRunOnChapter(["a 3 b"])).toEqual(["a 3 b"]);
  });
});

describe("liturgy files from the liturgy module", () => {
  it("enciphers each value under its key, and writes none without the module", async () => {
    const tmp = mkdtempSync(join(tmpdir(), "zlm-lit-"));
    try {
      const mod = join(tmp, "index.mjs");
      writeFileSync(
        mod,
        `export async function buildLiturgyFiles() {
           return { "liturgy-lib/tree.json": { tree: [{ n: "أ" }] }, "liturgy-lib/books/kism.json": { a: [["ب"]] } };
         }`,
      );
      const values = await liturgyFiles(mod);
      const out = join(tmp, "out");
      await writeContentFiles(out, values);
      expect(listFiles(out)).toEqual(["liturgy-lib/books/kism.json.enc", "liturgy-lib/tree.json.enc"]);
      const tree = JSON.parse(await decryptToText(readFileSync(join(out, "liturgy-lib/tree.json.enc"), "utf8")));
      expect(tree).toEqual({ tree: [{ n: "أ" }] });

      expect(await liturgyFiles(join(tmp, "absent.mjs"))).toEqual({});
      // a stale liturgy file of an earlier run does not survive a run without the module
      await writeContentFiles(out, {});
      expect(listFiles(out)).toEqual([]);
      for (const key of ["../evil.json", "/abs.json", "liturgy-lib/x.txt"]) {
        await expect(writeContentFiles(join(tmp, "bad"), { [key]: {} }), key).rejects.toThrow();
      }
      // a folder the tool did not make is never emptied
      await expect(writeContentFiles(tmp, {})).rejects.toThrow(/not made by the content tool/);
      expect(existsSync(mod)).toBe(true);
    } finally {
      rmSync(tmp, { recursive: true, force: true });
    }
  });
});
