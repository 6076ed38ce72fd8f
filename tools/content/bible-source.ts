// Builds the three Bible data files from the public-domain sources in sources/:
// the Smith–Van Dyck Arabic text without vowel marks (default) and with them, and the KJV.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { BibleSourceBook } from "../../web/content/bible";

export const SOURCES_DIR = fileURLToPath(new URL("./sources", import.meta.url));

/** A source book as kept in sources/: OSIS id and chapters of verse texts, no names. */
export interface OsisBook {
  osis: string;
  chapters: string[][];
}

/** Canonical order: [OSIS id, our id, Arabic name, English name]. */
export const BOOKS: readonly [string, string, string, string][] = [
  ["Gen", "gn", "تكوين", "Genesis"],
  ["Exod", "ex", "خروج", "Exodus"],
  ["Lev", "lv", "لاويين", "Leviticus"],
  ["Num", "nm", "العدد", "Numbers"],
  ["Deut", "dt", "التثنية", "Deuteronomy"],
  ["Josh", "js", "يشوع", "Joshua"],
  ["Judg", "jud", "القضاة", "Judges"],
  ["Ruth", "rt", "راعوث", "Ruth"],
  ["1Sam", "1sm", "صموئيل الاول", "1 Samuel"],
  ["2Sam", "2sm", "صموئيل الثاني", "2 Samuel"],
  ["1Kgs", "1kgs", "الملوك الاول", "1 Kings"],
  ["2Kgs", "2kgs", "الملوك الثاني", "2 Kings"],
  ["1Chr", "1ch", "أخبار الأيام الأول", "1 Chronicles"],
  ["2Chr", "2ch", "أخبار الأيام الثاني", "2 Chronicles"],
  ["Ezra", "ezr", "عزرا", "Ezra"],
  ["Neh", "ne", "نحميا", "Nehemiah"],
  ["Esth", "et", "أستير", "Esther"],
  ["Job", "job", "أيوب", "Job"],
  ["Ps", "ps", "المزامير", "Psalms"],
  ["Prov", "prv", "الأمثال", "Proverbs"],
  ["Eccl", "ec", "الجامعة", "Ecclesiastes"],
  ["Song", "so", "نشيد الأناشيد", "Song of Solomon"],
  ["Isa", "is", "إشعياء", "Isaiah"],
  ["Jer", "jr", "إرميا", "Jeremiah"],
  ["Lam", "lm", "مراثي إرميا", "Lamentations"],
  ["Ezek", "ez", "حزقيال", "Ezekiel"],
  ["Dan", "dn", "دانيال", "Daniel"],
  ["Hos", "ho", "هوشع", "Hosea"],
  ["Joel", "jl", "يوئيل", "Joel"],
  ["Amos", "am", "عاموس", "Amos"],
  ["Obad", "ob", "عوبديا", "Obadiah"],
  ["Jonah", "jn", "يونان", "Jonah"],
  ["Mic", "mi", "ميخا", "Micah"],
  ["Nah", "na", "ناحوم", "Nahum"],
  ["Hab", "hk", "حبقوق", "Habakkuk"],
  ["Zeph", "zp", "صفنيا", "Zephaniah"],
  ["Hag", "hg", "حجي", "Haggai"],
  ["Zech", "zc", "زكريا", "Zechariah"],
  ["Mal", "ml", "ملاخي", "Malachi"],
  ["Matt", "mt", "متى", "Matthew"],
  ["Mark", "mk", "مرقس", "Mark"],
  ["Luke", "lk", "لوقا", "Luke"],
  ["John", "jo", "يوحنا", "John"],
  ["Acts", "act", "اعمال الرسل", "Acts"],
  ["Rom", "rm", "رومية", "Romans"],
  ["1Cor", "1co", "1 كورنثوس", "1 Corinthians"],
  ["2Cor", "2co", "2 كورنثوس", "2 Corinthians"],
  ["Gal", "gl", "غلاطية", "Galatians"],
  ["Eph", "eph", "افسس", "Ephesians"],
  ["Phil", "ph", "فيلبي", "Philippians"],
  ["Col", "cl", "كولوسي", "Colossians"],
  ["1Thess", "1ts", "1 تسالونيكي", "1 Thessalonians"],
  ["2Thess", "2ts", "2 تسالونيكي", "2 Thessalonians"],
  ["1Tim", "1tm", "1 تيموثاوس", "1 Timothy"],
  ["2Tim", "2tm", "2 تيموثاوس", "2 Timothy"],
  ["Titus", "tt", "تيطس", "Titus"],
  ["Phlm", "phm", "فليمون", "Philemon"],
  ["Heb", "hb", "عبرانيين", "Hebrews"],
  ["Jas", "jm", "يعقوب", "James"],
  ["1Pet", "1pe", "1 رسالة بطرس", "1 Peter"],
  ["2Pet", "2pe", "2 رسالة بطرس", "2 Peter"],
  ["1John", "1jo", "1 رسالة يوحنا", "1 John"],
  ["2John", "2jo", "2 رسالة يوحنا", "2 John"],
  ["3John", "3jo", "3 رسالة يوحنا", "3 John"],
  ["Jude", "jd", "يهوذا", "Jude"],
  ["Rev", "re", "الرؤية", "Revelation"],
];

