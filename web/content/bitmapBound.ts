// Which raster pictures a page may draw, told from their headers before any page draws them. A
// picture is refused, not drawn scaled down: a page has no way to decode a picture at less than
// its full size (an <img>, a CSS background and createImageBitmap all decode it whole first), and
// the full decode is what takes the outputs' process down.
import type { Template, TemplateLayer } from "./model";
import { admittedPicture } from "./pictureCost";
import { readBitmapSize, type BitmapRead, type BitmapSize } from "./bitmapSize";
import { showSnack } from "../notice/snack";

/**
 * The most pixels one picture may hold: 2^26, 256 MiB decoded at four bytes a pixel. A 48 Mpx
 * phone photo (8000 × 6000) and a 64 Mpx one (9248 × 6936) show; 20,000 × 20,000 (1.6 GB) does not.
 */
export const BITMAP_MAX_PIXELS = 2 ** 26;
/**
 * The most pixels the pictures one template draws at once may hold together (its background and
 * image layers): 2^27, 512 MiB decoded, two phone photos of the bound.
 */
export const TEMPLATE_MAX_PIXELS = 2 ** 27;
/** The most of a file read for its size: a JPEG's frame header may follow large metadata. */
export const BITMAP_HEADER_LIMIT = 1024 * 1024;

export type BitmapRefusal =
  { kind: "large"; width: number; height: number } | { kind: "unreadable" } | { kind: "total" };

const refusalWords = (r: BitmapRefusal) =>
  r.kind === "large"
    ? `صورة ${r.width} × ${r.height} بكسل أكبر من أن تُعرض بأمان على الشاشات`
    : r.kind === "total"
      ? "صور القالب معاً أكبر من أن تُعرض بأمان على الشاشات"
      : "تعذّرت قراءة مقاس الصورة";

/** Told to the operator for each picture refused: one picked, one already stored. */
export const largePictureText = (name: string, r: BitmapRefusal) => `لم تُضف ${name}: ${refusalWords(r)}`;
export const largeStoredPictureText = (name: string, r: BitmapRefusal) => `لم تُعرض ${name}: ${refusalWords(r)}`;

/** The refusal a header read calls for; null when the picture may be drawn or is no bitmap. */
export function bitmapRefusal(read: BitmapRead): BitmapRefusal | null {
  if (read === null) return null;
  if (read === "bad" || read === "more") return { kind: "unreadable" };
  return read.width * read.height > BITMAP_MAX_PIXELS
    ? { kind: "large", width: read.width, height: read.height }
    : null;
}

// ---- reading an address's first bytes -------------------------------------------------------

/** The bytes of a data address, up to `limit`; whether they are all of it. */
function dataUrlBytes(url: string, limit: number): { bytes: Uint8Array; complete: boolean } | null {
  const comma = url.indexOf(",");
  if (comma < 0) return null;
  const head = url.slice(5, comma);
  const body = url.slice(comma + 1);
  try {
    if (/;base64$/i.test(head)) {
      const chars = Math.ceil(limit / 3) * 4;
      const part = body.slice(0, chars).replace(/[^A-Za-z0-9+/]/g, "");
      const text = atob(part.slice(0, part.length - (part.length % 4)));
      return { bytes: Uint8Array.from(text, (c) => c.charCodeAt(0)), complete: body.length <= chars };
    }
    const text = decodeURIComponent(body.slice(0, limit * 3).replace(/%[0-9a-f]?$/i, ""));
    return { bytes: Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff), complete: body.length <= limit * 3 };
  } catch {
    return null;
  }
}

/** The size a data address's picture tells. */
export function dataUrlBitmapSize(url: string): BitmapRead {
  const got = dataUrlBytes(url, BITMAP_HEADER_LIMIT);
  return got ? readBitmapSize(got.bytes, got.complete) : "bad";
}

/** Streams the address's first bytes until they tell the size (or the limit); null when unreachable. */
async function fetchedBitmapSize(url: string): Promise<BitmapRead | undefined> {
  let res: Response;
  try {
    res = await fetch(url);
  } catch {
    return undefined;
  }
  if (!res.ok || !res.body) return undefined;
  const reader = res.body.getReader();
  let bytes = new Uint8Array(0);
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (value) {
        const joined = new Uint8Array(bytes.length + value.length);
        joined.set(bytes);
        joined.set(value, bytes.length);
        bytes = joined;
      }
      const read = readBitmapSize(bytes, done);
      if (read !== "more") return read;
      if (done || bytes.length >= BITMAP_HEADER_LIMIT) return "bad";
    }
  } catch {
    return readBitmapSize(bytes, true);
  } finally {
    await reader.cancel().catch(() => undefined);
  }
}

