// The built-in liturgy library as the content tool writes it: complete for every
// day the rules can name, self-consistent, and composable.
import { beforeAll, describe, expect, it, vi } from "vitest";
import { buildLiturgyFiles } from "../../tools/content/liturgy/index";
import { dateFromDayNumber, dayNumber, parseDateKey } from "./calendar";
import type { LiturgyLibrary, LiturgyTreeNode } from "./liturgy";
import { katamarsPath, resolveLiturgicalDay } from "./liturgicalDay";
import { bakerVariantKey, psalmodyVariantKey } from "./variantKeys";

const fetchEncrypted = vi.hoisted(() => vi.fn<(url: string) => Promise<unknown>>());
vi.mock("./encrypted", () => ({ fetchEncrypted }));

let files: Record<string, unknown>;
let tree: LiturgyLibrary;
const book = <T>(name: string) => files[`liturgy-lib/books/${name}.json`] as Record<string, T>;

beforeAll(async () => {
  files = await buildLiturgyFiles();
  tree = files["liturgy-lib/tree.json"] as LiturgyLibrary;
  fetchEncrypted.mockImplementation(async (url: string) => {
    const key = url.replace(/^\/data-enc\//, "").replace(/\.enc$/, "");
    if (!(key in files)) throw new Error(`Failed to fetch ${url}: 404`);
    return files[key];
  });
}, 240_000);

function allNodes(nodes: LiturgyTreeNode[]): LiturgyTreeNode[] {
  return nodes.flatMap((n) => [n, ...allNodes(n.c ?? [])]);
}

function allReferences(): string[] {
  const refs = allNodes(tree.tree).flatMap((n) => (n.p ?? []).map(([, r]) => r));
  refs.push(...Object.values(tree.variants).flatMap((v) => v.p.map(([, r]) => r)));
  refs.push(...tree.saints.flatMap((s) => [...s.doxo, ...s.bells]), ...Object.values(tree.litany));
  return refs;
}

describe("built-in liturgy files", () => {
  it("are the tree and the nine books", () => {
    expect(Object.keys(files).sort()).toEqual(
      [
        "tree",
        ...["kholagy", "psalmody", "kiahk", "agpya", "kism", "dallal", "katamars", "sanksar", "legacy"].map(
          (b) => `books/${b}`,
        ),
      ]
        .map((k) => `liturgy-lib/${k}.json`)
        .sort(),
    );
  });

  it("hold readings, variants and occasions for every day of 1900-2099", () => {
    const katamars = book<Array<[string, string, string[][]]>>("katamars");
    const missing = new Set<string>();
    for (let n = dayNumber({ y: 1900, m: 1, d: 1 }); n <= dayNumber({ y: 2099, m: 12, d: 31 }); n++) {
      const date = dateFromDayNumber(n);
      const day = resolveLiturgicalDay(date);
      const path = katamarsPath(day.katamars);
      if (path && !katamars[path]?.length) missing.add(`katamars ${path}`);
      for (const [map, key] of [
        ["baker", bakerVariantKey(date)],
        ["psalmody", psalmodyVariantKey(date)],
      ] as const) {
        const id = tree[map][key.toLowerCase()];
        if (!id || !tree.variants[id]) missing.add(`${map} ${key}`);
      }
      if (!tree.occasions[day.key]?.basely) missing.add(`occasion ${day.key}`);
    }
    expect([...missing]).toEqual([]);
    // Bible text in both languages.
    const reading = katamars["ayam/1/1"].find((r) => r[0] === "انجيل القداس")!;
    expect(reading[2].length).toBeGreaterThan(0);
    expect(reading[2].every((row) => /[\u0621-\u064a]/.test(row[0]) && /[a-z]/i.test(row[3]))).toBe(true);
    for (const kind of ["ayam/13/6", "a7ad/12/3", "lent/1", "lent/61", "fifty/50", "younan/4"])
      expect(katamars[kind]).toBeTruthy();
  });

  it("resolve every reference to a book entry", () => {
    const dangling = new Set<string>();
    const prefixes: Record<string, string> = {
      k: "kholagy",
      ps: "psalmody",
      q: "kiahk",
      ag: "agpya",
      km: "kism",
      dl: "dallal",
    };
    for (const ref of allReferences()) {
      if (ref.startsWith("@")) {
        if (!/^@(r:\d+|sx|doxo|bells|litany|agpya:\w+)$/.test(ref)) dangling.add(ref);
        const hour = /^@agpya:(\w+)$/.exec(ref);
        if (hour && !book("agpya")[`${hour[1]}/1`]) dangling.add(ref);
        continue;
      }
      const [prefix, key] = ref.split(":");
      if (!prefixes[prefix] || !book(prefixes[prefix])[key]) dangling.add(ref);
    }
    for (const node of allNodes(tree.tree)) {
      if (node.v && !tree.variants[node.v]) dangling.add(node.v);
      if (node.kat && !book("katamars")[node.kat]) dangling.add(node.kat);
      if (node.sx && !book("sanksar")[node.sx]) dangling.add(node.sx);
      if (node.legacy && !book("legacy")[node.legacy]) dangling.add(node.legacy);
    }
    expect([...dangling]).toEqual([]);
  });

  it("have saints of every day rule, with the lists and rules the layout requires", () => {
    for (const s of tree.saints) {
      expect(Array.isArray(s.doxo) && Array.isArray(s.bells) && Array.isArray(s.dates)).toBe(true);
      if (s.doxo.length) expect(s.dr).toBeTruthy();
      if (s.bells.length) expect(s.br).toBeTruthy();
    }
    const rules = new Set(tree.saints.flatMap((s) => [s.dr, s.br]));
    for (const rule of ["all", "all_50", "all_kiak", "baramoun_milad", "baramoun_ghatas"])
      expect(rules).toContain(rule);
    expect(tree.saints.some((s) => s.dates.length > 0)).toBe(true);
    expect(Object.keys(tree.litany).sort()).toEqual(["ahweya", "meyah", "zoro3"]);
  });

  it("write Coptic in Unicode Coptic letters", () => {
    const rows = Object.values(book<string[][]>("kholagy")).flat();
    const coptic = rows.map((r) => r[1]).filter(Boolean);
    expect(coptic.length).toBeGreaterThan(0);
    for (const text of coptic) expect(text).toMatch(/^[\u2c80-\u2cff\u03e2-\u03ef ]+$/);
  });

  it("compose on real days, including a document of more than 500 slides", async () => {
    const lib = await import("./liturgy");
    await lib.loadLiturgyTree();
    const sunday = parseDateKey("2024-12-29");
    const baker = await lib.composeLiturgyEntry({ path: "lib:/رفع بخور باكر" }, sunday);
    expect(baker.Title).toBe("رفع بخور باكر — رفع بخور باكر شهر كيهك — الأحد 20 كيهك 1741");
    const titles = new Set(baker.Slides.map((s) => s.PartTitle));
    for (const t of ["مزمور باكر", "انجيل باكر", "اوشية الزروع", "ذكصولوجية السيدة العذراء مريم"])
      expect(titles).toContain(t);
    expect(baker.Slides.find((s) => s.PartTitle === "ذكصولوجية السيدة العذراء مريم")!.Arabic).toContain("باكر");
    const agpya = await lib.composeLiturgyEntry({ path: "lib:/الأجبية/الأجبية كاملة" }, sunday);
    expect(agpya.TotalSlides).toBeGreaterThan(500);
    const holyMonday = await lib.composeLiturgyEntry({ path: "lib:/قراءات اليوم" }, parseDateKey("2025-04-14"));
    expect(holyMonday.Slides.map((s) => s.Arabic)).toEqual(["لا يوجد هذا القداس في هذا اليوم حسب ترتيب الكنيسة"]);
    expect(lib.datedEntrySubtitle({ path: "lib:/القداس الغريغوري" }, sunday)).toBe("لا يوجد لهذا اليوم");
  });
});
