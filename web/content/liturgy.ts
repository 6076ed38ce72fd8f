// The liturgy library: the tree file (what the operator can open, which
// variants belong to which day, which saints are remembered when) and nine
// books of texts, loaded lazily. An entry is composed for a chosen day into a
// document of numbered parts and slides.

import { type CalendarDate, copticDateLabel, copticFromGregorian } from "./calendar";
import { fetchEncrypted } from "./encrypted";
import { katamarsPath, type LitanySeason, litanySeason, resolveLiturgicalDay, synaxariumKey } from "./liturgicalDay";
import type { LiturgySlide } from "./model";
import { bakerVariantKey, psalmodyVariantKey } from "./variantKeys";

export type { LiturgySlide } from "./model";

// ---- Records ---------------------------------------------------------------

/** [title, reference] */
export type LiturgyPartRef = [string, string];

export interface LiturgyTreeNode {
  n: string;
  c?: LiturgyTreeNode[];
  kat?: string;
  sx?: string;
  p?: LiturgyPartRef[];
  v?: string;
  dated?: DatedKind;
  legacy?: string;
}

export type DatedKind = "katamars" | "sanksar" | "baker" | "psalmody" | "hamal" | "basely" | "gergory";
export type OccasionKind = "hamal" | "basely" | "gergory";

export interface LiturgyVariant {
  n: string;
  p: LiturgyPartRef[];
  k?: string;
}

export interface LiturgySaint {
  id: string;
  n: string;
  doxo: string[];
  dr?: string;
  bells: string[];
  br?: string;
  /** [Coptic day, Coptic month] */
  dates: Array<[number, number]>;
}

export interface LiturgyLibrary {
  tree: LiturgyTreeNode[];
  baker: Record<string, string>;
  psalmody: Record<string, string>;
  occasions: Record<string, Partial<Record<OccasionKind, string>>>;
  variants: Record<string, LiturgyVariant>;
  saints: LiturgySaint[];
  litany: Record<LitanySeason, string>;
}

/** [Arabic, Coptic, Coptic in Arabic letters, English]; missing columns count as empty. */
export type LiturgyRow = string[];

/** A text of a reading: Arabic only, or a whole row. */
export type ReadingText = string | LiturgyRow;
/** [title, introduction line, texts] or [title, texts] */
export type KatamarsReading = [string, string | null | undefined, ReadingText[]] | [string, ReadingText[]];

export interface SynaxariumEntry {
  t?: string;
  i: Array<[string, ReadingText[]]>;
}

export const LIBRARY_BOOKS = [
  "kholagy",
  "psalmody",
  "kiahk",
  "agpya",
  "kism",
  "dallal",
  "katamars",
  "sanksar",
  "legacy",
] as const;
export type LibraryBookName = (typeof LIBRARY_BOOKS)[number];

export const LIBRARY_BOOK_PREFIXES: Readonly<Record<string, LibraryBookName>> = {
  k: "kholagy",
  ps: "psalmody",
  q: "kiahk",
  ag: "agpya",
  km: "kism",
  dl: "dallal",
};

export const LIBRARY_PATH_PREFIX = "lib:";
export const LIBRARY_TREE_URL = "/data-enc/liturgy-lib/tree.json.enc";
export const libraryBookUrl = (name: string) => `/data-enc/liturgy-lib/books/${name}.json.enc`;

export interface LiturgyIndexNode {
  name: string;
  path: string;
  isFolder: boolean;
  children?: LiturgyIndexNode[];
  langs?: string[];
}

export interface LiturgyDocument {
  Title: string;
  TotalSlides: number;
  Slides: LiturgySlide[];
}

export interface LiturgySearchEntry {
  node: LiturgyIndexNode;
  text: string;
}

export type ComposeContextKind = "liturgy" | "baker";

export interface ComposeContext {
  date: CalendarDate;
  context: ComposeContextKind;
  columnKey: string;
  dayKey: string;
}

/** [part title, rows] */
export type ComposedPart = [string, LiturgyRow[]];

