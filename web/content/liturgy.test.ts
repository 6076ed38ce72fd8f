import { beforeEach, describe, expect, it, vi } from "vitest";
import { parseDateKey } from "./calendar";

const fetchEncrypted = vi.hoisted(() => vi.fn<(url: string) => Promise<unknown>>());
vi.mock("./encrypted", () => ({ fetchEncrypted }));

type Lib = typeof import("./liturgy");

// Sunday 29 December 2024 = 20 Kiahk 1741: katamars a7ad/4/3, day key kiak_sun_4,
// baker key kiak_4_sun, psalmody key sanwy_sun_1, synaxarium 4/20, litany zoro3.
const SUNDAY = parseDateKey("2024-12-29");
// Monday of Holy Week 2025 (no katamars readings; baker key soom_kber_mon).
const HOLY_MONDAY = parseDateKey("2025-04-14");

const TREE = {
  tree: [
    {
      n: "القداس",
      c: [
        {
          n: "القراءات",
          p: [
            ["البولس", "@r:921"],
            ["الكاثوليكون", "@r:925"],
            ["مفقود", "k:missing"],
            ["المزمور", "@r:937"],
            ["الانجيل", "@r:940"],
            ["غير معروف", "@r:1"],
          ],
        },
        { n: "باكر ثابت", v: "baker/fixed" },
        { n: "الذكصولوجيات", p: [["ذكصولوجيات", "@doxo"]] },
        { n: "الأرباع", p: [["أرباع الناقوس", "@bells"]] },
        {
          n: "الأواشي",
          p: [
            ["اوشية", "@litany"],
            ["بعدها", "k:after"],
          ],
        },
        { n: "السنكسار", p: [["السنكسار", "@sx"]] },
        {
          n: "باكر",
          p: [
            ["صلاة باكر", "@agpya:prime"],
            ["ختام", "zz:nothing"],
          ],
        },
      ],
    },
    { n: "رفع بخور باكر", dated: "baker" },
    { n: "التسبحة", dated: "psalmody" },
    { n: "قطمارس اليوم", dated: "katamars" },
    { n: "سنكسار اليوم", dated: "sanksar" },
    { n: "الغريغوري", dated: "gergory" },
    { n: "كل المناسبات", c: [{ n: "التسبحة السنوية", p: [["x", "ps:300"]] }] },
    {
      n: "القطمارس",
      c: [
        { n: "أحد ٣ كيهك", kat: "a7ad/4/3" },
        { n: "سنكسار ٢٠ كيهك", sx: "4/20" },
      ],
    },
    {
      n: "مختلط",
      c: [
        { n: "قراءة", kat: "a7ad/4/3" },
        { n: "نص", p: [["عنوان الجزء", "k:after"]] },
      ],
    },
    { n: "فارغ", c: [] },
    { n: "قديم", legacy: "old" },
  ],
  baker: { kiak_4_sun: "baker/kiahk" },
  psalmody: { sanwy_sun_1: "psalmody/sunday" },
  occasions: { kiak_sun_4: { basely: "basely/kiahk" } },
  variants: {
    "baker/kiahk": {
      n: "باكر كيهك",
      p: [
        ["مزمور باكر", "@r:937"],
        ["انجيل باكر", "@r:940"],
        ["الذكصولوجيات", "@doxo"],
      ],
    },
    "baker/fixed": { n: "باكر ثابت", k: "kiak_1_sun", p: [["الأرباع", "@bells"]] },
    "psalmody/sunday": {
      n: "تسبحة الأحد",
      p: [
        ["الهوس", "ps:hos"],
        ["الذكصولوجيات", "@doxo"],
      ],
    },
    "basely/kiahk": { n: "باسيلي كيهك", p: [] },
  },
  saints: [
    { id: "1", n: "العذراء", doxo: ["ps:300"], dr: "all", bells: [], dates: [] },
    { id: "2", n: "مارمرقس", doxo: ["ps:mark"], dr: "all_50", bells: ["ps:bell_mark"], br: "all_kiak", dates: [] },
    { id: "3", n: "أ", doxo: ["ps:shared"], dr: "all", bells: [], dates: [] },
    { id: "4", n: "ب", doxo: ["ps:shared"], dr: "none", bells: ["ps:bell_b"], br: "none", dates: [[20, 4]] },
    { id: "5", n: "ج", doxo: [], bells: ["ps:bell_empty"], br: "all", dates: [] },
  ],
  litany: { zoro3: "k:litany_zoro3", ahweya: "k:litany_ahweya", meyah: "k:litany_meyah" },
};

