// What a picture costs the page that draws it, told before it is drawn. A raster picture costs
// its box; an SVG costs every element it draws, and `<use>`, `url(#…)` and nested pictures
// copy whole subtrees: a 2 KB file of nested `<use>` draws millions of rectangles and takes the
// outputs' process with it. An SVG is admitted only when it is small and draws few elements.

/** The largest SVG text drawn. Church pictures (crosses, logos, borders) are a few hundred KB at most. */
export const SVG_MAX_BYTES = 1024 * 1024;
/**
 * The most an admitted SVG may cost, in drawn elements, each reference counted as the subtree it
 * copies. Measured in WebKitGTK 2.50 drawing an SVG picture at 1920 × 1080: about 4.3 KB a drawn
 * element, 0.9 KB a point of a path, 8.7 MB a filter step; so a point weighs a quarter of an
 * element, a filter step 2,000, and one picture at the bound costs its page about 85 MB.
 */
export const SVG_MAX_DRAWN_ELEMENTS = 20_000;
const FILTER_STEP_WEIGHT = 2_000;
const POINTS_A_WEIGHT = 4;
/** Filter children that hold no picture of their own. */
const NOT_A_STEP = /^fe(MergeNode|Func[RGBA]|DistantLight|PointLight|SpotLight)$/i;
const NUMBER = /[-+]?(?:\d*\.\d+|\d+\.?)(?:e[-+]?\d+)?/gi;

interface SvgNode {
  name: string;
  /** What the element costs by itself, in drawn elements. */
  weight: number;
  refs: string[];
  /** Pictures inside the picture (`<image href="data:…">`), drawn as well. */
  inner: string[];
  children: SvgNode[];
}