const LITURGY_SECTIONS: Record<string, string[]> = {
  "921": ["البولس", "ختام البولس"],
  "925": ["الكاثوليكون", "ختام الكاثوليكون"],
  "931": ["الابركسيس", "ختام الابركسيس"],
  "937": ["مزمور القداس"],
  "940": ["انجيل القداس", "ختام انجيل القداس"],
  "222222": ["نبوات"],
};

export const READING_SECTION_TITLES: Readonly<Record<ComposeContextKind, Readonly<Record<string, string[]>>>> = {
  liturgy: LITURGY_SECTIONS,
  baker: {
    "921": LITURGY_SECTIONS["921"],
    "925": LITURGY_SECTIONS["925"],
    "931": LITURGY_SECTIONS["931"],
    "937": ["مزمور باكر"],
    "940": ["انجيل باكر", "ختام انجيل باكر"],
    "222222": ["نبوات"],
  },
};

export const LITANY_TITLES: Readonly<Record<LitanySeason, string>> = {
  zoro3: "اوشية الزروع",
  ahweya: "اوشية الاهوية والثمار",
  meyah: "اوشية المياه",
};

export const FIFTY_DAYS_KEY_PREFIXES = [
  "kyama_sun",
  "sham_nessim",
  "sun_toma",
  "kyama_sun_2",
  "sats_50",
  "soud",
  "kyama_mon",
];

export const NO_SERVICE_TODAY = "لا يوجد هذا القداس في هذا اليوم حسب ترتيب الكنيسة";
export const NO_VARIANT_SUBTITLE = "لا يوجد لهذا اليوم";
const BELLS_SUFFIX = " (أرباع الناقوس)";
const DOXOLOGY_PREFIX = "ذكصولوجية ";
const TITLE_SEP = " — ";

// ---- The page's library ----------------------------------------------------

/** The liturgy library a page has loaded, its entries by path, and the numbering of its slides. */
class LiturgyShelf {
  private installed: LiturgyLibrary | null = null;
  private readonly nodeByPath = new Map<string, LiturgyTreeNode>();
  private slides = 0;

  get library(): LiturgyLibrary | null {
    return this.installed;
  }
  /** Takes a new library: the entries of the one before are forgotten. */
  install(library: LiturgyLibrary): void {
    this.installed = library;
    this.nodeByPath.clear();
  }
  addNode(path: string, node: LiturgyTreeNode): void {
    this.nodeByPath.set(path, node);
  }
  nodeAt(path: string): LiturgyTreeNode | undefined {
    return this.nodeByPath.get(path);
  }
  /** A number no other slide of the page has. */
  nextSlideId(): number {
    return ++this.slides;
  }
}

/** The page's shelf, made once with the page. */
const shelf = new LiturgyShelf();
// The books' texts, a cache keyed by the book's name.
const libraryBookCache = new Map<string, Promise<unknown>>();

/** The loaded library, or null before `loadLiturgyTree` has succeeded. */
export function currentLiturgyLibrary(): LiturgyLibrary | null {
  return shelf.library;
}

// ---- Loading and indexing --------------------------------------------------

function indexLibraryNodes(nodes: LiturgyTreeNode[], parent: string): LiturgyIndexNode[] {
  return nodes.map((node) => {
    const path = `${parent}/${node.n}`;
    shelf.addNode(path, node);
    if (node.c) return { name: node.n, path, isFolder: true, children: indexLibraryNodes(node.c, path) };
    const entry: LiturgyIndexNode = { name: node.n, path, isFolder: false };
    if (node.kat !== undefined || node.sx !== undefined) entry.langs = ["AR"];
    return entry;
  });
}

/** Indexes a library already in memory (the loader's second half). */
export function installLiturgyLibrary(library: LiturgyLibrary): LiturgyIndexNode[] {
  shelf.install(library);
  return indexLibraryNodes(library.tree ?? [], LIBRARY_PATH_PREFIX);
}

export async function loadLiturgyTree(): Promise<LiturgyIndexNode[]> {
  const library = await fetchEncrypted<LiturgyLibrary>(LIBRARY_TREE_URL);
  return installLiturgyLibrary(library);
}

export function isLibraryEntry(node: { path: string }): boolean {
  return node.path.startsWith(LIBRARY_PATH_PREFIX);
}

