// What a picture costs the page that draws it, told before it is drawn, from one read of its
// bytes. A raster picture costs its decoded size whatever box shows it, told by its header; an SVG
// costs every element it draws, and `<use>`, `url(#…)` and nested pictures copy whole subtrees: a
// 2 KB file of nested `<use>` draws millions of rectangles and takes the outputs' process with it.
// An SVG is admitted only when it is small and draws few elements, a bitmap only within its bound.

import { useSyncExternalStore } from "react";
import { hostPresent } from "../host/bridge";
import { currentFileBase } from "../host/files";
import { readWebPicture } from "../host/webPicture";
import { readBitmapSize, type BitmapRead, type BitmapSize } from "./bitmapSize";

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
/** An address inside a style, `url(…)`: a data address is a picture drawn as well. */
const URL_ANY = /url\(\s*["']?([^"')]*)/gi;

const decodeEntities = (v: string) =>
  v.replace(/&(#x[0-9a-f]+|#\d+|amp|lt|gt|quot|apos);/gi, (_m, e: string) => {
    const k = e.toLowerCase();
    if (k.startsWith("#x")) return String.fromCodePoint(parseInt(k.slice(2), 16) || 0xfffd);
    if (k.startsWith("#")) return String.fromCodePoint(Number(k.slice(1)) || 0xfffd);
    return { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" }[k] ?? "";
  });

/** The data addresses a style names by url(…); an escaped one ("" here) cannot be told. */
function styleDataUrls(style: string): string[] {
  const found: string[] = [];
  for (const u of style.matchAll(URL_ANY)) {
    const address = addressText(u[1]);
    if (address.includes("\\")) found.push("");
    else if (/^data:/i.test(address)) found.push(address);
  }
  return found;
}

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
    // the SVG namespace under a prefix of its own names the same elements
    const local = name.replace(/^[^:]*:/, "");
    const step = /^fe/i.test(local) && !NOT_A_STEP.test(local);
    const node: SvgNode = { name, weight: step ? FILTER_STEP_WEIGHT : 1, refs: [], inner: [], children: [] };
    for (const a of (attributes ?? "").matchAll(ATTRIBUTE)) {
      const key = a[1].toLowerCase();
      const value = decodeEntities(a[2] ?? a[3] ?? a[4] ?? "").trim();
      if (key === "d" || key === "points") {
        const points = (value.match(NUMBER)?.length ?? 0) / 2;
        node.weight += Math.ceil(points / POINTS_A_WEIGHT);
      }
      if (key === "id") ids.set(value, node);
      // xlink's href under any prefix the document gives it
      else if (key === "href" || key.endsWith(":href") || key === "src") {
        // read as the web view reads an address: tabs and line breaks inside it drop out
        const address = addressText(value);
        if (address.startsWith("#")) node.refs.push(address.slice(1));
        else if (/^data:/i.test(address)) node.inner.push(address);
      }
      for (const r of value.matchAll(URL_REFERENCE)) node.refs.push(r[1]);
      node.inner.push(...styleDataUrls(value));
    }
    elements++;
    open[open.length - 1].children.push(node);
    if (!selfClosed) open.push(node);
  }
  return { root, ids, elements };
}

const STYLE_SHEET = /<style\b[^>]*>([\s\S]*?)<\/style\s*>/gi;

/**
 * The ids a style sheet of the text names by url(#…) (a rule may give any element that subtree),
 * and the pictures it holds by url(data:…).
 */
function styleSheetReferences(text: string): { refs: string[]; inner: string[] } {
  const refs: string[] = [];
  const inner: string[] = [];
  for (const sheet of text.matchAll(STYLE_SHEET)) {
    for (const r of sheet[1].matchAll(URL_REFERENCE)) refs.push(r[1]);
    inner.push(...styleDataUrls(decodeEntities(sheet[1])));
  }
  return { refs, inner };
}

/**
 * How many elements the SVG text draws, references expanded; Infinity past `budget`, for a
 * reference cycle, or for a text whose drawing cannot be told (declared entities).
 */
export function svgDrawnElements(
  text: string,
  budget = SVG_MAX_DRAWN_ELEMENTS,
  inflated: Inflated = NONE_INFLATED,
): number {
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
      const inner = pictureDrawnElements(url, budget - nestedSpent, inflated);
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
    const sheets = styleSheetReferences(text);
    for (const ref of sheets.refs) {
      const target = ids.get(ref);
      if (target && (total += elements * cost(target)) > budget) return Infinity;
    }
    for (const url of sheets.inner)
      if ((total += pictureDrawnElements(url, budget - total, inflated)) > budget) return Infinity;
    return total;
  } catch {
    // nested deeper than the stack: no picture worth drawing is
    return Infinity;
  }
}

