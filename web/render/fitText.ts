// Automatic text sizing shared by every renderer: which layers size their text to the box, and the
// halving search that finds the size.
import type { TemplateLayer } from "../content/model";
import { DEFAULT_TEXT_BOX, fontStackForLayer } from "./layerText";

export const AUTO_FIT_MIN = 8;
export const AUTO_FIT_MAX = 300;
export const AUTO_FIT_STEPS = 14;
export const THUMBNAIL_FIT_STEPS = 12;
/** Share of the box height the text may fill when auto-fitted. */
export const AUTO_FIT_HEIGHT_SHARE = 0.94;
export const TEXT_LINE_HEIGHT = 1.55;

export function isAutoFitLayer(layer: Pick<TemplateLayer, "type" | "fontAutoScale" | "isDynamic">): boolean {
  if (layer.type !== "text") return false;
  return layer.fontAutoScale ?? layer.isDynamic ?? false;
}

/**
 * Halving search for the largest size in [lower, upper] that `fits`, in exactly `steps` steps
 * (midpoint rounded down); `initial` when none of the tried sizes fits.
 */
export function searchFitSize(
  fits: (size: number) => boolean,
  lower: number,
  upper: number,
  steps: number,
  initial: number,
): number {
  let lo = lower;
  let hi = upper;
  let result = initial;
  for (let i = 0; i < steps; i++) {
    if (lo > hi) break; // further steps would change nothing
    const mid = Math.floor((lo + hi) / 2);
    if (fits(mid)) {
      result = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return result;
}

// A cache keyed by the page: the hidden box each document measures in.
const measureBoxes = new WeakMap<Document, HTMLDivElement>();

function autoFitBox(): HTMLDivElement {
  const kept = measureBoxes.get(document);
  if (kept && kept.isConnected) return kept;
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  box.dataset.fitMeasure = "";
  Object.assign(box.style, {
    position: "fixed",
    top: "-9999px",
    left: "-9999px",
    visibility: "hidden",
    pointerEvents: "none",
    direction: "rtl",
    textAlign: "center",
    boxSizing: "content-box",
    padding: "0",
    margin: "0",
    border: "0",
  } satisfies Partial<CSSStyleDeclaration>);
  document.body.appendChild(box);
  measureBoxes.set(document, box);
  return box;
}

// Sizes already measured: a chorus between verses, or a step back, costs no second layout. Kept
// only where the page says when its fonts finish loading, which drops them all (a size measured
// with a fallback font would be wrong afterwards), and never while fonts are loading. A cache
// keyed by the page's fonts, then by the text and its box.
const FIT_CACHE_LIMIT = 256;
const fitCaches = new WeakMap<FontFaceSet, Map<string, number>>();

/** The sizes measured with the page's fonts; null where they cannot be kept now. */
function usableFitCache(): Map<string, number> | null {
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts || typeof fonts.addEventListener !== "function") return null;
  let cache = fitCaches.get(fonts);
  if (!cache) {
    const sizes = (cache = new Map<string, number>());
    fonts.addEventListener("loadingdone", () => sizes.clear());
    fitCaches.set(fonts, sizes);
  }
  return fonts.status !== "loading" ? cache : null;
}

/** The auto-fit font size, in whole design pixels, of a text in a layer's box. */
export function measureAutoFitSize(
  text: string,
  layer: Pick<TemplateLayer, "w" | "h" | "fontWeight" | "fontFamily" | "liturgyLanguage">,
): number {
  const fitCache = usableFitCache();
  const key = fitCache
    ? JSON.stringify([text, layer.w ?? null, layer.h ?? null, layer.fontWeight ?? null, fontStackForLayer(layer)])
    : "";
  if (fitCache) {
    const hit = fitCache.get(key);
    if (hit !== undefined) {
      // Most recently used last, so the oldest goes first when the cache is full.
      fitCache.delete(key);
      fitCache.set(key, hit);
      return hit;
    }
  }
  const size = measureUncached(text, layer);
  if (fitCache) {
    if (fitCache.size >= FIT_CACHE_LIMIT) fitCache.delete(fitCache.keys().next().value as string);
    fitCache.set(key, size);
  }
  return size;
}

function measureUncached(
  text: string,
  layer: Pick<TemplateLayer, "w" | "h" | "fontWeight" | "fontFamily" | "liturgyLanguage">,
): number {
  const box = autoFitBox();
  const s = box.style;
  s.width = `${layer.w ?? DEFAULT_TEXT_BOX.w}px`;
  s.overflow = "visible";
  s.height = "auto";
  s.lineHeight = String(TEXT_LINE_HEIGHT);
  s.whiteSpace = "pre-line";
  s.fontFamily = fontStackForLayer(layer);
  s.fontWeight = layer.fontWeight ?? "bold";
  box.textContent = text;
  const width = layer.w ?? DEFAULT_TEXT_BOX.w;
  const limit = AUTO_FIT_HEIGHT_SHARE * (layer.h ?? DEFAULT_TEXT_BOX.h);
  return searchFitSize(
    (size) => {
      s.fontSize = `${size}px`;
      // A word wider than the box does not wrap: it would spill past the box's edge, so it
      // counts as not fitting even when the height is fine.
      return box.scrollHeight <= limit && box.scrollWidth <= width;
    },
    AUTO_FIT_MIN,
    AUTO_FIT_MAX,
    AUTO_FIT_STEPS,
    AUTO_FIT_MIN,
  );
}

/**
 * The thumbnail variant: the largest size up to `maxSize` whose text fits `height`; `maxSize` for an
 * empty text and when not even 8 fits (the thumbnail then shows the layer's own size, clipped).
 */
export function fitFontSize(
  text: string,
  width: number,
  height: number,
  fontFamily: string,
  fontWeight: string,
  maxSize: number,
): number {
  if (!text) return maxSize;
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  Object.assign(box.style, {
    position: "absolute",
    visibility: "hidden",
    pointerEvents: "none",
    width: `${width}px`,
    height: "auto",
    whiteSpace: "pre-line",
    lineHeight: String(TEXT_LINE_HEIGHT),
    fontFamily,
    fontWeight,
  } satisfies Partial<CSSStyleDeclaration>);
  box.textContent = text;
  document.body.appendChild(box);
  try {
    return searchFitSize(
      (size) => {
        box.style.fontSize = `${size}px`;
        return box.scrollHeight <= height;
      },
      AUTO_FIT_MIN,
      maxSize,
      THUMBNAIL_FIT_STEPS,
      maxSize,
    );
  } finally {
    box.remove();
  }
}

export function verticalAlignToJustify(v: string | null | undefined): "flex-start" | "flex-end" | "center" {
  if (v === "top") return "flex-start";
  if (v === "bottom") return "flex-end";
  return "center";
}

/**
 * A text of everything that decides a template's auto-fit sizes apart from the texts shown: a
 * move, a colour or a visibility change leaves it equal, so nothing is measured again for them.
 */
export function fitInputsKey(layers: readonly TemplateLayer[], merges = true): string {
  let key = merges ? "m" : "-";
  for (const l of layers) {
    if (l.type !== "text") continue;
    // Two dynamic boxes may merge into one covering both: their places count then.
    const place = merges && l.isDynamic ? [l.x, l.y] : null;
    key += JSON.stringify([
      place,
      l.id,
      l.visible,
      l.w,
      l.h,
      l.fontFamily,
      l.fontWeight,
      l.liturgyLanguage,
      l.fontAutoScale,
      l.isDynamic,
      l.dynamicSource,
      l.isDynamic ? null : l.staticText,
    ]);
  }
  return key;
}