export function loadLibraryBook<T = unknown>(name: string): Promise<T> {
  let load = libraryBookCache.get(name);
  if (!load) {
    load = fetchEncrypted(libraryBookUrl(name));
    libraryBookCache.set(name, load);
    // A failed load is forgotten so that the next request tries again.
    load.catch(() => {
      if (libraryBookCache.get(name) === load) libraryBookCache.delete(name);
    });
  }
  return load as Promise<T>;
}

function asRow(text: ReadingText): LiturgyRow {
  return Array.isArray(text) ? text : [text];
}

export async function libraryRows(reference: string): Promise<LiturgyRow[]> {
  const colon = reference.indexOf(":");
  if (colon < 0) return [];
  const book = LIBRARY_BOOK_PREFIXES[reference.slice(0, colon)];
  if (!book) return [];
  const data = await loadLibraryBook<Record<string, LiturgyRow[]>>(book);
  const rows = data?.[reference.slice(colon + 1)];
  return Array.isArray(rows) ? rows : [];
}

// ---- Slides and documents --------------------------------------------------

export function makeLiturgySlide(row: LiturgyRow, partNumber: number, partTitle: string): LiturgySlide {
  return {
    SlideID: shelf.nextSlideId(),
    Arabic: row[0] ?? "",
    Coptic: row[1] ?? "",
    CopticArabic: row[2] ?? "",
    English: row[3] ?? "",
    PartNumber: partNumber,
    PartTitle: partTitle,
  };
}

export function makeLiturgyDocument(title: string, parts: ComposedPart[]): LiturgyDocument {
  const slides: LiturgySlide[] = [];
  parts.forEach(([partTitle, rows], i) => {
    for (const row of rows) slides.push(makeLiturgySlide(row, i + 1, partTitle));
  });
  return { Title: title, TotalSlides: slides.length, Slides: slides };
}

// ---- Readings, synaxarium, saints ------------------------------------------

function readingParts(reading: KatamarsReading): { title: string; intro: string | null; texts: ReadingText[] } {
  if (reading.length === 2) return { title: reading[0], intro: null, texts: reading[1] ?? [] };
  return { title: reading[0], intro: reading[1] || null, texts: reading[2] ?? [] };
}

function readingRows(reading: KatamarsReading): LiturgyRow[] {
  const { intro, texts } = readingParts(reading);
  return [...(intro ? [[intro]] : []), ...texts.map(asRow)];
}

async function katamarsReadings(path: string | null): Promise<KatamarsReading[]> {
  if (!path) return [];
  const book = await loadLibraryBook<Record<string, KatamarsReading[]>>("katamars");
  const readings = book?.[path];
  return Array.isArray(readings) ? readings : [];
}

function readingsAsParts(readings: KatamarsReading[]): ComposedPart[] {
  return readings.map((r) => [readingParts(r).title, readingRows(r)]);
}

export function normalizeReadingTitle(title: string): string {
  return title
    .replace(/[إأآا]/g, "ا")
    .replace(/[ىي]/g, "ي")
    .replace(/[ـ\s]/g, "")
    .replace(/ه$/, "ة");
}

export function pickReadings(readings: KatamarsReading[], sectionTitles: string[]): LiturgyRow[] {
  const rows: LiturgyRow[] = [];
  const normalized = readings.map((r) => normalizeReadingTitle(readingParts(r).title));
  for (const sectionTitle of sectionTitles) {
    const want = normalizeReadingTitle(sectionTitle);
    const prophecies = sectionTitle === "نبوات";
    readings.forEach((reading, i) => {
      if (normalized[i] === want || (prophecies && normalized[i].includes("نبو"))) rows.push(...readingRows(reading));
    });
  }
  return rows;
}

export function synaxariumParts(entry: SynaxariumEntry | undefined | null): ComposedPart[] {
  if (!entry || !Array.isArray(entry.i)) return [];
  return entry.i.map(([title, texts], index) => {
    const rows: LiturgyRow[] = [];
    if (index === 0 && entry.t) rows.push([entry.t]);
    if (texts && texts.length > 0) rows.push(...texts.map(asRow));
    else rows.push([title]);
    return [title.replace(/^\s*\d+\s*[-–]\s*/, ""), rows];
  });
}