// ---- Addresses, read as the web view reads them ----------------------------------------------

/**
 * An address as the URL parser takes it: C0 controls and spaces at either end go, and tabs and
 * line breaks anywhere ("data:image/svg\t+xml" is "data:image/svg+xml").
 */
export function addressText(url: string): string {
  return url.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, "").replace(/[\t\n\r]/g, "");
}

/**
 * The address's scheme in lower case, "" for a relative address: read past the ends' spaces and
 * the tabs and line breaks the parser drops, without copying the address (a data address may be
 * megabytes long).
 */
export function schemeOf(url: string): string {
  let i = 0;
  while (i < url.length && url.charCodeAt(i) <= 0x20) i++;
  let scheme = "";
  for (; i < url.length; i++) {
    const c = url[i];
    if (c === "\t" || c === "\n" || c === "\r") continue;
    if (c === ":") return /^[A-Za-z]/.test(scheme) ? scheme.toLowerCase() : "";
    if (!/[A-Za-z0-9+.-]/.test(c)) return "";
    scheme += c;
  }
  return "";
}

const BASE64_MARK = /;[ ]*base64$/i;

/**
 * The bytes of a data address, as the fetch standard's data: URL processor gives them (the type
 * before the first comma, ASCII whitespace trimmed, `;base64` with spaces before it; the body
 * percent-decoded, then base64-decoded for a base64 one), at most `limit` + 1 of them: null for
 * an address that is no data address or that cannot be read.
 */
export function dataUrlBytes(url: string, limit: number): Uint8Array | null {
  const address = addressText(url);
  if (schemeOf(address) !== "data") return null;
  const rest = address.slice(5);
  const comma = rest.indexOf(",");
  if (comma < 0) return null;
  const type = rest.slice(0, comma).replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, "");
  const body = rest.slice(comma + 1);
  // A fragment ("#…") is no part of the body; a text body is read with it all the same, in case a
  // reader keeps it: what is counted is never less than what is drawn. In base64 it cannot be.
  if (!BASE64_MARK.test(type)) return percentDecoded(body, limit + 1);
  const hash = body.indexOf("#");
  // forgiving base64: ASCII white space dropped, four characters for three bytes
  const want = Math.ceil((limit + 1) / 3) * 4;
  const { text, whole } = base64Text(hash < 0 ? body : body.slice(0, hash), want);
  let clean = text;
  if (whole && clean.length % 4 === 0) clean = clean.replace(/==?$/, "");
  if (clean.length % 4 === 1 || /[^A-Za-z0-9+/]/.test(clean)) return null;
  return Uint8Array.from(atob(clean), (c) => c.charCodeAt(0));
}

const hexValue = (c: string) => (/^[0-9a-f]$/i.test(c) ? parseInt(c, 16) : -1);

