import { describe, expect, it } from "vitest";
import {
  highlightRange,
  NORMALIZE_MEMO_LIMIT,
  normalizeArabic,
  normalizeArabicCached,
  normalizeMemoSize,
  PACKED_CHARACTERS,
  packSearchText,
} from "./arabic";

describe("normalizeArabic", () => {
  it.each([
    ["إِلَى", "الي"],
    ["مَدِينَة", "مدينه"],
    ["آمين", "امين"],
    ["أحمد", "احمد"],
    ["كـــلمة", "كلمة".replace("ة", "ه")],
    ["ABC Def", "abc def"],
    ["سطر\nثان", "سطر ثان"],
    [" مسافة ", " مسافة ".replace("ة", "ه")],
    ["ٱلْقُرْآنُ ۖ", "ٱلقران "], // U+06D6 and the sukun go; alef wasla is not folded
  ])("%s → %s", (text, want) => {
    expect(normalizeArabic(text)).toBe(want);
  });
});

describe("normalizeArabicCached", () => {
  it("gives the same result and empties the memo whole when it is full", () => {
    expect(normalizeArabicCached("مَدِينَة")).toBe("مدينه");
    for (let i = normalizeMemoSize(); i < NORMALIZE_MEMO_LIMIT; i++) normalizeArabicCached(`t${i}`);
    expect(normalizeMemoSize()).toBe(NORMALIZE_MEMO_LIMIT);
    // A text already held is answered without emptying.
    expect(normalizeArabicCached("مَدِينَة")).toBe("مدينه");
    expect(normalizeMemoSize()).toBe(NORMALIZE_MEMO_LIMIT);
    // The next new text empties it first.
    expect(normalizeArabicCached("آمين")).toBe("امين");
    expect(normalizeMemoSize()).toBe(1);
  });
});

describe("highlightRange", () => {
  const cases: Array<[string, string, string, [number, number] | null]> = [
    // text, query, what must be highlighted, range
    ["فِي البَدْءِ", "البدء", "البَدْءِ", [4, 12]],
    ["قال يسوع", "يسوع", "يسوع", [4, 8]],
    ["مدينة السلام", "مدينه", "مدينة", [0, 5]],
    ["Hello World", "world", "World", [6, 11]],
    ["إِلَى الأبد", "الي", "إِلَى", [0, 5]],
    ["نص", "", "", null],
    ["نص", "غير", "", null],
  ];
  it.each(cases)("%s / %s", (text, query, shown, range) => {
    const got = highlightRange(text, normalizeArabic(query));
    expect(got).toEqual(range);
    if (got) expect(text.slice(got[0], got[1])).toBe(shown);
  });

  it("maps a folded character that lower-cases to two code units back to one text character", () => {
    // "İ" lower-cases to "i" + combining dot above.
    const got = highlightRange("xİy", "i\u0307y");
    expect(got).toEqual([1, 3]);
  });

  it("keeps surrogate pairs whole", () => {
    expect(highlightRange("a😀b", "😀")).toEqual([1, 3]);
  });
});

describe("packSearchText", () => {
  const packed = String.fromCharCode(...PACKED_CHARACTERS);

  it("gives each of its 128 characters its own place above ASCII, and leaves ASCII as it is", () => {
    expect(PACKED_CHARACTERS).toHaveLength(128);
    const out = packSearchText(packed)!;
    expect([...out].map((ch) => ch.charCodeAt(0))).toEqual(Array.from({ length: 128 }, (_, i) => 0x80 + i));
    expect(packSearchText("abc 12\u0000")).toBe("abc 12\u0000");
  });

  it.each([
    ["normalised Arabic with the Bible's signs", normalizeArabic("«قَالَ لَهُمْ» ٣×٤، أَيْنَ؟")],
    ["a long text", "ب".repeat(20_000) + "x"],
  ])("packs %s whole, one character for one", (_what, text) => {
    const out = packSearchText(text);
    expect(out).toHaveLength(text.length);
    expect([...out!].every((ch) => ch.charCodeAt(0) < 0x100)).toBe(true);
  });

  it.each([
    ["a mark normalisation takes out", "قَال"],
    ["Arabic past the block (keheh)", "ک"],
    ["a Latin letter without a place", "ø"],
    ["a character past the basic plane", "سلام 😀"],
  ])("cannot pack %s", (_what, text) => {
    expect(packSearchText(text)).toBeNull();
  });
});