const BOOKS: Record<string, unknown> = {
  kholagy: { after: [["بعد"]], litany_zoro3: [["زروع", "", "", "seeds"]] },
  psalmody: {
    "300": [["العذراء ٣٠٠"]],
    "420": [["العذراء ٤٢٠"]],
    mark: [["مرقس"]],
    shared: [["مشترك ١"], ["مشترك ٢"]],
    bell_mark: [["ناقوس مرقس ١", "ⲁ"], ["ناقوس مرقس ٢"]],
    bell_b: [["ناقوس ب"]],
    hos: [["هوس"]],
  },
  agpya: { "prime/1": [["مزمور ١"], ["آية"]], "prime/2": [["مزمور ٢"]], "prime/4": [["بعد الفجوة"]] },
  katamars: {
    "a7ad/4/3": [
      ["البولس", "مقدمة البولس", ["بولس ١", ["بولس ٢", "", "", "Paul 2"]]],
      ["مزمور  باكر", ["مزمور باكر ١"]],
      ["مزمـور باكر", "", ["مزمور باكر ٢"]],
      ["انجيل باكر", ["انجيل باكر"]],
      ["مزمور القداس", ["مزمور القداس"]],
      ["إنجيل القداس", ["انجيل القداس"]],
    ],
  },
  sanksar: {
    "4/20": {
      t: "في مثل هذا اليوم",
      i: [
        ["1 - نياحة القديس", []],
        ["2 – تذكار آخر", ["نص التذكار"]],
      ],
    },
  },
  legacy: {
    old: [
      ["أ", ["١"]],
      ["أ", ["٢"]],
      ["ب", ["٣"]],
      ["أ", ["٤"]],
    ],
  },
  kiahk: {},
  kism: {},
  dallal: {},
};

let lib: Lib;
let failing: Set<string>;

function serve(url: string): Promise<unknown> {
  if (url === "/data-enc/liturgy-lib/tree.json.enc") return Promise.resolve(structuredClone(TREE));
  const m = /^\/data-enc\/liturgy-lib\/books\/(\w+)\.json\.enc$/.exec(url);
  if (!m) return Promise.reject(new Error(`Failed to fetch ${url}: 404`));
  if (failing.has(m[1])) return Promise.reject(new Error(`Failed to fetch ${url}: 500`));
  return Promise.resolve(structuredClone(BOOKS[m[1]]));
}

const entry = (path: string) => ({ path: `lib:/${path}`, name: path.split("/").pop()! });
const summary = (doc: Awaited<ReturnType<Lib["composeLiturgyEntry"]>>) =>
  doc.Slides.map((s) => [s.PartNumber, s.PartTitle, s.Arabic]);

beforeEach(async () => {
  vi.resetModules();
  failing = new Set();
  fetchEncrypted.mockReset();
  fetchEncrypted.mockImplementation(serve);
  lib = await import("./liturgy");
});

describe("before the tree is loaded", () => {
  it("refuses to compose and answers nothing about days", async () => {
    await expect(lib.composeLiturgyEntry(entry("قديم"), SUNDAY)).rejects.toThrow("liturgy library not loaded");
    expect(lib.libraryVariantFor("baker", SUNDAY)).toBeNull();
    expect(lib.datedEntrySubtitle(entry("رفع بخور باكر"), SUNDAY)).toBeNull();
    expect(lib.entryAppliesToDay(entry("القطمارس/أحد ٣ كيهك"), SUNDAY)).toBe(false);
  });

  it("passes on the loader's error", async () => {
    fetchEncrypted.mockRejectedValueOnce(new Error("Failed to fetch /data-enc/liturgy-lib/tree.json.enc: 404"));
    await expect(lib.loadLiturgyTree()).rejects.toThrow("404");
  });
});