/** A base64 body percent-decoded, white space dropped, its first `want` characters. */
function base64Text(body: string, want: number): { text: string; whole: boolean } {
  let text = "";
  let i = 0;
  for (; i < body.length && text.length < want; i++) {
    let c = body[i];
    if (c === "%" && hexValue(body[i + 1] ?? "") >= 0 && hexValue(body[i + 2] ?? "") >= 0) {
      c = String.fromCharCode(hexValue(body[i + 1]) * 16 + hexValue(body[i + 2]));
      i += 2;
    }
    if (!/[\t\n\f\r ]/.test(c)) text += c;
  }
  // what is left may be white space only
  const left = body.slice(i).replace(/%(09|0a|0c|0d|20)/gi, "");
  return { text, whole: !/[^\t\n\f\r ]/.test(left) };
}

/** The bytes of a percent-encoded text (other characters as UTF-8), at most `limit` of them. */
function percentDecoded(text: string, limit: number): Uint8Array {
  const bytes = new TextEncoder().encode(text.length > limit * 3 ? text.slice(0, limit * 3) : text);
  const out = new Uint8Array(Math.min(bytes.length, limit));
  let n = 0;
  const hex = (b: number) => hexValue(String.fromCharCode(b));
  for (let i = 0; i < bytes.length && n < limit; i++) {
    const hi = bytes[i] === 37 ? hex(bytes[i + 1] ?? 0) : -1;
    const lo = hi < 0 ? -1 : hex(bytes[i + 2] ?? 0);
    if (lo >= 0) {
      out[n++] = hi * 16 + lo;
      i += 2;
    } else out[n++] = bytes[i];
  }
  return out.subarray(0, n);
}

// ---- Bytes, told by what they are ------------------------------------------------------------

/** What a picture's bytes are, whatever its name or type says. */
export type PictureKind = "markup" | "gzip" | "bitmap" | "unknown";

const startsWith = (b: Uint8Array, sig: readonly number[], at = 0) => sig.every((v, i) => b[at + i] === v);
const ascii = (s: string) => [...s].map((c) => c.charCodeAt(0));

/**
 * Markup (an SVG or any XML or HTML, told by its first character after a byte-order mark and
 * white space), gzip (an .svgz, told by its magic), one of the bitmaps the web view decodes, or
 * unknown.
 */
export function pictureKind(bytes: Uint8Array): PictureKind {
  if (startsWith(bytes, [0x1f, 0x8b])) return "gzip";
  // Markup first: no bitmap begins with "<", and a comment may spell a bitmap's name at byte 4
  // ("<!--ftyp") in an SVG the web view draws as one.
  if (markupText(bytes.subarray(0, 1024)).trimStart().startsWith("<")) return "markup";
  if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47]) || startsWith(bytes, [0xff, 0xd8, 0xff])) return "bitmap";
  if (startsWith(bytes, ascii("GIF8")) || startsWith(bytes, ascii("BM"))) return "bitmap";
  if (startsWith(bytes, ascii("RIFF")) && startsWith(bytes, ascii("WEBP"), 8)) return "bitmap";
  // AVIF and HEIF boxes, icons and cursors, TIFF, JPEG XL
  if (startsWith(bytes, ascii("ftyp"), 4) || startsWith(bytes, [0, 0, 1, 0]) || startsWith(bytes, [0, 0, 2, 0]))
    return "bitmap";
  if (startsWith(bytes, ascii("II*\0")) || startsWith(bytes, ascii("MM\0*")) || startsWith(bytes, [0xff, 0x0a]))
    return "bitmap";
  if (startsWith(bytes, [0, 0, 0, 0x0c, 0x4a, 0x58, 0x4c, 0x20])) return "bitmap";
  return "unknown";
}

/** The text of markup bytes: UTF-16 by its byte-order mark or its first "<", else UTF-8. */
function markupText(bytes: Uint8Array): string {
  if (startsWith(bytes, [0xff, 0xfe]) || startsWith(bytes, [0x3c, 0])) return new TextDecoder("utf-16le").decode(bytes);
  if (startsWith(bytes, [0xfe, 0xff]) || startsWith(bytes, [0, 0x3c])) return new TextDecoder("utf-16be").decode(bytes);
  return new TextDecoder().decode(bytes);
}

