// Bible translations: reading a data file into books, the versions the operator can choose,
// and the text helpers for Bible slides (references, their placing, word chunks).
import { fetchEncrypted } from "./encrypted";

/** One book of a Bible data file; the file is a list of them in canonical order. */
export interface BibleSourceBook {
  abbrev: string;
  name: string;
  chapters: string[][];
  /** The real number of the chapter at each position, where it is not position + 1. */
  chapterNumbers?: number[];
  /** First verse number of a chapter (keyed by the chapter number as text), where it is not 1. */
  verseStart?: Record<string, number>;
}

export interface BibleVerse {
  book: string;
  chapter: number;
  verse: number;
  text: string;
}

export interface BibleChapter {
  chapter: number;
  verses: BibleVerse[];
}

export interface BibleBook {
  id: string;
  name: string;
  chapters: BibleChapter[];
}

export interface BibleVersion {
  value: string;
  label: string;
  sub: string;
  file: string;
}

export const BIBLE_VERSIONS: readonly BibleVersion[] = [
  { value: "ar", label: "عربي", sub: "فان ديك", file: "ar_svd.json" },
  { value: "ar-takla", label: "عربي", sub: "بالتشكيل والأسفار القانونية الثانية", file: "ar_takla.json" },
  { value: "en", label: "English", sub: "King James", file: "en_kjv.json" },
];

export const NEW_TESTAMENT_FIRST_BOOK_ID = "mt";

export type BibleReferenceFormat = "full" | "short" | "chapterVerse" | "verse" | "chapter";

export const BIBLE_REFERENCE_FORMATS: readonly { value: BibleReferenceFormat; label: string; example: string }[] = [
  { value: "full", label: "كامل", example: "تكوين 1:13" },
  { value: "short", label: "كامل مختصر", example: "تك 1:13" },
  { value: "chapterVerse", label: "الأصحاح والآية", example: "1:13" },
  { value: "verse", label: "الآية فقط", example: "13" },
  { value: "chapter", label: "السفر والأصحاح", example: "تكوين 1" },
];

/** Short forms by book name exactly as the data files spell it. */
export const BIBLE_BOOK_ABBREVIATIONS: Readonly<Record<string, string>> = {
  تكوين: "تك",
  خروج: "خر",
  لاويين: "لا",
  العدد: "عد",
  التثنية: "تث",
  يشوع: "يش",
  القضاة: "قض",
  راعوث: "را",
  "صموئيل الاول": "1صم",
  "صموئيل الثاني": "2صم",
  "الملوك الاول": "1مل",
  "الملوك الثاني": "2مل",
  "أخبار الأيام الأول": "1أخ",
  "أخبار الأيام الثاني": "2أخ",
  عزرا: "عز",
  نحميا: "نح",
  طوبيا: "طو",
  يهوديت: "يهو",
  أستير: "أس",
  "تتمة أستير": "تتأس",
  أيوب: "أي",
  المزامير: "مز",
  الأمثال: "أم",
  الجامعة: "جا",
  "نشيد الأناشيد": "نش",
  الحكمة: "حك",
  "يشوع بن سيراخ": "سي",
  إشعياء: "إش",
  إرميا: "إر",
  "مراثي إرميا": "مرا",
  باروخ: "با",
  حزقيال: "حز",
  دانيال: "دا",
  "تتمة دانيال": "تتدا",
  هوشع: "هو",
  يوئيل: "يؤ",
  عاموس: "عا",
  عوبديا: "عو",
  يونان: "يون",
  ميخا: "مي",
  ناحوم: "نا",
  حبقوق: "حب",
  صفنيا: "صف",
  حجي: "حج",
  زكريا: "زك",
  ملاخي: "ملا",
  "المكابيين الأول": "1مك",
  "المكابيين الثاني": "2مك",
  متى: "مت",
  مرقس: "مر",
  لوقا: "لو",
  يوحنا: "يو",
  "اعمال الرسل": "أع",
  رومية: "رو",
  "1 كورنثوس": "1كو",
  "2 كورنثوس": "2كو",
  غلاطية: "غل",
  افسس: "أف",
  فيلبي: "في",
  كولوسي: "كو",
  "1 تسالونيكي": "1تس",
  "2 تسالونيكي": "2تس",
  "1 تيموثاوس": "1تي",
  "2 تيموثاوس": "2تي",
  تيطس: "تي",
  فليمون: "فل",
  عبرانيين: "عب",
  يعقوب: "يع",
  "1 رسالة بطرس": "1بط",
  "2  رسالة بطرس": "2بط",
  "2 رسالة بطرس": "2بط",
  "1 رسالة يوحنا": "1يو",
  "2 رسالة يوحنا": "2يو",
  "3 رسالة يوحنا": "3يو",
  يهوذا: "يه",
  الرؤية: "رؤ",

  Genesis: "Gen",
  Exodus: "Ex",
  Leviticus: "Lev",
  Numbers: "Num",
  Deuteronomy: "Deut",
  Joshua: "Josh",
  Judges: "Judg",
  Ruth: "Ruth",
  "1 Samuel": "1 Sam",
  "2 Samuel": "2 Sam",
  "1 Kings": "1 Kgs",
  "2 Kings": "2 Kgs",
  "1 Chronicles": "1 Chr",
  "2 Chronicles": "2 Chr",
  Ezra: "Ezra",
  Nehemiah: "Neh",
  Esther: "Esth",
  Job: "Job",
  Psalms: "Ps",
  Proverbs: "Prov",
  Ecclesiastes: "Eccl",
  "Song of Solomon": "Song",
  Isaiah: "Isa",
  Jeremiah: "Jer",
  Lamentations: "Lam",
  Ezekiel: "Ezek",
  Daniel: "Dan",
  Hosea: "Hos",
  Joel: "Joel",
  Amos: "Amos",
  Obadiah: "Obad",
  Jonah: "Jonah",
  Micah: "Mic",
  Nahum: "Nah",
  Habakkuk: "Hab",
  Zephaniah: "Zeph",
  Haggai: "Hag",
  Zechariah: "Zech",
  Malachi: "Mal",
  Matthew: "Matt",
  Mark: "Mark",
  Luke: "Luke",
  John: "John",
  Acts: "Acts",
  Romans: "Rom",
  "1 Corinthians": "1 Cor",
  "2 Corinthians": "2 Cor",
  Galatians: "Gal",
  Ephesians: "Eph",
  Philippians: "Phil",
  Colossians: "Col",
  "1 Thessalonians": "1 Thess",
  "2 Thessalonians": "2 Thess",
  "1 Timothy": "1 Tim",
  "2 Timothy": "2 Tim",
  Titus: "Titus",
  Philemon: "Phlm",
  Hebrews: "Heb",
  James: "Jas",
  "1 Peter": "1 Pet",
  "2 Peter": "2 Pet",
  "1 John": "1 John",
  "2 John": "2 John",
  "3 John": "3 John",
  Jude: "Jude",
  Revelation: "Rev",
};

