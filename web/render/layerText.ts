// Which text a layer shows, in which liturgy language and font, and which encoding of the built-in
// loop videos an element plays. Shared by every renderer of a template.
import type { Template, TemplateLayer } from "../content/model";
import { assetMediaUrl } from "../host/files";

/** The four language columns of a liturgy or Bible slide. */
export interface LiturgyContents {
  arabic: string;
  coptic: string;
  copticArabic: string;
  english: string;
}

export type LiturgyLanguage = NonNullable<TemplateLayer["liturgyLanguage"]>;

/** The live slide's texts that dynamic layers read. */
export interface SlideTexts {
  current?: string;
  next?: string;
  previous?: string;
  reference?: string;
}

export const DEFAULT_FONT_STACK = "Tajawal, sans-serif";
export const COPTIC_FONT_STACK = "'Coptic', 'Tajawal', sans-serif";

/** The default text box of a template, used where a layer lacks its own geometry. */
export const DEFAULT_TEXT_BOX = { x: 96, y: 220, w: 1728, h: 640 } as const;

export type VideoTier = "small" | "preview" | "full";
export const VIDEO_TIER_RANK: Record<VideoTier, number> = { small: 0, preview: 1, full: 2 };
/** The width of the ".small" files: the smallest that fills an element up to it. */
export const TIER_THRESHOLD_PX = 640;
export const TIER_UPGRADE_DELAY_MS = 250;
export const TIER_DOWNGRADE_DELAY_MS = 2000;
export const TIER_CHECK_INTERVAL_MS = 500;

export function hasLanguageText(contents: LiturgyContents | null | undefined): boolean {
  if (!contents) return false;
  return Boolean(contents.arabic || contents.coptic || contents.copticArabic || contents.english);
}

export function languageColumn(contents: LiturgyContents, language: LiturgyLanguage | null | undefined): string {
  switch (language) {
    case "coptic":
      return contents.coptic ?? "";
    case "copticArabic":
      return contents.copticArabic ?? "";
    case "english":
      return contents.english ?? "";
    default:
      return contents.arabic ?? "";
  }
}

export function layerLanguageText(
  layer: Pick<TemplateLayer, "liturgyLanguage">,
  contents: LiturgyContents | null | undefined,
  fallback: string,
): string {
  const lang = layer.liturgyLanguage;
  if (lang && contents) return languageColumn(contents, lang);
  // Without liturgy contents only the Arabic column has a stand-in: the slide's own text.
  if (lang && lang !== "arabic") return "";
  return fallback;
}

/** The text a layer shows for these slide texts; the liturgy columns count only where they hold text. */
export function resolveLayerText(
  layer: TemplateLayer,
  slideTexts: SlideTexts,
  contents: LiturgyContents | null | undefined,
): string {
  return layerTextOf(layer, {
    content: slideTexts.current,
    nextContent: slideTexts.next,
    prevContent: slideTexts.previous,
    verseReference: slideTexts.reference,
    liturgyContents: hasLanguageText(contents) ? contents : null,
  });
}

export function mergesMissingLanguage(template: Pick<Template, "mergeMissingLanguage">): boolean {
  return template.mergeMissingLanguage !== false;
}

export function mergeLanguageOf(layer: TemplateLayer): LiturgyLanguage | null {
  if (layer.type !== "text" || !layer.isDynamic) return null;
  if ((layer.dynamicSource ?? "current") === "reference") return null;
  return layer.liturgyLanguage ?? "arabic";
}

function boxOf(layer: TemplateLayer) {
  return {
    x: layer.x ?? DEFAULT_TEXT_BOX.x,
    y: layer.y ?? DEFAULT_TEXT_BOX.y,
    w: layer.w ?? DEFAULT_TEXT_BOX.w,
    h: layer.h ?? DEFAULT_TEXT_BOX.h,
  };
}

/**
 * A template with one Arabic and one other-language text box, on a slide that has text in only
 * one of them, collapses to one box covering both. Returns the template itself when nothing
 * changes.
 */