/**
 * The most pixels one bitmap may hold: 2^26, 256 MiB decoded at four bytes a pixel. A 48 Mpx
 * phone photo (8000 × 6000) and a 64 Mpx one (9248 × 6936) show; 20,000 × 20,000 (1.6 GB) does not.
 */
export const BITMAP_MAX_PIXELS = 2 ** 26;
/** The most of a bitmap read for its size: a JPEG's frame header may follow large metadata. */
export const BITMAP_HEADER_LIMIT = 1024 * 1024;

/** Why a bitmap is not drawn: past its bound, or its size cannot be read. */
export type BitmapSizeRefusal = { kind: "large"; width: number; height: number } | { kind: "unreadable" };
/**
 * Why a picture is not drawn: a bitmap by its header, or "heavy": an SVG past its bounds, or bytes
 * that are larger than any picture drawn, or are no picture.
 */
export type PictureRefusal = BitmapSizeRefusal | { kind: "heavy" };
/**
 * What is told of a picture: drawn (with a bitmap's size when its header told it), refused, or not
 * read (the read failed, timed out or got an error status): nothing is told of its bytes, so it is
 * not drawn, and read again later.
 */
export type PictureTold =
  { ok: true; size?: BitmapSize } | { ok: false; refusal: PictureRefusal } | { ok: false; unread: true };

const DRAWN: PictureTold = { ok: true };
const HEAVY: PictureTold = { ok: false, refusal: { kind: "heavy" } };
const NOT_READ: PictureTold = { ok: false, unread: true };

/** The refusal told, null when the picture is drawn or was not read. */
const refusalOf = (answer: PictureTold): PictureRefusal | null => ("refusal" in answer ? answer.refusal : null);

/** The refusal a header read calls for; null when the bitmap may be drawn or the bytes are no bitmap read here. */
export function bitmapRefusal(read: BitmapRead): BitmapSizeRefusal | null {
  if (read === null) return null;
  if (read === "bad" || read === "more") return { kind: "unreadable" };
  return read.width * read.height > BITMAP_MAX_PIXELS
    ? { kind: "large", width: read.width, height: read.height }
    : null;
}

/** What a bitmap's header tells of it; "more" past what was read refuses it. */
function bitmapTold(read: BitmapRead): PictureTold {
  const refusal = bitmapRefusal(read);
  if (refusal) return { ok: false, refusal };
  return read && typeof read === "object" ? { ok: true, size: read } : DRAWN;
}

/** Inflated bodies of the gzip data addresses met inside a picture, by address; null: unreadable. */
export type Inflated = ReadonlyMap<string, Uint8Array | null> & { needed?: string[] };
const NONE_INFLATED: Inflated = new Map();

/**
 * What the bytes draw, in elements: 1 for a bitmap, the count of markup, Infinity when refused or
 * untold. Gzip inside is read from `inflated`; one not there yet is added to its `needed`.
 */
function bytesDrawnElements(bytes: Uint8Array, budget: number, inflated: Inflated, key?: string): number {
  switch (pictureKind(bytes)) {
    case "bitmap":
      // decoded whole wherever it is drawn: told by its header (bytes past the SVG bound are cut)
      return bitmapRefusal(readBitmapSize(bytes, bytes.length <= SVG_MAX_BYTES)) ? Infinity : 1;
    case "markup":
      return bytes.length > SVG_MAX_BYTES ? Infinity : svgDrawnElements(markupText(bytes), budget, inflated);
    case "gzip": {
      const open = key === undefined ? undefined : inflated.get(key);
      if (open === undefined && key !== undefined) inflated.needed?.push(key);
      return open ? bytesDrawnElements(open, budget, inflated) : Infinity;
    }
    default:
      return Infinity;
  }
}