/**
 * A web address another site serves is most often not readable by a page (no CORS): a detached
 * <img> loads it and WebKit reads its size from the header without decoding it, as no page draws it.
 */
function probedBitmapSize(url: string): Promise<BitmapRead | undefined> {
  if (typeof Image === "undefined") return Promise.resolve(undefined);
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => {
      const width = img.naturalWidth;
      const height = img.naturalHeight;
      img.src = "";
      // the kind is not told here, only the size
      resolve(width > 0 && height > 0 ? { format: "png", width, height } : "bad");
    };
    img.onerror = () => resolve(undefined);
    img.src = url;
  });
}

/** The size the picture at the address tells; undefined when it cannot be reached. */
export async function addressBitmapSize(url: string): Promise<BitmapRead | undefined> {
  if (/^data:/i.test(url)) return dataUrlBitmapSize(url);
  const read = await fetchedBitmapSize(url);
  if (read === undefined && /^https?:/i.test(url)) return probedBitmapSize(url);
  return read;
}

// ---- what is known of each address ----------------------------------------------------------

/** Address → its size when read, or its refusal. */
const known = new Map<string, BitmapSize | BitmapRefusal>();
let version = 0;

/** Pages and this machine's file listener answer at once; another site may not. */
const isLocal = (url: string) =>
  !/^https?:/i.test(url) || /^https?:\/\/(127\.0\.0\.1|localhost|\[::1\])[:/]/i.test(url);

/** Built-in pictures are ours and small. */
const isBuiltIn = (url: string) => /^\/assets\//.test(url) || /^[a-z]+:\/\/[^/]*\/[^/]+\/asset\/assets\//i.test(url);

function remember(url: string, verdict: BitmapSize | BitmapRefusal): void {
  const before = known.get(url);
  // a refusal is never forgotten: only a size read may be read again
  if (known.size > 4096 && !before)
    for (const [u, v] of known)
      if (!("kind" in v)) {
        known.delete(u);
        break;
      }
  known.set(url, verdict);
  if (!before || "kind" in before !== "kind" in verdict) version++;
}

const refusalOf = (v: BitmapSize | BitmapRefusal | undefined): BitmapRefusal | null => (v && "kind" in v ? v : null);

/** Reads the picture's header, remembers what it tells and answers its refusal, if any. */
export async function checkPicture(url: string): Promise<BitmapRefusal | null> {
  if (!url || isBuiltIn(url)) return null;
  const read = await addressBitmapSize(url);
  if (read === undefined) return null; // not there: nothing is drawn
  const refusal = bitmapRefusal(read);
  if (refusal) remember(url, refusal);
  else if (read && read !== "more" && read !== "bad") remember(url, read);
  return refusal;
}