describe("with the fixture library", () => {
  beforeEach(async () => {
    await lib.loadLiturgyTree();
  });

  it("indexes under lib:/ with folders, empty folders and Arabic-only readings", async () => {
    const index = await lib.loadLiturgyTree();
    expect(index[0].path).toBe("lib:/القداس");
    expect(index[0].children![0]).toEqual({ name: "القراءات", path: "lib:/القداس/القراءات", isFolder: false });
    expect(index.find((n) => n.name === "فارغ")).toEqual({
      name: "فارغ",
      path: "lib:/فارغ",
      isFolder: true,
      children: [],
    });
    expect(index.find((n) => n.name === "القطمارس")!.children![1].langs).toEqual(["AR"]);
    expect(lib.isLibraryEntry({ path: "lib:/x" })).toBe(true);
    expect(lib.isLibraryEntry({ path: "s123" })).toBe(false);
    await expect(lib.composeLiturgyEntry({ path: "lib:/لا يوجد" }, SUNDAY)).rejects.toThrow(
      "unknown liturgy item lib:/لا يوجد",
    );
  });

  it("numbers parts, keeping empty reference parts and leaving out reading sections without rows", async () => {
    const doc = await lib.composeLiturgyEntry(entry("القداس/القراءات"), SUNDAY);
    expect(doc.Title).toBe("القراءات");
    expect(summary(doc)).toEqual([
      [1, "البولس", "مقدمة البولس"],
      [1, "البولس", "بولس ١"],
      [1, "البولس", "بولس ٢"],
      // @r:925 finds no reading and takes no number; "k:missing" has no slides but keeps number 2
      [3, "المزمور", "مزمور القداس"],
      [4, "الانجيل", "انجيل القداس"],
    ]);
    expect(doc.Slides[2].English).toBe("Paul 2");
    expect(doc.Slides[0].Coptic).toBe("");
    expect(doc.TotalSlides).toBe(5);
  });

  it("takes the baker psalm for @r:937 in the baker context, whatever the spacing or tatweel of its title", async () => {
    const doc = await lib.composeLiturgyEntry(entry("رفع بخور باكر"), SUNDAY);
    expect(doc.Title).toBe("رفع بخور باكر — باكر كيهك — الأحد 20 كيهك 1741");
    expect(summary(doc).slice(0, 3)).toEqual([
      [1, "مزمور باكر", "مزمور باكر ١"],
      [1, "مزمور باكر", "مزمور باكر ٢"],
      [2, "انجيل باكر", "انجيل باكر"],
    ]);
  });

  it("groups saints sharing a doxology, later name first, and swaps the Virgin's doxology for baker", async () => {
    const psalmody = await lib.composeLiturgyEntry(entry("التسبحة"), SUNDAY);
    expect(psalmody.Title).toBe("التسبحة — تسبحة الأحد — الأحد 20 كيهك 1741");
    const titles = [...new Set(psalmody.Slides.map((s) => s.PartTitle))];
    // column key sanwy_sun_1: Mark's all_50 rule does not cover it; B counts by its feast on 20 Kiahk
    expect(titles).toEqual(["الهوس", "ذكصولوجية العذراء", "ذكصولوجية ب وأ"]);
    expect(psalmody.Slides.filter((s) => s.PartTitle === "ذكصولوجية ب وأ").map((s) => s.Arabic)).toEqual([
      "مشترك ١",
      "مشترك ٢",
    ]);
    expect(psalmody.Slides.find((s) => s.PartTitle === "ذكصولوجية العذراء")!.Arabic).toBe("العذراء ٣٠٠");

    const baker = await lib.composeLiturgyEntry(entry("رفع بخور باكر"), SUNDAY);
    expect(baker.Slides.find((s) => s.PartTitle === "ذكصولوجية العذراء")!.Arabic).toBe("العذراء ٤٢٠");
  });

  it("builds one bells part with each group's title over its first verse", async () => {
    const doc = await lib.composeLiturgyEntry(entry("القداس/الأرباع"), SUNDAY);
    // ج matches every day but its reference has no rows: it adds nothing.
    expect(summary(doc)).toEqual([
      [1, "أرباع الناقوس", "مارمرقس (أرباع الناقوس)\nناقوس مرقس ١"],
      [1, "أرباع الناقوس", "ناقوس مرقس ٢"],
      [1, "أرباع الناقوس", "ب (أرباع الناقوس)\nناقوس ب"],
    ]);
    expect(doc.Slides[0].Coptic).toBe("ⲁ");
  });

  it("gives a baker variant its own column key", async () => {
    // baker/fixed has k kiak_1_sun: all_kiak bells apply on any date, B only on its feast.
    const doc = await lib.composeLiturgyEntry(entry("القداس/باكر ثابت"), HOLY_MONDAY);
    expect(doc.Slides.map((s) => s.Arabic)).toEqual(["مارمرقس (أرباع الناقوس)\nناقوس مرقس ١", "ناقوس مرقس ٢"]);
  });

  it("titles the season's litany and tolerates a library without that season", async () => {
    const doc = await lib.composeLiturgyEntry(entry("القداس/الأواشي"), SUNDAY);
    expect(summary(doc)).toEqual([
      [1, "اوشية الزروع", "زروع"],
      [2, "بعدها", "بعد"],
    ]);
    delete (lib.currentLiturgyLibrary()!.litany as Partial<Record<string, string>>).zoro3;
    const without = await lib.composeLiturgyEntry(entry("القداس/الأواشي"), SUNDAY);
    expect(summary(without)).toEqual([[2, "بعدها", "بعد"]]);
  });

  it("splits the day's synaxarium into parts with the introduction first", async () => {
    const doc = await lib.composeLiturgyEntry(entry("القداس/السنكسار"), SUNDAY);
    expect(summary(doc)).toEqual([
      [1, "نياحة القديس", "في مثل هذا اليوم"],
      [1, "نياحة القديس", "1 - نياحة القديس"],
      [2, "تذكار آخر", "نص التذكار"],
    ]);
    const dated = await lib.composeLiturgyEntry(entry("سنكسار اليوم"), SUNDAY);
    expect(dated.Title).toBe("سنكسار اليوم — الأحد 20 كيهك 1741");
    expect(dated.TotalSlides).toBe(3);
    const other = await lib.composeLiturgyEntry(entry("سنكسار اليوم"), HOLY_MONDAY);
    expect(other.TotalSlides).toBe(0);
  });

  it("reads the agpya hour's numbered keys until the first gap, and unknown books give empty parts", async () => {
    const doc = await lib.composeLiturgyEntry(entry("القداس/باكر"), SUNDAY);
    expect(summary(doc)).toEqual([
      [1, "صلاة باكر", "مزمور ١"],
      [1, "صلاة باكر", "آية"],
      [2, "صلاة باكر", "مزمور ٢"],
    ]);
  });

  it("numbers legacy slides by changes of the part title", async () => {
    const doc = await lib.composeLiturgyEntry(entry("قديم"), SUNDAY);
    expect(summary(doc)).toEqual([
      [1, "أ", "١"],
      [1, "أ", "٢"],
      [2, "ب", "٣"],
      [3, "أ", "٤"],
    ]);
  });

  it("composes kat entries and the day's katamars, and shows the no-service row on a day without readings", async () => {
    const kat = await lib.composeLiturgyEntry(entry("القطمارس/أحد ٣ كيهك"), HOLY_MONDAY);
    expect(kat.Title).toBe("أحد ٣ كيهك");
    expect(kat.Slides[0]).toMatchObject({ PartNumber: 1, PartTitle: "البولس", Arabic: "مقدمة البولس" });
    const dated = await lib.composeLiturgyEntry(entry("قطمارس اليوم"), SUNDAY);
    expect(dated.Title).toBe("قطمارس اليوم — الأحد 20 كيهك 1741");
    expect(dated.TotalSlides).toBe(kat.TotalSlides);
    const holy = await lib.composeLiturgyEntry(entry("قطمارس اليوم"), HOLY_MONDAY);
    expect(holy.Title).toBe("قطمارس اليوم — الاثنين 6 برمودة 1741");
    expect(summary(holy)).toEqual([[1, "قطمارس اليوم", "لا يوجد هذا القداس في هذا اليوم حسب ترتيب الكنيسة"]]);
  });

  it("gives a dated entry without a variant for the day the no-service row and subtitle", async () => {
    const doc = await lib.composeLiturgyEntry(entry("رفع بخور باكر"), HOLY_MONDAY);
    expect(doc.Title).toBe("رفع بخور باكر — الاثنين 6 برمودة 1741");
    expect(summary(doc)).toEqual([[1, "رفع بخور باكر", "لا يوجد هذا القداس في هذا اليوم حسب ترتيب الكنيسة"]]);
    expect(lib.datedEntrySubtitle(entry("رفع بخور باكر"), HOLY_MONDAY)).toBe("لا يوجد لهذا اليوم");
    expect(lib.datedEntrySubtitle(entry("رفع بخور باكر"), SUNDAY)).toBe("باكر كيهك");
    expect(lib.datedEntrySubtitle(entry("قطمارس اليوم"), SUNDAY)).toBe("قطمارس الآحاد الأسبوع الثالث");
    expect(lib.datedEntrySubtitle(entry("الغريغوري"), SUNDAY)).toBe("لا يوجد لهذا اليوم");
    expect(lib.datedEntrySubtitle(entry("القداس/القراءات"), SUNDAY)).toBeNull();
    expect(lib.libraryVariantFor("basely", SUNDAY)).toBe("basely/kiahk");
    expect(lib.libraryVariantFor("other", SUNDAY)).toBeNull();
  });

  it("keeps slide ids growing across compositions", async () => {
    const a = await lib.composeLiturgyEntry(entry("قديم"), SUNDAY);
    const b = await lib.composeLiturgyEntry(entry("قديم"), SUNDAY);
    const ids = [...a.Slides, ...b.Slides].map((s) => s.SlideID);
    expect(new Set(ids).size).toBe(ids.length);
    expect(Math.min(...b.Slides.map((s) => s.SlideID))).toBeGreaterThan(Math.max(...a.Slides.map((s) => s.SlideID)));
  });

  it("tells which entries apply to the day", () => {
    expect(lib.entryAppliesToDay(entry("القطمارس/أحد ٣ كيهك"), SUNDAY)).toBe(true);
    expect(lib.entryAppliesToDay(entry("القطمارس/أحد ٣ كيهك"), HOLY_MONDAY)).toBe(false);
    expect(lib.entryAppliesToDay(entry("القطمارس/سنكسار ٢٠ كيهك"), SUNDAY)).toBe(true);
    expect(lib.entryAppliesToDay(entry("القداس/باكر ثابت"), SUNDAY)).toBe(false);
    expect(lib.entryAppliesToDay(entry("القداس/القراءات"), SUNDAY)).toBe(false);
    expect(lib.entryAppliesToDay({ path: "lib:/nowhere" }, SUNDAY)).toBe(false);
  });

  it("drops day-bound entries and collects search texts", async () => {
    const index = await lib.loadLiturgyTree();
    const kept = lib.withoutDayBoundEntries(index).map((n) => [n.name, n.children?.map((c) => c.name)]);
    expect(kept).toEqual([
      ["القداس", ["القراءات", "باكر ثابت", "الذكصولوجيات", "الأرباع", "الأواشي", "السنكسار", "باكر"]],
      ["رفع بخور باكر", undefined],
      ["التسبحة", undefined],
      ["قطمارس اليوم", undefined],
      ["سنكسار اليوم", undefined],
      ["الغريغوري", undefined],
      ["مختلط", ["نص"]],
      ["فارغ", []],
      ["قديم", undefined],
    ]);
    const search = lib.buildLibrarySearchEntries(index);
    expect(search.find((s) => s.node.name === "القراءات")!.text).toBe(
      "القراءات  البولس  الكاثوليكون  مفقود  المزمور  الانجيل  غير معروف",
    );
    expect(search.find((s) => s.node.name === "باكر ثابت")!.text).toBe("باكر ثابت  الأرباع");
    expect(search.some((s) => s.node.isFolder)).toBe(false);
    expect(search.map((s) => s.node.name)).toContain("أحد ٣ كيهك");
  });
});

