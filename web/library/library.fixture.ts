// Small library fixtures for the search and panel tests: 30 hymns, a three-book Bible and three
// liturgy entries.
import type { BibleBook, BibleChapter } from "../content/bible";
import type { LiturgySearchEntry } from "../content/liturgy";
import type { MediaFile, Song } from "../content/model";

/** Hymns "ترنيمة النور <i>" (1…30): each has a verse with "سلام" and a second line "هللويا <i>". */
export function hymns(count = 30): Song[] {
  return Array.from({ length: count }, (_, k) => {
    const i = k + 1;
    return {
      id: `s${i}`,
      title: `ترنيمة النور ${i}`,
      tags: ["ترانيم"],
      slides: [
        { id: `s${i}-v0-0`, content: `سلام لك يا مريم ${i}\nهللويا ${i}`, slideType: "verse" as const },
        { id: `s${i}-c0`, content: `المجد لله في الأعالي\nوعلى الأرض السلام`, slideType: "chorus" as const },
      ],
    };
  });
}

function chapter(book: string, n: number, texts: string[]): BibleChapter {
  return { chapter: n, verses: texts.map((text, i) => ({ book, chapter: n, verse: i + 1, text })) };
}

/** تكوين (gn), مزامير (ps) and يوحنا (jn), four chapters each; "يوحنا" also stands in some verses. */
export function threeBooks(): BibleBook[] {
  return [
    {
      id: "gn",
      name: "تكوين",
      chapters: [
        chapter("gn", 1, ["في البدء خلق الله السماوات والأرض", "وكانت الأرض خربة"]),
        chapter("gn", 2, ["فأكملت السماوات", "ودعا اسمه يوحنا المعمدان"]),
        chapter("gn", 3, ["وكانت الحية أحيل", "يوحنا هنا أيضا"]),
        chapter("gn", 4, ["وعرف آدم حواء"]),
      ],
    },
    {
      id: "ps",
      name: "مزامير",
      chapters: [
        chapter("ps", 1, ["طوبى للرجل"]),
        chapter("ps", 2, ["لماذا ارتجت الأمم"]),
        chapter("ps", 3, ["يا رب ما أكثر مضايقي"]),
        chapter("ps", 121, ["أرفع عيني إلى الجبال"]),
      ],
    },
    {
      id: "jn",
      name: "يوحنا",
      chapters: [
        chapter("jn", 1, ["في البدء كان الكلمة", "كان إنسان مرسل من الله اسمه يوحنا"]),
        chapter("jn", 2, ["وفي اليوم الثالث كان عرس"]),
        chapter("jn", 3, ["كان إنسان من الفريسيين اسمه نيقوديموس", "لأنه هكذا أحب الله العالم"]),
        chapter("jn", 4, ["فلما علم الرب", "قال يوحنا للتلاميذ"]),
      ],
    },
  ];
}

export function threeLiturgyEntries(): LiturgySearchEntry[] {
  return [
    {
      node: { name: "تسبحة نصف الليل", path: "lib:psalmody/midnight", isFolder: false, langs: ["ar", "cop"] },
      text: "تسبحة نصف الليل  الهوس الأول  الهوس الثاني\nذكصولوجية السلام",
    },
    {
      node: { name: "القداس الباسيلي", path: "lib:liturgy/basil", isFolder: false },
      text: "القداس الباسيلي  صلاة الصلح  القسمة",
    },
    {
      node: { name: "مرد السلام", path: "lib:responses/peace", isFolder: false },
      text: "مرد السلام",
    },
  ];
}

/** A one-page presentation in the library, by its path (the office road renders it). */
export const deck: MediaFile = {
  id: "file-deck",
  name: "عرض.pptx",
  type: "ppt",
  path: "/d/عرض.pptx",
  url: "http://h/t/file/d/deck.pptx",
  pages: [{ id: "pg-1", index: 0, label: "صفحة 1" }],
};