export function buildBibleBooks(sourceBooks: BibleSourceBook[]): BibleBook[] {
  return sourceBooks.map((src) => ({
    id: src.abbrev,
    name: src.name,
    chapters: src.chapters.map((verses, p) => {
      const chapter = src.chapterNumbers?.[p] ?? p + 1;
      const first = src.verseStart?.[String(chapter)] ?? 1;
      return {
        chapter,
        verses: verses.map((text, q) => ({ book: src.name, chapter, verse: first + q, text })),
      };
    }),
  }));
}

export function bibleVersionFile(version: string): string {
  return BIBLE_VERSIONS.find((v) => v.value === version)?.file ?? "ar_svd.json";
}

export async function loadBibleVersion(version: string): Promise<BibleBook[]> {
  const source = await fetchEncrypted<BibleSourceBook[]>(`/data-enc/${bibleVersionFile(version)}.enc`);
  if (!Array.isArray(source)) throw new Error(`Bible data ${bibleVersionFile(version)} is not a book list`);
  return buildBibleBooks(source);
}

function lookup(name: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(BIBLE_BOOK_ABBREVIATIONS, name)
    ? BIBLE_BOOK_ABBREVIATIONS[name]
    : undefined;
}

export function abbreviateBookName(name: string): string {
  return lookup(name) ?? lookup(name.trim()) ?? name;
}

export function formatBibleReference(book: string, chapter: number, verse: number, format: string): string {
  switch (format) {
    case "short":
      return `${abbreviateBookName(book)} ${chapter}:${verse}`;
    case "chapterVerse":
      return `${chapter}:${verse}`;
    case "verse":
      return `${verse}`;
    case "chapter":
      return `${book} ${chapter}`;
    default:
      return `${book} ${chapter}:${verse}`;
  }
}

export function placeBibleReference(text: string, reference: string, position: string, layout: string): string {
  const sep = layout === "newline" ? "\n" : " ";
  return position === "before" ? reference + sep + text : text + sep + reference;
}

export function splitVerseWords(text: string, wordsPerChunk?: number): string[] {
  const n = wordsPerChunk ?? 0;
  const trimmed = text.trim();
  const words = trimmed === "" ? [] : trimmed.split(/\s+/);
  if (!(n >= 1) || words.length <= n) return [text];
  const size = Math.floor(n);
  const groups: string[][] = [];
  for (let i = 0; i < words.length; i += size) groups.push(words.slice(i, i + size));
  if (groups.length >= 2 && groups[groups.length - 1].length < Math.ceil(size / 2)) {
    const last = groups.pop()!;
    groups[groups.length - 1] = groups[groups.length - 1].concat(last);
  }
  return groups.map((g) => g.join(" "));
}