/** The refusal known for an address; a data address is read here the first time it is met. */
function knownRefusal(url: string): BitmapRefusal | null {
  const v = known.get(url);
  if (v || !/^data:image\//i.test(url) || /^data:image\/svg/i.test(url)) return refusalOf(v);
  const read = dataUrlBitmapSize(url);
  const refusal = bitmapRefusal(read);
  if (refusal) remember(url, refusal);
  else if (read && read !== "more" && read !== "bad") remember(url, read);
  return refusal;
}

const pixelsOf = (url: string): number => {
  knownRefusal(url);
  const v = known.get(url);
  return v && !("kind" in v) ? v.width * v.height : 0;
};

/** The address when it may be drawn, else "" (drawn as no picture): SVGs by their cost, bitmaps by their size. */
export function drawablePicture(url: string): string;
export function drawablePicture(url: string | undefined): string | undefined;
export function drawablePicture(url: string | undefined): string | undefined {
  const admitted = admittedPicture(url);
  return admitted && knownRefusal(admitted) ? "" : admitted;
}

// ---- templates ------------------------------------------------------------------------------

/** The pictures a template draws at once: its background and image layers. */
const drawnAtOnce = (t: Template) =>
  t.layers
    .map((l) =>
      l.type === "background" && l.bgType === "image" ? l.bgUrl : l.type === "image" ? l.imageUrl : undefined,
    )
    .filter((u): u is string => !!u);

/** What the operator is told of a refused picture: its file's name, else the template's. */
export function pictureName(url: string, template?: Template): string {
  if (!/^data:/i.test(url)) {
    const last = url.split(/[?#]/)[0].split(/[\\/]/).pop();
    if (last)
      try {
        return decodeURIComponent(last);
      } catch {
        return last;
      }
  }
  return template ? `صورة في القالب «${template.name}»` : "الصورة";
}

/**
 * Reads the headers of the pictures the templates draw, remembers them, and refuses past the
 * bounds: a picture past its own, then a template's largest pictures until the rest fit the
 * template's total. Answers what was refused, each picture once.
 */
export async function checkTemplatePictures(
  templates: readonly Template[],
): Promise<{ name: string; refusal: BitmapRefusal }[]> {
  const urls = new Set<string>();
  for (const t of templates) for (const u of [...drawnAtOnce(t), t.defaultImageUrl]) if (u) urls.add(u);
  const refused = new Map<string, BitmapRefusal>();
  await Promise.all(
    [...urls].map(async (u) => {
      // another site's picture is not waited for: its verdict holds from the next drawing on
      if (!isLocal(u)) return void checkPicture(u);
      const r = await checkPicture(u);
      if (r) refused.set(u, r);
    }),
  );
  const out: { name: string; refusal: BitmapRefusal }[] = [];
  const told = new Set<string>();
  const tell = (u: string, r: BitmapRefusal, t: Template) => {
    if (told.has(u)) return;
    told.add(u);
    out.push({ name: pictureName(u, t), refusal: r });
  };
  for (const t of templates) {
    for (const u of [...drawnAtOnce(t), t.defaultImageUrl]) {
      const r = refused.get(u);
      if (r) tell(u, r, t);
    }
    const drawn = [...new Set(drawnAtOnce(t))].filter((u) => !refused.has(u) && !knownRefusal(u));
    let total = drawn.reduce((sum, u) => sum + pixelsOf(u), 0);
    for (const u of drawn.sort((a, b) => pixelsOf(b) - pixelsOf(a))) {
      if (total <= TEMPLATE_MAX_PIXELS) break;
      total -= pixelsOf(u);
      const r: BitmapRefusal = { kind: "total" };
      remember(u, r);
      tell(u, r, t);
    }
  }
  return out;
}

/** Tells the operator of each stored picture the templates may not draw. */
export async function tellRefusedTemplatePictures(templates: readonly Template[]): Promise<void> {
  for (const { name, refusal } of await checkTemplatePictures(templates))
    showSnack(largeStoredPictureText(name, refusal), "error");
}

/**
 * Whether a picture may join a template that draws `others` with it: its own refusal, or "total"
 * when the template's pictures together would pass the bound. Every address is read first.
 */
export async function checkPictureWith(url: string, others: readonly string[]): Promise<BitmapRefusal | null> {
  const own = await checkPicture(url);
  if (own) return own;
  await Promise.all(others.filter((u) => u !== url && !known.has(u)).map((u) => checkPicture(u)));
  const rest = [...new Set(others)].filter((u) => u !== url && !knownRefusal(u));
  const total = rest.reduce((sum, u) => sum + pixelsOf(u), pixelsOf(url));
  return total > TEMPLATE_MAX_PIXELS ? { kind: "total" } : null;
}

/** The pictures a template draws at once, as addresses. */
export const templatePictures = (t: Template | null | undefined): string[] => (t ? drawnAtOnce(t) : []);

const bounded = new WeakMap<Template, { version: number; template: Template }>();

const withoutRefused = (l: TemplateLayer): TemplateLayer => {
  if (l.type === "background" && l.bgUrl && knownRefusal(l.bgUrl)) return { ...l, bgUrl: "" };
  if (l.type === "image" && l.imageUrl && knownRefusal(l.imageUrl)) return { ...l, imageUrl: "" };
  return l;
};

/**
 * The template as a page in another process may draw it: refused pictures given no address. The
 * same object while nothing of it is refused, so that a window holding it is not sent it again.
 */
export function boundedTemplate(template: Template | null): Template | null {
  if (!template) return template;
  const memo = bounded.get(template);
  if (memo && memo.version === version) return memo.template;
  const layers = template.layers.map(withoutRefused);
  const defaultRefused = !!template.defaultImageUrl && !!knownRefusal(template.defaultImageUrl);
  const same = !defaultRefused && layers.every((l, i) => l === template.layers[i]);
  const out = same ? template : { ...template, layers, ...(defaultRefused ? { defaultImageUrl: "" } : {}) };
  bounded.set(template, { version, template: out });
  return out;
}

/** Forgets every address told (tests). */
export function forgetPictures(): void {
  known.clear();
  version++;
}
