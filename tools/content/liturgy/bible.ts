// Bible passages for the liturgy books, from the project's public-domain texts:
// Smith–Van Dyck Arabic (with vowel marks) and the King James Version.
import { BOOKS, readOsis, splitRunOnChapter } from "../bible-source";

export type Row = [string, string, string, string];

export interface Bible {
  /** Verses of a chapter: [Arabic, English] pairs (English empty where the versifications differ). */
  chapter(osis: string, chapter: number): Array<[string, string]>;
  chapterCount(osis: string): number;
  arabicName(osis: string): string;
}

let cached: Bible | null = null;

export function loadBible(): Bible {
  if (cached) return cached;
  const ar = new Map(readOsis("ar-svd.json").map((b) => [b.osis, b.chapters]));
  const en = new Map(readOsis("en-kjv.json").map((b) => [b.osis, b.chapters]));
  const names = new Map(BOOKS.map(([osis, , arabic]) => [osis, arabic]));
  cached = {
    chapter(osis, chapter) {
      const arChapter = ar.get(osis)?.[chapter - 1];
      if (!arChapter) throw new Error(`no chapter ${osis} ${chapter}`);
      const arVerses = splitRunOnChapter(arChapter);
      const enVerses = en.get(osis)?.[chapter - 1] ?? [];
      return arVerses.map((text, i) => [text, enVerses[i] ?? ""]);
    },
    chapterCount(osis) {
      return ar.get(osis)?.length ?? 0;
    },
    arabicName(osis) {
      return names.get(osis) ?? osis;
    },
  };
  return cached;
}

const ARABIC_DIGITS = "٠١٢٣٤٥٦٧٨٩";
export const arabicNumber = (n: number) => String(n).replace(/\d/g, (d) => ARABIC_DIGITS[Number(d)]);

export interface Passage {
  osis: string;
  chapter: number;
  from: number;
  to: number;
}

/** The verses of a passage (clipped to the chapter) as rows [Arabic, "", "", English]. */
export function passageRows(bible: Bible, p: Passage): Row[] {
  const verses = bible.chapter(p.osis, p.chapter);
  const to = Math.min(p.to, verses.length);
  return verses.slice(p.from - 1, to).map(([a, e]) => [a, "", "", e]);
}

/** "<book> <chapter> : <from> - <to>" in Arabic numerals. */
export function passageCitation(bible: Bible, p: Passage): string {
  const to = Math.min(p.to, bible.chapter(p.osis, p.chapter).length);
  return `${bible.arabicName(p.osis)} ${arabicNumber(p.chapter)} : ${arabicNumber(p.from)} - ${arabicNumber(to)}`;
}

/** Hebrew (KJV and Van Dyck) number of a psalm numbered as in the Septuagint, as the Agpya counts. */
export function psalmFromSeptuagint(n: number): number {
  if (n <= 8 || n >= 148) return n;
  if (n === 9) return 9;
  if (n <= 112) return n + 1;
  if (n === 113) return 114;
  if (n === 114 || n === 115) return 116;
  if (n <= 145) return n + 1;
  return 147;
}