/** Elements a picture inside an SVG draws; "" stands for one that cannot be told. */
function pictureDrawnElements(url: string, budget: number, inflated: Inflated): number {
  const bytes = url ? dataUrlBytes(url, SVG_MAX_BYTES) : null;
  return bytes ? bytesDrawnElements(bytes, budget, inflated, url) : Infinity;
}

/**
 * Gzip bytes inflated, null past the SVG bound or when they are no gzip stream. A gzip inside a
 * gzip is opened again, as many times as the bound on openings allows.
 */
async function inflate(bytes: Uint8Array, openings = MAX_OPENINGS): Promise<Uint8Array | null> {
  if (openings <= 0 || bytes.length > SVG_MAX_BYTES) return null;
  try {
    const whole = new ReadableStream<Uint8Array>({
      start: (c) => (c.enqueue(bytes), c.close()),
    });
    const stream = whole.pipeThrough(
      new DecompressionStream("gzip") as unknown as ReadableWritablePair<Uint8Array, Uint8Array>,
    );
    const out = await readBounded(stream, SVG_MAX_BYTES);
    if (!out) return null;
    return pictureKind(out) === "gzip" ? inflate(out, openings - 1) : out;
  } catch {
    return null;
  }
}

/** At most this many gzip streams are opened for one picture. */
const MAX_OPENINGS = 8;

/**
 * A stream's bytes, or null once it passes `limit` (read no further); `enough` may stop the read
 * at a head it has told, or say the stream is to be read whole.
 */
async function readBounded(
  stream: ReadableStream<Uint8Array>,
  limit: number,
  enough?: (head: Uint8Array) => "stop" | "more" | "whole",
) {
  const reader = stream.getReader();
  const parts: Uint8Array[] = [];
  let size = 0;
  const joined = () => {
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const p of parts) (bytes.set(p, at), (at += p.byteLength));
    return bytes;
  };
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return joined();
      size += value.byteLength;
      parts.push(value);
      const asked = enough?.(joined());
      if (asked === "whole") enough = undefined;
      if (asked === "stop") {
        await reader.cancel().catch(() => undefined);
        return joined();
      }
      if (size > limit) {
        await reader.cancel().catch(() => undefined);
        return null;
      }
    }
  } finally {
    reader.releaseLock?.();
  }
}

/** Whether picture bytes may be drawn: told by what they are, gzip opened (bounded) inside and out. */
export async function pictureBytesAdmitted(bytes: Uint8Array, key?: string): Promise<boolean> {
  return (await pictureBytesTold(bytes, key)).ok;
}

/**
 * What picture bytes are told: a bitmap by its header (`complete` when the bytes are all of it),
 * anything else by its cost, gzip opened (bounded) inside and out.
 */
async function pictureBytesTold(bytes: Uint8Array, key?: string, complete = true): Promise<PictureTold> {
  if (pictureKind(bytes) === "bitmap") return bitmapTold(readBitmapSize(bytes, complete));
  let top: Uint8Array | null = bytes;
  if (pictureKind(top) === "gzip") top = await inflate(top);
  if (!top) return HEAVY;
  const inflated = new Map<string, Uint8Array | null>() as Map<string, Uint8Array | null> & { needed: string[] };
  for (let opened = 0; ;) {
    inflated.needed = [];
    const drawn = bytesDrawnElements(top, SVG_MAX_DRAWN_ELEMENTS, inflated, key);
    if (inflated.needed.length === 0) return drawn <= SVG_MAX_DRAWN_ELEMENTS ? DRAWN : HEAVY;
    for (const url of new Set(inflated.needed)) {
      if (++opened > MAX_OPENINGS) return HEAVY;
      const body = dataUrlBytes(url, SVG_MAX_BYTES);
      inflated.set(url, body ? await inflate(body) : null);
    }
  }
}

// ---- Reading a picture by its address ----------------------------------------------------------

