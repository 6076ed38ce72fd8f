import { describe, expect, it } from "vitest";
import {
  highlightRange,
  NORMALIZE_MEMO_LIMIT,
  normalizeArabic,
  normalizeArabicCached,
  normalizeMemoSize,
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