/** Arabic vowel marks (tashkeel) and the superscript alef; alef wasla becomes a plain alef. */
export function stripVowelMarks(text: string): string {
  return text.replace(/[\u064B-\u0652\u0670]/g, "").replace(/\u0671/g, "\u0627");
}

/**
 * A few chapters of the Arabic source are a single run-on text with the verse numbers
 * written inside (" 2 ", " 3 ", …). Split such a chapter back into its verses; anything
 * that does not number on cleanly is left as it is.
 */
export function splitRunOnChapter(chapter: string[]): string[] {
  if (chapter.length !== 1) return chapter;
  const text = chapter[0];
  const verses: string[] = [];
  let pos = 0;
  for (let n = 2; ; n++) {
    const m = new RegExp(`\\s${n}\\s`).exec(text.slice(pos));
    if (!m) break;
    verses.push(text.slice(pos, pos + m.index).trim());
    pos += m.index + m[0].length;
  }
  if (verses.length === 0) return chapter;
  verses.push(text.slice(pos).trim());
  return verses.some((v) => v === "") ? chapter : verses;
}

/**
 * Turns one source book into a data-file book. Empty chapters are left out and named by
 * `chapterNumbers`; missing (empty) leading verses are left out and named by `verseStart`,
 * so references keep the real numbers.
 */
export function toSourceBook(abbrev: string, name: string, chapters: string[][]): BibleSourceBook {
  const book: BibleSourceBook = { abbrev, name, chapters: [] };
  const numbers: number[] = [];
  const verseStart: Record<string, number> = {};
  chapters.forEach((verses, p) => {
    let first = 0;
    while (first < verses.length && verses[first].trim() === "") first++;
    if (first === verses.length) return;
    if (first > 0) verseStart[String(p + 1)] = first + 1;
    numbers.push(p + 1);
    book.chapters.push(verses.slice(first));
  });
  if (numbers.some((n, i) => n !== i + 1)) book.chapterNumbers = numbers;
  if (Object.keys(verseStart).length > 0) book.verseStart = verseStart;
  return book;
}

/** A source file of sources/, checked to hold the books in canonical order. */
export function readOsis(file: string): OsisBook[] {
  const books = JSON.parse(readFileSync(join(SOURCES_DIR, file), "utf8").replace(/^\uFEFF/, "")) as OsisBook[];
  const order = books.map((b) => b.osis).join(",");
  if (order !== BOOKS.map((b) => b[0]).join(",")) throw new Error(`${file}: unexpected book list`);
  return books;
}

export interface BibleFiles {
  "ar_svd.json": BibleSourceBook[];
  "ar_takla.json": BibleSourceBook[];
  "en_kjv.json": BibleSourceBook[];
}

export function buildBibleFiles(): BibleFiles {
  const ar = readOsis("ar-svd.json");
  const en = readOsis("en-kjv.json");
  const vowelled = BOOKS.map(([, id, arName], i) => toSourceBook(id, arName, ar[i].chapters.map(splitRunOnChapter)));
  return {
    "ar_svd.json": vowelled.map((b) => ({
      ...b,
      chapters: b.chapters.map((ch) => ch.map(stripVowelMarks)),
    })),
    "ar_takla.json": vowelled,
    "en_kjv.json": BOOKS.map(([, id, , enName], i) => toSourceBook(id, enName, en[i].chapters)),
  };
}