async function synaxariumEntry(key: string): Promise<SynaxariumEntry | undefined> {
  const book = await loadLibraryBook<Record<string, SynaxariumEntry>>("sanksar");
  return book?.[key];
}

export function saintRuleMatches(rule: string | undefined, columnKey: string, forDoxology: boolean): boolean {
  if (!rule) return false;
  if (rule.startsWith("all") && !rule.startsWith("all_")) return true;
  const key = columnKey.toLowerCase();
  if (rule.startsWith("all_50")) {
    return FIFTY_DAYS_KEY_PREFIXES.some((p) => key.startsWith(p)) || (forDoxology && key.startsWith("kyama_"));
  }
  if (forDoxology) return false;
  if (rule.startsWith("all_kiak")) return key.startsWith("kiak_");
  if (rule.startsWith("baramoun_milad")) return key.startsWith("barmoon_melad");
  if (rule.startsWith("baramoun_ghatas")) return key.startsWith("barmoon_gotas");
  return false;
}

export function saintFeastToday(saint: LiturgySaint, date: CalendarDate): boolean {
  const c = copticFromGregorian(date);
  return (saint.dates ?? []).some(([d, m]) => d === c.d && m === c.m);
}

interface SaintGroup {
  names: string;
  refs: string[];
}

function groupSaints(entries: Array<{ name: string; refs: string[] }>): SaintGroup[] {
  const groups: SaintGroup[] = [];
  for (const { name, refs } of entries) {
    const group = groups.find((g) => refs.some((r) => g.refs.includes(r)));
    if (group) {
      group.names = `${name} و${group.names}`;
      for (const r of refs) if (!group.refs.includes(r)) group.refs.push(r);
    } else {
      groups.push({ names: name, refs: [...refs] });
    }
  }
  return groups;
}

export function doxologyGroups(date: CalendarDate, columnKey: string, forBaker: boolean): Array<[string, string[]]> {
  const saints = shelf.library?.saints ?? [];
  const entries = saints
    .filter((s) => s.doxo?.length && (saintRuleMatches(s.dr, columnKey, true) || saintFeastToday(s, date)))
    .map((s) => ({
      name: s.n,
      refs: forBaker && s.id === "1" && s.doxo.length === 1 && s.doxo[0] === "ps:300" ? ["ps:420"] : s.doxo,
    }));
  return groupSaints(entries).map((g) => [DOXOLOGY_PREFIX + g.names, g.refs]);
}

export function bellGroups(date: CalendarDate, columnKey: string): Array<[string, string[]]> {
  const saints = shelf.library?.saints ?? [];
  const entries = saints
    .filter((s) => s.bells?.length && (saintRuleMatches(s.br, columnKey, false) || saintFeastToday(s, date)))
    .map((s) => ({ name: s.n, refs: s.bells }));
  return groupSaints(entries).map((g) => [g.names + BELLS_SUFFIX, g.refs]);
}

async function rowsOf(refs: string[]): Promise<LiturgyRow[]> {
  const all = await Promise.all(refs.map((r) => libraryRows(r)));
  return all.flat();
}

// ---- Composition -----------------------------------------------------------

