// The built-in song database: sample hymns made from the psalms of the public-domain
// Smith–Van Dyck Arabic text (without vowel marks), with a refrain verse as chorus.
import type { SongDb, SongDbRecord } from "../../web/content/songs";
import type { BibleSourceBook } from "../../web/content/bible";

export const SONG_DB_VERSION = 1;

interface HymnDef {
  psalm: number;
  title: string;
  /** The first verse starts at these words (drops the psalm's heading). */
  from?: string;
  /** Verse numbers of the chorus, one slide each. */
  chorus?: number[];
  chorusFirst?: boolean;
  /** Stanzas separated by ";", slides by "/", a slide is "a" or "a-b" (a verse range). */
  stanzas: string;
}

const HYMNS: HymnDef[] = [
  { psalm: 23, title: "الرب راعي فلا يعوزني شيء", from: "الرب راعي", stanzas: "1-2;3-4;5-6" },
  { psalm: 136, title: "احمدوا الرب لأنه صالح", chorus: [1], stanzas: "2-4;5-7;8-9/10-12;23-24/25-26" },
  { psalm: 150, title: "سبحوا الله في قدسه", chorus: [6], chorusFirst: true, stanzas: "1-2;3-4;5" },
  { psalm: 117, title: "سبحوا الرب يا كل الأمم", chorus: [1, 2], stanzas: "" },
  {
    psalm: 121,
    title: "أرفع عيني إلى الجبال",
    from: "أرفع",
    chorus: [2],
    stanzas: "1;3-4;5-6;7-8",
  },
  { psalm: 100, title: "اهتفي للرب يا كل الأرض", from: "اهتفي", stanzas: "1-2/3;4/5" },
  { psalm: 133, title: "ما أحسن وما أجمل", from: "هوذا", stanzas: "1/2/3" },
  { psalm: 134, title: "باركوا الرب يا جميع عبيد الرب", from: "هوذا", chorus: [3], stanzas: "1-2" },
  { psalm: 1, title: "طوبى للرجل", stanzas: "1-2;3/4;5-6" },
  {
    psalm: 8,
    title: "أيها الرب سيدنا",
    from: "أيها الرب",
    chorus: [9],
    chorusFirst: true,
    stanzas: "2-3;4-5;6-8",
  },
  { psalm: 103, title: "باركي يا نفسي الرب", from: "باركي", chorus: [1], stanzas: "2-3/4-5;8-9/10-11;20-22" },
  { psalm: 46, title: "الله لنا ملجأ وقوة", from: "الله لنا", chorus: [7], stanzas: "1-3;4-6;8-10" },
  { psalm: 148, title: "سبحوا الرب من السماوات", chorus: [13], stanzas: "1-2/3-4;7-8/9-10;11-12" },
  { psalm: 67, title: "ليتحنن الله علينا", from: "ليتحنن", chorus: [3], chorusFirst: true, stanzas: "1-2;4;6-7" },
  { psalm: 84, title: "ما أحلى مساكنك", from: "ما أحلى", stanzas: "1-2/3-4;10/11-12" },
  { psalm: 27, title: "الرب نوري وخلاصي", from: "الرب نوري", stanzas: "1/4;5/13-14" },
  { psalm: 95, title: "هلم نرنم للرب", chorus: [6], stanzas: "1-2;3-5" },
  { psalm: 113, title: "سبحوا يا عبيد الرب", chorus: [1], chorusFirst: true, stanzas: "2-3;4-6;7-9" },
  { psalm: 145, title: "أرفعك يا إلهي الملك", from: "أرفعك", stanzas: "1-3/8-9;13/18-21" },
  { psalm: 91, title: "الساكن في ستر العلي", chorus: [2], stanzas: "1;11-12;14-16" },
];

const SELAH = /\s*سلاه\.?\s*/g;
const LINE_TARGET = 60;

/** Breaks a verse into lines at sentence ends, each about one screen line long. */
export function verseLines(verse: string): string[] {
  const sentences = verse
    .replace(SELAH, " ")
    .trim()
    .split(/(?<=[.؟!:؛،])\s+/)
    .filter(Boolean);
  const lines: string[] = [];
  for (const s of sentences) {
    const last = lines.length - 1;
    if (last >= 0 && lines[last].length + 1 + s.length <= LINE_TARGET) lines[last] += " " + s;
    else lines.push(s);
  }
  return lines;
}

function verseRange(spec: string): number[] {
  const [a, b] = spec.split("-").map((x) => Number(x.trim()));
  if (!Number.isInteger(a) || (b !== undefined && !Number.isInteger(b))) throw new Error(`bad range ${spec}`);
  return b === undefined ? [a] : Array.from({ length: b - a + 1 }, (_, i) => a + i);
}

function hymnRecord(def: HymnDef, id: string, psalms: string[][]): SongDbRecord {
  const chapter = psalms[def.psalm - 1];
  const verse = (n: number): string => {
    let text = chapter[n - 1];
    if (text === undefined) throw new Error(`psalm ${def.psalm} has no verse ${n}`);
    if (n === 1 && def.from) {
      const at = text.indexOf(def.from);
      if (at < 0) throw new Error(`psalm ${def.psalm}:1 does not contain ${def.from}`);
      text = text.slice(at);
    }
    return text;
  };
  const slide = (verses: number[]) => verses.flatMap((n) => verseLines(verse(n))).join("\n");
  const rec: SongDbRecord = {
    id,
    title: def.title,
    verses: def.stanzas
      .split(";")
      .filter((s) => s.trim() !== "")
      .map((stanza) => stanza.split("/").map((s) => slide(verseRange(s)))),
  };
  if (def.chorus) rec.chorus = def.chorus.map((n) => slide([n]));
  if (def.chorusFirst) rec.chorusFirst = true;
  return rec;
}

function psalmsOf(arabicBooks: BibleSourceBook[]): string[][] {
  const ps = arabicBooks.find((b) => b.abbrev === "ps");
  if (!ps || ps.chapters.length !== 150) throw new Error("the Arabic text has no book of psalms");
  return ps.chapters;
}

/** The built-in database, in the newer form. `arabicBooks` is the unvowelled Arabic Bible. */
export function buildSongDb(arabicBooks: BibleSourceBook[]): SongDb {
  const psalms = psalmsOf(arabicBooks);
  return { version: SONG_DB_VERSION, songs: HYMNS.map((def, i) => hymnRecord(def, `s${i + 1}`, psalms)) };
}

/**
 * A large database for measurements: every psalm as a song (stanzas of four verses, two per
 * slide, the first verse as chorus on every other song), repeated until `count` songs.
 */
export function buildSampleSongDb(arabicBooks: BibleSourceBook[], count: number): SongDb {
  const psalms = psalmsOf(arabicBooks);
  const songs: SongDbRecord[] = [];
  for (let i = 0; i < count; i++) {
    const p = i % psalms.length;
    const verses = psalms[p];
    const stanzas: string[] = [];
    for (let v = 1; v <= verses.length; v += 4) {
      const slides: string[] = [];
      for (let s = v; s < Math.min(v + 4, verses.length + 1); s += 2) {
        slides.push(s + 1 <= verses.length ? `${s}-${s + 1}` : `${s}`);
      }
      stanzas.push(slides.join("/"));
    }
    const withChorus = i % 2 === 0;
    songs.push(
      hymnRecord(
        { psalm: p + 1, title: `مزمور ${p + 1}`, chorus: withChorus ? [1] : undefined, stanzas: stanzas.join(";") },
        `s${i + 1}`,
        psalms,
      ),
    );
  }
  return { version: SONG_DB_VERSION, songs };
}