const TOKEN =
  /<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>|<\?[\s\S]*?\?>|<!([A-Za-z]+)((?:[^>[]|\[[\s\S]*?\])*)>|<\/\s*([^\s>]+)\s*>|<([A-Za-z_][\w:.-]*)((?:\s+[^\s=>/]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*(\/?)>/g;
const ATTRIBUTE = /([^\s=/]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g;
const URL_REFERENCE = /url\(\s*["']?\s*#([^"')\s]+)/g;

const decodeEntities = (v: string) =>
  v.replace(/&(#x[0-9a-f]+|#\d+|amp|lt|gt|quot|apos);/gi, (_m, e: string) => {
    const k = e.toLowerCase();
    if (k.startsWith("#x")) return String.fromCodePoint(parseInt(k.slice(2), 16) || 0xfffd);
    if (k.startsWith("#")) return String.fromCodePoint(Number(k.slice(1)) || 0xfffd);
    return { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" }[k] ?? "";
  });

/** The element tree and its ids; null when it cannot be told what the text draws. */
function parseSvg(text: string): { root: SvgNode; ids: Map<string, SvgNode>; elements: number } | null {
  const root: SvgNode = { name: "", weight: 0, refs: [], inner: [], children: [] };
  const ids = new Map<string, SvgNode>();
  const open: SvgNode[] = [root];
  let elements = 0;
  for (const m of text.matchAll(TOKEN)) {
    const [, declaration, declared, closing, name, attributes, selfClosed] = m;
    // an entity declared in the document can stand for any amount of text
    if (declaration !== undefined) {
      if (/<!ENTITY/i.test(declared ?? "") || declaration.toUpperCase() === "ENTITY") return null;
      continue;
    }
    if (closing !== undefined) {
      const at = open.map((n) => n.name).lastIndexOf(closing);
      if (at > 0) open.length = at;
      continue;
    }
    if (name === undefined) continue;
    const step = /^fe/i.test(name) && !NOT_A_STEP.test(name);
    const node: SvgNode = { name, weight: step ? FILTER_STEP_WEIGHT : 1, refs: [], inner: [], children: [] };
    for (const a of (attributes ?? "").matchAll(ATTRIBUTE)) {
      const key = a[1].toLowerCase();
      const value = decodeEntities(a[2] ?? a[3] ?? a[4] ?? "").trim();
      if (key === "d" || key === "points") {
        const points = (value.match(NUMBER)?.length ?? 0) / 2;
        node.weight += Math.ceil(points / POINTS_A_WEIGHT);
      }
      if (key === "id") ids.set(value, node);
      else if (key === "href" || key === "xlink:href") {
        if (value.startsWith("#")) node.refs.push(value.slice(1));
        else if (/^data:/i.test(value)) node.inner.push(value);
      }
      for (const r of value.matchAll(URL_REFERENCE)) node.refs.push(r[1]);
    }
    elements++;
    open[open.length - 1].children.push(node);
    if (!selfClosed) open.push(node);
  }
  return { root, ids, elements };
}

const STYLE_SHEET = /<style\b[^>]*>([\s\S]*?)<\/style\s*>/gi;

/** The ids a style sheet of the text names by url(#…): a rule may give any element that subtree. */
function styleSheetReferences(text: string): string[] {
  const refs: string[] = [];
  for (const sheet of text.matchAll(STYLE_SHEET)) for (const r of sheet[1].matchAll(URL_REFERENCE)) refs.push(r[1]);
  return refs;
}

/**
 * How many elements the SVG text draws, references expanded; Infinity past `budget`, for a
 * reference cycle, or for a text whose drawing cannot be told (declared entities).
 */
export function svgDrawnElements(text: string, budget = SVG_MAX_DRAWN_ELEMENTS): number {
  if (text.length > SVG_MAX_BYTES) return Infinity;
  const parsed = parseSvg(text);
  if (!parsed) return Infinity;
  const { root, ids, elements } = parsed;
  const known = new Map<SvgNode, number>();
  const visiting = new Set<SvgNode>();
  let nestedSpent = 0;
  const cost = (node: SvgNode): number => {
    const done = known.get(node);
    if (done !== undefined) return done;
    if (visiting.has(node)) return Infinity;
    visiting.add(node);
    let total = node.weight;
    for (const child of node.children) if ((total += cost(child)) > budget) break;
    for (const ref of node.refs) {
      const target = ids.get(ref);
      if (target && (total += cost(target)) > budget) break;
    }
    for (const url of node.inner) {
      const inner = pictureDrawnElements(url, budget - nestedSpent);
      nestedSpent += inner;
      if ((total += inner) > budget) break;
    }
    visiting.delete(node);
    const result = total > budget ? Infinity : total;
    known.set(node, result);
    return result;
  };
  try {
    let total = cost(root);
    // Which elements a rule reaches is not told here: count it on every one of them.
    for (const ref of styleSheetReferences(text)) {
      const target = ids.get(ref);
      if (target && (total += elements * cost(target)) > budget) return Infinity;
    }
    return total;
  } catch {
    // nested deeper than the stack: no picture worth drawing is
    return Infinity;
  }
}

const SVG_DATA = /^data:image\/svg\+xml(;[^,]*)?,/i;

/**
 * The SVG text of a data address: null when the address holds no SVG, "" when its SVG cannot be
 * read or is larger than any admitted one (never decoded then).
 */
function svgOfDataUrl(url: string): string | null {
  const m = SVG_DATA.exec(url);
  if (!m) return null;
  const body = url.slice(m[0].length);
  try {
    if (/;base64$/i.test(m[1] ?? "")) {
      if (body.length > Math.ceil(SVG_MAX_BYTES / 3) * 4 + 4) return "";
      return new TextDecoder().decode(Uint8Array.from(atob(body), (c) => c.charCodeAt(0)));
    }
    // percent-encoding takes at most three characters a byte
    if (body.length > SVG_MAX_BYTES * 3) return "";
    return decodeURIComponent(body);
  } catch {
    return "";
  }
}

/** Elements an address draws: 1 for anything that is not an SVG data address. */
function pictureDrawnElements(url: string, budget: number): number {
  const svg = svgOfDataUrl(url);
  if (svg === null) return 1;
  return svg === "" ? Infinity : svgDrawnElements(svg, budget);
}

/** Whether an SVG text may be drawn. */
function svgAdmitted(text: string): boolean {
  return svgDrawnElements(text) <= SVG_MAX_DRAWN_ELEMENTS;
}

// Addresses are drawn again on every slide: the answer is kept for the last few.
const remembered = new Map<string, boolean>();
const REMEMBERED = 32;

/**
 * Whether a picture address may be drawn. Only an SVG inside the address can be told here; a
 * file's SVG is told when it is admitted to the library or a template (svgAdmitted).
 */
export function pictureAdmitted(url: string | undefined): boolean {
  if (!url || !SVG_DATA.test(url)) return true;
  const known = remembered.get(url);
  if (known !== undefined) return known;
  const svg = svgOfDataUrl(url);
  const ok = !!svg && svgAdmitted(svg);
  if (remembered.size >= REMEMBERED) remembered.delete(remembered.keys().next().value as string);
  remembered.set(url, ok);
  return ok;
}

/** The address when it may be drawn, else "" (drawn as no picture). */
export function admittedPicture(url: string): string;
export function admittedPicture(url: string | undefined): string | undefined;
export function admittedPicture(url: string | undefined): string | undefined {
  return pictureAdmitted(url) ? url : "";
}

/** Told to the operator for each picture refused: one picked, one already in the library. */
export const heavyPictureText = (name: string) => `لم تُضف ${name}: صورة SVG لا تُعرض بأمان على الشاشات`;
export const heavyStoredPictureText = (name: string) => `لم تُعرض ${name}: صورة SVG لا تُعرض بأمان على الشاشات`;

export const isSvgName = (name: string) => /\.svgz?$/i.test(name);

/**
 * Whether the SVG file at the address may be drawn, told from its text (read up to the size
 * bound, never drawn); false when it cannot be read.
 */
export async function svgFileAdmitted(url: string): Promise<boolean> {
  try {
    const res = await fetch(url);
    if (!res.ok || !res.body) return false;
    const reader = res.body.getReader();
    const parts: Uint8Array[] = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.byteLength;
      if (size > SVG_MAX_BYTES) {
        await reader.cancel().catch(() => undefined);
        return false;
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const p of parts) (bytes.set(p, at), (at += p.byteLength));
    // a compressed SVG (.svgz) unpacks to an unknown size: it is not admitted
    if (bytes[0] === 0x1f && bytes[1] === 0x8b) return false;
    return svgAdmitted(new TextDecoder().decode(bytes));
  } catch {
    return false;
  }
}