/** How long a picture by address may take to be read before it is drawn; past it, it is not. */
export const PICTURE_READ_MS = 15_000;
/** How much of bytes that are no picture kind known here is read before they are refused. */
const BITMAP_HEAD_BYTES = 64 * 1024;

/**
 * When a read of a picture may stop: a bitmap once its header tells its size (or at the header
 * reader's limit), bytes that are nothing drawn once told so; markup and gzip are read whole.
 * `stopped` tells whether it stopped the read before the end.
 */
function readStop() {
  const stop = {
    stopped: false,
    told: (head: Uint8Array): "stop" | "more" | "whole" => {
      if (head.length < 16) return "more";
      const kind = pictureKind(head);
      const enough =
        kind === "bitmap"
          ? readBitmapSize(head) !== "more" || head.length >= BITMAP_HEADER_LIMIT
          : kind === "unknown" && head.length > BITMAP_HEAD_BYTES;
      if (enough) stop.stopped = true;
      return enough ? "stop" : kind === "unknown" || kind === "bitmap" ? "more" : "whole";
    },
  };
  return stop;
}

/**
 * Whether the picture at an address (a file on the host's listener, a web address, an object
 * address) may be drawn, told from its bytes, read with a time and a size bound and never drawn:
 * markup and gzip whole up to SVG_MAX_BYTES, a bitmap until its header tells its size (at most
 * BITMAP_HEADER_LIMIT). False when it cannot be read in time, is larger, is a bitmap past
 * BITMAP_MAX_PIXELS or of a size that cannot be read, or is nothing the web view draws.
 */
export async function pictureFileAdmitted(url: string, readMs = PICTURE_READ_MS): Promise<boolean> {
  return (await pictureFileTold(url, readMs)).ok;
}

/** What pictureFileAdmitted tells, with a bitmap's size or the refusal: the one read of the address. */
async function pictureFileTold(url: string, readMs = PICTURE_READ_MS): Promise<PictureTold> {
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), readMs);
  try {
    const scheme = schemeOf(url);
    const listener = currentFileBase();
    if ((scheme === "http" || scheme === "https") && hostPresent() && !(listener && url.startsWith(`${listener}/`))) {
      // The host reads a web address: most sites let no other page read their pictures (the
      // host's file listener lets ours). Markup and gzip have to be whole; a bitmap is told by
      // its header within what was read.
      const stopped = new Promise<null>((resolve) => stop.signal.addEventListener("abort", () => resolve(null)));
      const read = await Promise.race([readWebPicture(url, SVG_MAX_BYTES), stopped]);
      if (!read) return HEAVY;
      const kind = pictureKind(read.bytes);
      if (!read.complete && (kind === "markup" || kind === "gzip")) return HEAVY;
      return await pictureBytesTold(read.bytes, undefined, read.complete);
    }
    const res = await fetch(url, { signal: stop.signal });
    if (!res.ok || !res.body) return NOT_READ;
    // a bitmap is read until its header tells its size; markup and gzip are read whole
    const head = readStop();
    const bytes = await readBounded(res.body, SVG_MAX_BYTES, head.told);
    if (!bytes) return HEAVY;
    return await pictureBytesTold(bytes, undefined, !head.stopped);
  } catch {
    return NOT_READ;
  } finally {
    clearTimeout(timer);
  }
}

// ---- The page's answers ------------------------------------------------------------------------

// Addresses are drawn again on every slide: the answer told at once (a data address) is kept for
// the last few; one that needed reading or inflating is kept for the run, and drawn once told. A
// read that failed tells nothing of the bytes: it is not drawn, and read again after a while.
const remembered = new Map<string, PictureTold>();
const REMEMBERED = 32;
const told = new Map<string, PictureTold>();
const TOLD = 1024;
const telling = new Map<string, Promise<PictureTold>>();
const listeners = new Set<() => void>();
let toldCount = 0;
/** How long an address whose read failed is left unread before drawings ask for it again. */
export const UNREAD_RETRY_MS = 10_000;
const unreadUntil = new Map<string, number>();
const retries = new Map<string, ReturnType<typeof setTimeout>>();

