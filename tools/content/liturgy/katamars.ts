// The katamars book: the readings of every path the liturgical-day resolver can
// name, composed from real Bible passages (Arabic and English). Which passage a
// day gets is a rotation through the books, not the church's lectionary; a few
// feasts carry their own Gospel.
import { dateFromDayNumber, dayNumber } from "../../../web/content/calendar";
import { katamarsPath, resolveLiturgicalDay } from "../../../web/content/liturgicalDay";
import { type Bible, type Passage, passageCitation, passageRows, type Row } from "./bible";

export type Reading = [string, string, Row[]];

const PAULINE = [
  "Rom",
  "1Cor",
  "2Cor",
  "Gal",
  "Eph",
  "Phil",
  "Col",
  "1Thess",
  "2Thess",
  "1Tim",
  "2Tim",
  "Titus",
  "Phlm",
  "Heb",
];
const CATHOLIC = ["Jas", "1Pet", "2Pet", "1John", "2John", "3John", "Jude"];
const GOSPELS = ["Matt", "Mark", "Luke", "John"];
const PROPHETS = ["Gen", "Exod", "Deut", "Prov", "Isa", "Jer", "Joel", "Zech", "Mal", "Job"];

/** Every katamars path of the year: all calendar days, all Sundays of every month, and the seasons. */
export function katamarsPaths(): string[] {
  const paths = new Set<string>();
  for (let m = 1; m <= 13; m++) {
    for (let d = 1; d <= (m === 13 ? 6 : 30); d++) paths.add(`ayam/${m}/${d}`);
    for (let n = 1; n <= (m === 13 ? 1 : 5); n++) paths.add(`a7ad/${m}/${n}`);
  }
  for (let n = 1; n <= 57; n++) if (![52, 53, 54, 56].includes(n)) paths.add(`lent/${n}`);
  paths.add("lent/60");
  paths.add("lent/61");
  for (let n = 1; n <= 50; n++) paths.add(`fifty/${n}`);
  for (let n = 1; n <= 4; n++) paths.add(`younan/${n}`);
  // Whatever else the resolver names over two centuries (nothing, as long as the rules above hold).
  for (let n = dayNumber({ y: 1900, m: 1, d: 1 }); n <= dayNumber({ y: 2099, m: 12, d: 31 }); n++) {
    const path = katamarsPath(resolveLiturgicalDay(dateFromDayNumber(n)).katamars);
    if (path) paths.add(path);
  }
  return [...paths];
}

/** Traditional Gospel (and for some, Acts) of a few feasts: [liturgy Gospel, baker Gospel?, Acts?]. */
const FEAST_PASSAGES: Record<string, { gospel: Passage; baker?: Passage; acts?: Passage }> = {
  "ayam/4/29": {
    gospel: { osis: "Matt", chapter: 2, from: 1, to: 12 },
    baker: { osis: "Luke", chapter: 2, from: 8, to: 20 },
  },
  "ayam/4/28": { gospel: { osis: "Luke", chapter: 1, from: 26, to: 38 } },
  "ayam/5/6": { gospel: { osis: "Luke", chapter: 2, from: 21, to: 21 } },
  "ayam/5/11": {
    gospel: { osis: "Matt", chapter: 3, from: 13, to: 17 },
    baker: { osis: "John", chapter: 1, from: 29, to: 34 },
  },
  "ayam/5/13": { gospel: { osis: "John", chapter: 2, from: 1, to: 11 } },
  "ayam/6/8": { gospel: { osis: "Luke", chapter: 2, from: 22, to: 35 } },
  "ayam/7/29": { gospel: { osis: "Luke", chapter: 1, from: 26, to: 38 } },
  "lent/60": { gospel: { osis: "Luke", chapter: 1, from: 26, to: 38 } },
  "ayam/9/24": { gospel: { osis: "Matt", chapter: 2, from: 13, to: 23 } },
  "ayam/12/13": { gospel: { osis: "Matt", chapter: 17, from: 1, to: 9 } },
  "ayam/1/17": { gospel: { osis: "John", chapter: 3, from: 13, to: 21 } },
  "lent/61": { gospel: { osis: "John", chapter: 3, from: 13, to: 21 } },
  "lent/50": { gospel: { osis: "John", chapter: 11, from: 1, to: 16 } },
  "lent/51": { gospel: { osis: "John", chapter: 12, from: 12, to: 19 } },
  "lent/55": { gospel: { osis: "John", chapter: 13, from: 1, to: 17 } },
  "lent/57": { gospel: { osis: "Matt", chapter: 27, from: 62, to: 66 } },
  "fifty/1": {
    gospel: { osis: "John", chapter: 20, from: 1, to: 18 },
    baker: { osis: "Mark", chapter: 16, from: 1, to: 8 },
  },
  "fifty/40": {
    gospel: { osis: "Luke", chapter: 24, from: 36, to: 53 },
    acts: { osis: "Acts", chapter: 1, from: 1, to: 14 },
  },
  "fifty/50": {
    gospel: { osis: "John", chapter: 14, from: 15, to: 26 },
    acts: { osis: "Acts", chapter: 2, from: 1, to: 21 },
  },
};

function chapterList(bible: Bible, books: string[]): Array<[string, number]> {
  return books.flatMap((osis) =>
    Array.from({ length: bible.chapterCount(osis) }, (_, i) => [osis, i + 1] as [string, number]),
  );
}

export function buildKatamarsBook(bible: Bible): Record<string, Reading[]> {
  const pauline = chapterList(bible, PAULINE);
  const catholic = chapterList(bible, CATHOLIC);
  const acts = chapterList(bible, ["Acts"]);
  const psalms = chapterList(bible, ["Ps"]);
  const gospels = chapterList(bible, GOSPELS);
  const prophets = chapterList(bible, PROPHETS);
  const pick = (list: Array<[string, number]>, i: number, verses: number, first = 1): Passage => {
    const [osis, chapter] = list[i % list.length];
    return { osis, chapter, from: first, to: first + verses - 1 };
  };
  const reading = (title: string, p: Passage): Reading => [
    title,
    `فصل من ${passageCitation(bible, p)}`,
    passageRows(bible, p),
  ];

  const book: Record<string, Reading[]> = {};
  katamarsPaths().forEach((path, i) => {
    const feast = FEAST_PASSAGES[path];
    const readings: Reading[] = [];
    const younan = /^younan\/(\d)$/.exec(path);
    const lent = /^lent\/(\d+)$/.exec(path);
    const lentWeekday = lent && Number(lent[1]) < 60 && ![1, 2].includes(Number(lent[1]) % 7);
    if (younan) readings.push(reading("نبوات", { osis: "Jonah", chapter: Number(younan[1]), from: 1, to: 17 }));
    else if (lentWeekday) readings.push(reading("نبوات", pick(prophets, i * 3, 4)));
    readings.push(
      reading("مزمور باكر", pick(psalms, i * 2, 2)),
      reading("انجيل باكر", feast?.baker ?? pick(gospels, i, 4, 5)),
      reading("البولس", pick(pauline, i, 4)),
      reading("الكاثوليكون", pick(catholic, i, 3)),
      reading("الابركسيس", feast?.acts ?? pick(acts, i, 3)),
      reading("مزمور القداس", pick(psalms, i * 2 + 1, 2)),
      reading("انجيل القداس", feast?.gospel ?? pick(gospels, i + 37, 5)),
    );
    book[path] = readings;
  });
  return book;
}