export function applyLanguageMerge(
  template: Template,
  contents: LiturgyContents | null | undefined,
  isVisible: (layer: TemplateLayer) => boolean = (layer) => layer.visible,
  plainText = "",
): Template {
  if (!mergesMissingLanguage(template)) return template;
  let texts: LiturgyContents;
  if (contents && hasLanguageText(contents)) texts = contents;
  else if (plainText.trim() !== "") texts = { arabic: plainText, coptic: "", copticArabic: "", english: "" };
  else return template;

  const candidates = template.layers.filter((l) => isVisible(l) && mergeLanguageOf(l) !== null);
  if (candidates.length !== 2) return template;
  const [a, b] = candidates;
  const langA = mergeLanguageOf(a)!;
  const langB = mergeLanguageOf(b)!;
  if (langA === langB) return template;
  const hasA = languageColumn(texts, langA).trim() !== "";
  const hasB = languageColumn(texts, langB).trim() !== "";
  if (hasA === hasB) return template;

  const keeper = hasA ? a : b;
  const dropped = hasA ? b : a;
  const k = boxOf(keeper);
  const d = boxOf(dropped);
  const x = Math.min(k.x, d.x);
  const y = Math.min(k.y, d.y);
  const union = {
    x,
    y,
    w: Math.max(k.x + k.w, d.x + d.w) - x,
    h: Math.max(k.y + k.h, d.y + d.h) - y,
  };
  return {
    ...template,
    layers: template.layers.filter((l) => l !== dropped).map((l) => (l === keeper ? { ...l, ...union } : l)),
  };
}

export function fontStackFor(fontFamily: string | null | undefined): string {
  if (!fontFamily) return DEFAULT_FONT_STACK;
  if (fontFamily.includes(",")) return fontFamily;
  return `"${fontFamily.replace(/["\\]/g, "")}", ${DEFAULT_FONT_STACK}`;
}

export function fontStackForLayer(layer: Pick<TemplateLayer, "liturgyLanguage" | "fontFamily">): string {
  if (layer.liturgyLanguage === "coptic") return COPTIC_FONT_STACK;
  return fontStackFor(layer.fontFamily);
}

export function isOutputPage(search: string = typeof window === "undefined" ? "" : window.location.search): boolean {
  return new URLSearchParams(search).has("outputMode");
}

/** The texts a drawing has for its layers; a place without a neighbour text leaves it out. */
export interface LayerTexts {
  content?: string;
  nextContent?: string;
  prevContent?: string;
  verseReference?: string;
  liturgyContents?: LiturgyContents | null;
}

/** The text a text layer shows for these texts. */
export function layerTextOf(
  layer: Pick<TemplateLayer, "isDynamic" | "staticText" | "dynamicSource" | "liturgyLanguage">,
  c: LayerTexts,
): string {
  if (!layer.isDynamic) return layer.staticText ?? "";
  const source = layer.dynamicSource ?? "current";
  if (source === "reference") return c.verseReference ?? "";
  const t = source === "next" ? c.nextContent : source === "previous" ? c.prevContent : c.content;
  return layerLanguageText(layer, c.liturgyContents, t ?? "");
}

const LOOP_VIDEO = /^\/assets\/background-videos\/loop(\d+)\.mp4$/;

export function isBuiltinLoopVideo(url: string | null | undefined): boolean {
  return typeof url === "string" && LOOP_VIDEO.test(url);
}

export function tierVideoUrl(url: string, tier: VideoTier): string {
  if (tier === "full") return url;
  const m = LOOP_VIDEO.exec(url);
  if (!m) return url;
  return `/assets/background-videos/loop${m[1]}.${tier}.mp4`;
}

export function videoTierForWidth(px: number, outputPage: boolean = isOutputPage()): VideoTier {
  if (outputPage) return "full";
  return px > TIER_THRESHOLD_PX ? "preview" : "small";
}

/**
 * The address a video or audio element loads: asset keys ("/assets/…") at the given tier through
 * the host's file listener (the web view plays media only over http), every other address
 * unchanged. Images load from the page's own origin and never need this.
 */
export function mediaSourceUrl(url: string, tier: VideoTier = "full"): string {
  if (!url) return url;
  if (url.startsWith("/assets/")) return assetMediaUrl(tierVideoUrl(url, tier));
  return url;
}