export async function composeParts(parts: LiturgyPartRef[], ctx: ComposeContext): Promise<ComposedPart[]> {
  const out: ComposedPart[] = [];
  for (const [title, reference] of parts ?? []) {
    if (reference.startsWith("@r:")) {
      const sections = READING_SECTION_TITLES[ctx.context][reference.slice(3)];
      if (!sections) continue;
      const readings = await katamarsReadings(katamarsPath(resolveLiturgicalDay(ctx.date).katamars));
      const rows = pickReadings(readings, sections);
      if (rows.length > 0) out.push([title, rows]);
    } else if (reference === "@sx") {
      out.push(...synaxariumParts(await synaxariumEntry(synaxariumKey(ctx.date))));
    } else if (reference === "@doxo") {
      for (const [groupTitle, refs] of doxologyGroups(ctx.date, ctx.columnKey, ctx.context === "baker")) {
        out.push([groupTitle, await rowsOf(refs)]);
      }
    } else if (reference === "@bells") {
      const rows: LiturgyRow[] = [];
      for (const [groupTitle, refs] of bellGroups(ctx.date, ctx.columnKey)) {
        const groupRows = await rowsOf(refs);
        if (groupRows.length === 0) continue;
        const [first, ...rest] = groupRows;
        const head = [...first];
        head[0] = `${groupTitle}\n${first[0] ?? ""}`;
        rows.push(head, ...rest);
      }
      if (rows.length > 0) out.push([title, rows]);
    } else if (reference === "@litany") {
      const season = litanySeason(ctx.date);
      // A library without this season's reference gives no rows rather than failing.
      const ref = shelf.library?.litany?.[season];
      out.push([LITANY_TITLES[season], typeof ref === "string" ? await libraryRows(ref) : []]);
    } else if (reference.startsWith("@agpya:")) {
      const hour = reference.slice("@agpya:".length);
      const agpya = await loadLibraryBook<Record<string, LiturgyRow[]>>("agpya");
      for (let n = 1; Array.isArray(agpya?.[`${hour}/${n}`]); n++) out.push([title, agpya[`${hour}/${n}`]]);
    } else {
      out.push([title, await libraryRows(reference)]);
    }
  }
  return out;
}

export function libraryVariantFor(kind: string, date: CalendarDate): string | null {
  if (!shelf.library) return null;
  if (kind === "baker") return shelf.library.baker?.[bakerVariantKey(date).toLowerCase()] ?? null;
  if (kind === "psalmody") return shelf.library.psalmody?.[psalmodyVariantKey(date).toLowerCase()] ?? null;
  if (kind === "hamal" || kind === "basely" || kind === "gergory") {
    return shelf.library.occasions?.[resolveLiturgicalDay(date).key]?.[kind] ?? null;
  }
  return null;
}

function variantOf(id: string | null): LiturgyVariant | null {
  if (!id) return null;
  return shelf.library?.variants?.[id] ?? null;
}

export async function composeLiturgyEntry(
  node: { path: string; name?: string },
  date: CalendarDate,
): Promise<LiturgyDocument> {
  if (!shelf.library) throw new Error("liturgy library not loaded");
  const tree = shelf.nodeAt(node.path);
  if (!tree) throw new Error(`unknown liturgy item ${node.path}`);
  // The tree's own name: a caller may pass a node named after an earlier title.
  const name = tree.n;
  const day = resolveLiturgicalDay(date);
  const base: ComposeContext = { date, context: "liturgy", columnKey: day.key, dayKey: day.key };

  if (tree.legacy !== undefined) {
    const book = await loadLibraryBook<Record<string, Array<[string, LiturgyRow]>>>("legacy");
    const items = book?.[tree.legacy] ?? [];
    const slides: LiturgySlide[] = [];
    let part = 0;
    let lastTitle: string | undefined;
    for (const [partTitle, row] of items) {
      if (part === 0 || partTitle !== lastTitle) part++;
      lastTitle = partTitle;
      slides.push(makeLiturgySlide(row ?? [], part, partTitle));
    }
    return { Title: name, TotalSlides: slides.length, Slides: slides };
  }
  if (tree.kat !== undefined) return makeLiturgyDocument(name, readingsAsParts(await katamarsReadings(tree.kat)));
  if (tree.sx !== undefined) return makeLiturgyDocument(name, synaxariumParts(await synaxariumEntry(tree.sx)));
  if (tree.p !== undefined) return makeLiturgyDocument(name, await composeParts(tree.p, base));
  if (tree.v !== undefined) {
    const variant = variantOf(tree.v);
    let ctx = base;
    if (tree.v.startsWith("baker/")) ctx = { ...base, context: "baker", columnKey: variant?.k ?? "" };
    else if (variant?.k !== undefined) ctx = { ...base, columnKey: variant.k };
    return makeLiturgyDocument(name, await composeParts(variant?.p ?? [], ctx));
  }
  if (tree.dated !== undefined) {
    const label = copticDateLabel(date);
    const noService = () => makeLiturgyDocument(name + TITLE_SEP + label, [[name, [[NO_SERVICE_TODAY]]]]);
    if (tree.dated === "katamars") {
      const parts = readingsAsParts(await katamarsReadings(katamarsPath(day.katamars)));
      // Days without katamars readings (most of Holy Week) say so instead of opening empty.
      return parts.length > 0 ? makeLiturgyDocument(name + TITLE_SEP + label, parts) : noService();
    }
    if (tree.dated === "sanksar") {
      return makeLiturgyDocument(name + TITLE_SEP + label, synaxariumParts(await synaxariumEntry(synaxariumKey(date))));
    }
    const variant = variantOf(libraryVariantFor(tree.dated, date));
    if (!variant) return noService();
    let ctx = base;
    if (tree.dated === "baker") ctx = { ...base, context: "baker", columnKey: bakerVariantKey(date) };
    else if (tree.dated === "psalmody") ctx = { ...base, columnKey: psalmodyVariantKey(date) };
    return makeLiturgyDocument(
      name + TITLE_SEP + variant.n + TITLE_SEP + label,
      await composeParts(variant.p ?? [], ctx),
    );
  }
  return makeLiturgyDocument(name, []);
}