function toldNow() {
  toldCount++;
  for (const listener of [...listeners]) listener();
}

function keep(map: Map<string, PictureTold>, bound: number, url: string, answer: PictureTold) {
  if (map.size >= bound && !map.has(url)) map.delete(map.keys().next().value as string);
  map.set(url, answer);
}

function tell(url: string, read: () => Promise<PictureTold>): Promise<PictureTold> {
  const running = telling.get(url);
  if (running) return running;
  const answer = read()
    .catch(() => NOT_READ)
    .then((verdict) => {
      telling.delete(url);
      clearTimeout(retries.get(url));
      if ("unread" in verdict) {
        // what was told before is of bytes that could not be read now: not drawn until read again
        told.delete(url);
        unreadUntil.set(url, Date.now() + UNREAD_RETRY_MS);
        retries.set(
          url,
          setTimeout(() => (retries.delete(url), toldNow()), UNREAD_RETRY_MS),
        );
      } else {
        unreadUntil.delete(url);
        retries.delete(url);
        keep(told, TOLD, url, verdict);
      }
      toldNow();
      return verdict;
    });
  telling.set(url, answer);
  return answer;
}

/** Calls `listener` each time a picture that was waiting to be read is told; returns its stop. */
export function onPicturesTold(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** How many pictures have been told since the page started: drawings redraw when it moves. */
export const picturesTold = () => toldCount;

/**
 * Whether a picture address may be drawn now. A data address is told by its bytes at once (one
 * holding gzip once inflated); a file, web or object address once read (pictureFileAdmitted),
 * not drawn meanwhile; the program's own pictures (a relative or zlm: address) are drawn; any
 * other scheme is not.
 */
export function pictureAdmitted(url: string | undefined): boolean {
  const answer = answerOf(url);
  return "ok" in answer ? answer.ok : (void answer.read(), false);
}

/**
 * Whether a picture address may be drawn, once told: what pictureAdmitted answers when it has
 * been read. The answer is kept for the page's drawings.
 */
export async function pictureVerdict(url: string | undefined): Promise<boolean> {
  return (await toldOf(url)).ok;
}

/** What pictureVerdict tells, with the refusal: null when the picture may be drawn. */
export async function pictureRefusal(url: string | undefined): Promise<PictureRefusal | null> {
  return refusalOf(await toldOf(url));
}

const toldOf = (url: string | undefined): Promise<PictureTold> => {
  const answer = answerOf(url);
  return "ok" in answer ? Promise.resolve(answer) : answer.read();
};

/**
 * Whether the picture file at the address may be drawn, read now whatever was told of it before
 * (a file just picked, or at the start): the answer is kept for the page's drawings.
 */
export async function pictureFileVerdict(url: string): Promise<boolean> {
  return (await readNow(url)).ok;
}

/**
 * What pictureFileVerdict tells, with the refusal: null when the picture may be drawn, or when it
 * could not be read (it is not drawn until a later read tells it).
 */
export async function pictureFileRefusal(url: string): Promise<PictureRefusal | null> {
  return refusalOf(await readNow(url));
}

const readNow = (url: string) => tell(url, () => pictureFileTold(addressText(url)));

/**
 * What was told of the picture at the address, read once: the answer kept, else one read now (the
 * program's own pictures too, which are drawn unread); a data address is told by its bytes.
 */
export async function pictureReadOnce(url: string): Promise<PictureRefusal | null> {
  const answer = schemeOf(url) === "data" ? await toldOf(url) : (told.get(url) ?? (await readNow(url)));
  return refusalOf(answer);
}

/**
 * What is told of the address without reading it: the answer kept, a data address's told now, or
 * a read that failed a moment ago; undefined while it is to be read. A bitmap's size is there once
 * its header told it.
 */
export function knownPicture(url: string): PictureTold | undefined {
  const answer = answerOf(url);
  return "ok" in answer ? answer : undefined;
}

/** How much of a data address's text is read to tell its head. */
const HEAD_TEXT = 16 * 1024;

/** The answer when it can be told now, else what tells it. */
function answerOf(url: string | undefined): PictureTold | { read: () => Promise<PictureTold> } {
  if (!url) return DRAWN;
  const scheme = schemeOf(url);
  const own = scheme === "" || scheme === "zlm";
  const known = remembered.get(url) ?? told.get(url);
  // the program's own pictures are drawn unread; read all the same, only a bitmap's header refuses one
  if (known !== undefined && !(own && refusalOf(known)?.kind === "heavy")) return known;
  if (own) return DRAWN;
  if (scheme === "http" || scheme === "https" || scheme === "blob")
    return (unreadUntil.get(url) ?? 0) > Date.now() ? NOT_READ : { read: () => readNow(url) };
  if (scheme !== "data") return HEAVY;
  // a bitmap is told by its header, read from the address's start as far as the header reader asks;
  // only markup and gzip are read whole
  const cut = url.length > HEAD_TEXT;
  const head = dataUrlBytes(cut ? url.slice(0, HEAD_TEXT) : url, 64);
  if (head && pictureKind(head) === "bitmap") {
    let read = readBitmapSize(head, !cut && head.length <= 64);
    if (read === "more") {
      const more = dataUrlBytes(url, BITMAP_HEADER_LIMIT);
      read = more ? readBitmapSize(more, more.length <= BITMAP_HEADER_LIMIT) : "bad";
    }
    const answer = bitmapTold(read);
    keep(remembered, REMEMBERED, url, answer);
    return answer;
  }
  const bytes = dataUrlBytes(url, SVG_MAX_BYTES);
  const needed: string[] = [];
  const drawn = bytes
    ? bytesDrawnElements(bytes, SVG_MAX_DRAWN_ELEMENTS, Object.assign(new Map(), { needed }))
    : Infinity;
  if (bytes && (pictureKind(bytes) === "gzip" || needed.length > 0))
    return { read: () => tell(url, () => pictureBytesTold(bytes)) };
  const answer = drawn <= SVG_MAX_DRAWN_ELEMENTS ? DRAWN : HEAVY;
  keep(remembered, REMEMBERED, url, answer);
  return answer;
}

/** Forgets every answer told (tests). */
export function forgetPictureAnswers(): void {
  remembered.clear();
  told.clear();
  unreadUntil.clear();
  for (const timer of retries.values()) clearTimeout(timer);
  retries.clear();
  toldCount++;
}

/** The address when it may be drawn, else "" (drawn as no picture). */
export function admittedPicture(url: string): string;
export function admittedPicture(url: string | undefined): string | undefined;
export function admittedPicture(url: string | undefined): string | undefined {
  return pictureAdmitted(url) ? url : "";
}

/** The address when it may be drawn, else ""; the component draws it again once it is told. */
export function useAdmittedPicture(url: string | undefined): string {
  useSyncExternalStore(onPicturesTold, picturesTold);
  return admittedPicture(url ?? "");
}

/** Redraws the component each time a picture is told, for drawings that pass addresses on. */
export function usePicturesTold(): number {
  return useSyncExternalStore(onPicturesTold, picturesTold);
}

/** Told to the operator for each picture refused: one picked, one already in the library. */
export const heavyPictureText = (name: string) => `لم تُضف ${name}: صورة SVG لا تُعرض بأمان على الشاشات`;
export const heavyStoredPictureText = (name: string) => `لم تُعرض ${name}: صورة SVG لا تُعرض بأمان على الشاشات`;

export const isSvgName = (name: string) => /\.svgz?$/i.test(name);
