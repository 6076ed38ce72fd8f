// Which raster pictures a page may draw, told from their headers before any page draws them. A
// picture is refused, not drawn scaled down: a page has no way to decode a picture at less than
// its full size (an <img>, a CSS background and createImageBitmap all decode it whole first), and
// the full decode is what takes the outputs' process down.
import type { Template, TemplateLayer } from "./model";
import { VIDEO_EXTENSIONS } from "./model";
import {
  admittedPicture,
  heavyPictureText,
  heavyStoredPictureText,
  forgetPictureAnswers,
  knownPicture,
  pictureFileRefusal,
  pictureReadOnce,
  picturesTold,
  type BitmapSizeRefusal,
  type PictureRefusal,
} from "./pictureCost";
import { showSnack } from "../notice/snack";

// The header is read with the picture's other checks, in one read (pictureCost): the bound of one
// picture is told there, the total of a template's here.
export { BITMAP_HEADER_LIMIT, BITMAP_MAX_PIXELS, bitmapRefusal } from "./pictureCost";

/**
 * The most pixels the pictures one template draws at once may hold together (its background and
 * image layers): 2^27, 512 MiB decoded, two phone photos of the bound.
 */
export const TEMPLATE_MAX_PIXELS = 2 ** 27;

export type BitmapRefusal = BitmapSizeRefusal | { kind: "total" };

const refusalWords = (r: BitmapRefusal) =>
  r.kind === "large"
    ? `صورة ${r.width} × ${r.height} بكسل أكبر من أن تُعرض بأمان على الشاشات`
    : r.kind === "total"
      ? "صور القالب معاً أكبر من أن تُعرض بأمان على الشاشات"
      : "تعذّرت قراءة مقاس الصورة";

/** Told to the operator for each picture refused: one picked, one already stored. */
export const largePictureText = (name: string, r: BitmapRefusal) => `لم تُضف ${name}: ${refusalWords(r)}`;
export const largeStoredPictureText = (name: string, r: BitmapRefusal) => `لم تُعرض ${name}: ${refusalWords(r)}`;

/** Told for any picture refused, picked: a bitmap by its size, anything else as an SVG. */
export const refusedPictureText = (name: string, r: PictureRefusal | BitmapRefusal) =>
  r.kind === "heavy" ? heavyPictureText(name) : largePictureText(name, r);
/** The same, for a picture already stored. */
export const refusedStoredPictureText = (name: string, r: PictureRefusal | BitmapRefusal) =>
  r.kind === "heavy" ? heavyStoredPictureText(name) : largeStoredPictureText(name, r);

/** A video (a default screen may be one) is drawn by a player, not read as a picture. */
const VIDEO_ADDRESS = new RegExp(`(\\.(${VIDEO_EXTENSIONS.join("|")})([?#].*)?$)|^data:video/`, "i");
export const isVideoAddress = (url: string) => VIDEO_ADDRESS.test(url);

const sizeRefusalOf = (r: PictureRefusal | null): BitmapSizeRefusal | null => (r && r.kind !== "heavy" ? r : null);

// ---- what is known of each address ----------------------------------------------------------

/** Pictures refused for a template's total: never forgotten until the next start. */
const overTotal = new Set<string>();
let version = 0;

/** Pages and this machine's file listener answer at once; another site may not. */
const isLocal = (url: string) =>
  !/^https?:/i.test(url) || /^https?:\/\/(127\.0\.0\.1|localhost|\[::1\])[:/]/i.test(url);

/** Built-in pictures are ours and small. */
const isBuiltIn = (url: string) => /^\/assets\//.test(url) || /^[a-z]+:\/\/[^/]*\/[^/]+\/asset\/assets\//i.test(url);

/**
 * Reads the picture now (its one read, kept for every drawing) and answers its refusal by its
 * header, if any; an SVG's or an unreadable file's verdict is pictureCost's to tell.
 */
export async function checkPicture(url: string): Promise<BitmapRefusal | null> {
  if (!url || isBuiltIn(url) || isVideoAddress(url)) return null;
  return sizeRefusalOf(await pictureFileRefusal(url));
}

/** The refusal known for an address without reading it; a data address is told the first time it is met. */
function knownRefusal(url: string): PictureRefusal | BitmapRefusal | null {
  if (overTotal.has(url)) return { kind: "total" };
  if (isVideoAddress(url)) return null;
  const answer = knownPicture(url);
  return answer && "refusal" in answer ? answer.refusal : null;
}

const pixelsOf = (url: string): number => {
  const size = isVideoAddress(url) ? undefined : knownPicture(url);
  return size?.ok && size.size ? size.size.width * size.size.height : 0;
};

/** The address when it may be drawn, else "" (drawn as no picture): SVGs by their cost, bitmaps by their size. */
export function drawablePicture(url: string): string;
export function drawablePicture(url: string | undefined): string | undefined;
export function drawablePicture(url: string | undefined): string | undefined {
  const admitted = admittedPicture(url);
  return admitted && overTotal.has(admitted) ? "" : admitted;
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
  for (const t of templates)
    for (const u of [...drawnAtOnce(t), t.defaultImageUrl]) if (u && !isVideoAddress(u)) urls.add(u);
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
      overTotal.add(u);
      version++;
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
  // read once: a picture just picked was read by its picker
  const own = isVideoAddress(url) ? null : sizeRefusalOf(await pictureReadOnce(url));
  if (own) return own;
  await Promise.all(
    others.filter((u) => u !== url && !isBuiltIn(u) && !isVideoAddress(u)).map((u) => pictureReadOnce(u)),
  );
  const rest = [...new Set(others)].filter((u) => u !== url && !knownRefusal(u));
  const total = rest.reduce((sum, u) => sum + pixelsOf(u), pixelsOf(url));
  return total > TEMPLATE_MAX_PIXELS ? { kind: "total" } : null;
}

/** The pictures a template draws at once, as addresses. */
export const templatePictures = (t: Template | null | undefined): string[] => (t ? drawnAtOnce(t) : []);

const bounded = new WeakMap<Template, { version: string; template: Template }>();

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
  // what is known moves with each picture told and each refused for a total
  const now = `${version}:${picturesTold()}`;
  const memo = bounded.get(template);
  if (memo && memo.version === now) return memo.template;
  const layers = template.layers.map(withoutRefused);
  const defaultRefused = !!template.defaultImageUrl && !!knownRefusal(template.defaultImageUrl);
  const same = !defaultRefused && layers.every((l, i) => l === template.layers[i]);
  const out = same ? template : { ...template, layers, ...(defaultRefused ? { defaultImageUrl: "" } : {}) };
  bounded.set(template, { version: now, template: out });
  return out;
}

/** Forgets every address told (tests). */
export function forgetPictures(): void {
  overTotal.clear();
  forgetPictureAnswers();
  version++;
}