// ---- Subtitles, day tests, filters, search ---------------------------------

export function datedEntrySubtitle(node: { path: string }, date: CalendarDate): string | null {
  if (!shelf.library) return null;
  const tree = shelf.nodeAt(node.path);
  if (!tree || tree.dated === undefined) return null;
  if (tree.dated === "katamars" || tree.dated === "sanksar") return resolveLiturgicalDay(date).label || null;
  return variantOf(libraryVariantFor(tree.dated, date))?.n ?? NO_VARIANT_SUBTITLE;
}

const DAY_VARIANT_KINDS = new Set(["baker", "psalmody", "hamal", "basely", "gergory"]);

export function entryAppliesToDay(node: { path: string }, date: CalendarDate): boolean {
  if (!shelf.library) return false;
  const tree = shelf.nodeAt(node.path);
  if (!tree || tree.legacy !== undefined) return false;
  if (tree.kat !== undefined) return tree.kat === katamarsPath(resolveLiturgicalDay(date).katamars);
  if (tree.sx !== undefined) return tree.sx === synaxariumKey(date);
  if (tree.p !== undefined) return false;
  if (tree.v !== undefined) {
    const slash = tree.v.indexOf("/");
    const kind = slash < 0 ? tree.v : tree.v.slice(0, slash);
    return DAY_VARIANT_KINDS.has(kind) && libraryVariantFor(kind, date) === tree.v;
  }
  return false;
}

export const ALL_OCCASIONS_FOLDER = "كل المناسبات";

export function isDayBoundNode(node: LiturgyTreeNode): boolean {
  if (node.c) {
    if (node.n === ALL_OCCASIONS_FOLDER) return true;
    return node.c.length > 0 && node.c.every(isDayBoundNode);
  }
  return node.kat !== undefined || node.sx !== undefined;
}

export function withoutDayBoundEntries(index: LiturgyIndexNode[]): LiturgyIndexNode[] {
  const out: LiturgyIndexNode[] = [];
  for (const node of index) {
    const tree = shelf.nodeAt(node.path);
    if (tree && isDayBoundNode(tree)) continue;
    out.push(node.isFolder && node.children ? { ...node, children: withoutDayBoundEntries(node.children) } : node);
  }
  return out;
}

export function buildLibrarySearchEntries(index: LiturgyIndexNode[]): LiturgySearchEntry[] {
  const out: LiturgySearchEntry[] = [];
  const walk = (nodes: LiturgyIndexNode[]) => {
    for (const node of nodes) {
      if (node.isFolder) {
        walk(node.children ?? []);
        continue;
      }
      const tree = shelf.nodeAt(node.path);
      const parts = tree?.p ?? variantOf(tree?.v ?? null)?.p ?? [];
      out.push({ node, text: [node.name, ...parts.map(([title]) => title)].join("  ") });
    }
  };
  walk(index);
  return out;
}