describe("book loading", () => {
  beforeEach(async () => {
    await lib.loadLiturgyTree();
  });

  const bookFetches = (name: string) =>
    fetchEncrypted.mock.calls.filter(([url]) => url.endsWith(`/books/${name}.json.enc`)).length;

  it("shares one fetch between concurrent compositions and keeps the book after a tree reload", async () => {
    await Promise.all([
      lib.composeLiturgyEntry(entry("التسبحة"), SUNDAY),
      lib.composeLiturgyEntry(entry("القداس/الأرباع"), SUNDAY),
      lib.composeLiturgyEntry(entry("القداس/الذكصولوجيات"), SUNDAY),
    ]);
    expect(bookFetches("psalmody")).toBe(1);
    await lib.loadLiturgyTree();
    await lib.composeLiturgyEntry(entry("التسبحة"), SUNDAY);
    expect(bookFetches("psalmody")).toBe(1);
  });

  it("tries a failed book again on the next composition, other books staying cached", async () => {
    await lib.composeLiturgyEntry(entry("القداس/الأواشي"), SUNDAY); // kholagy
    failing.add("legacy");
    await expect(lib.composeLiturgyEntry(entry("قديم"), SUNDAY)).rejects.toThrow("500");
    failing.clear();
    const doc = await lib.composeLiturgyEntry(entry("قديم"), SUNDAY);
    expect(doc.TotalSlides).toBe(4);
    expect(bookFetches("legacy")).toBe(2);
    await lib.composeLiturgyEntry(entry("القداس/الأواشي"), SUNDAY);
    expect(bookFetches("kholagy")).toBe(1);
  });
});
