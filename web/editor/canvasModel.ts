// What the editor's canvas shows: its size and scales, the view zoom, the sample texts of the
// console's current content and the text and font size each text layer gets.
import type { LayerFontSizes, TemplateLayer } from "../content/model";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../content/store/defaults";
import { activeCanvasOf, activePresetOf, useAppStore } from "../content/store";
import {
  hasLanguageText,
  layerTextOf,
  resolveLayerText,
  type LayerTexts,
  type LiturgyContents,
} from "../render/layerText";
import { layerFontSize, measureTemplateSizes } from "../render/layerStyle";
import { liturgyContentsOf, onAirTexts, presetFontRules } from "../render/onAir";

type Store = ReturnType<typeof useAppStore.getState>;

export const FALLBACK_CURRENT = "الرب راعيَّ فلا يعوزني شيء";
export const FALLBACK_REFERENCE = "متى 11:1";
export const EMPTY_TEXT_HINT = "معاينة النص";
export const MIN_ZOOM = 0.05;
export const ZOOM_MARGIN = 16;

export interface CanvasScales {
  W: number;
  H: number;
  sx: number;
  sy: number;
  s: number;
}

export function canvasScales(W: number, H: number): CanvasScales {
  const sx = W / DESIGN_WIDTH;
  const sy = H / DESIGN_HEIGHT;
  return { W, H, sx, sy, s: Math.min(sx, sy) };
}

/** The editor canvas: the active preset's canvas, else the design size. */
export function editorCanvas(s: Store): CanvasScales {
  const { width, height } = activeCanvasOf(s);
  return canvasScales(width, height);
}

/** The zoom that fits the canvas into its area; a collapsed area keeps the previous zoom. */
export function fitZoom(areaW: number, areaH: number, W: number, H: number, previous: number): number {
  if (!(areaW > 0) || !(areaH > 0)) return previous;
  return Math.max(MIN_ZOOM, Math.min((areaW - ZOOM_MARGIN) / W, (areaH - ZOOM_MARGIN) / H));
}

export interface SampleTexts {
  current: string;
  next: string;
  previous: string;
  reference: string;
  /** The selected liturgy record's columns, or null without one. */
  liturgy: LiturgyContents | null;
  /** The current text without the stand-in sentence (for measuring). */
  currentRaw: string;
}

/**
 * The editor's samples: the texts on air as the live windows get them (the same neighbours and
 * reference), except that the liturgy columns follow the selection, and so does the current text
 * where slides are not split, so that a template can be tried on what is picked before it goes on
 * air; an empty console shows a stand-in sentence.
 */
export function sampleTexts(s: Store): SampleTexts {
  const onAir = onAirTexts(s);
  const selected = s.getSelectedSlide();
  const live = s.slideChunkSize > 0 && s.liveSlide !== null;
  const currentRaw = live ? onAir.content : (selected?.content ?? "");
  const record = s.selectedLiturgySlideIndex >= 0 ? s.selectedLiturgySlides[s.selectedLiturgySlideIndex] : undefined;
  return {
    current: live || selected !== null ? currentRaw : FALLBACK_CURRENT,
    currentRaw,
    next: onAir.nextContent,
    previous: onAir.prevContent,
    reference: onAir.verseReference,
    liturgy: liturgyContentsOf(record) ?? null,
  };
}

const marker = (text: string) => `‹ ${text} ›`;
const SOURCE_MARKERS = { current: "العدد الحالي", next: "العدد التالي", previous: "العدد السابق" } as const;

/**
 * The text a text layer shows on the editor canvas, by the live windows' rule over the samples
 * (the liturgy columns only where they hold text); a dynamic layer without text shows a marker
 * of what it would show (empty: the faint hint is shown).
 */
export function editorLayerText(layer: TemplateLayer, t: SampleTexts): string {
  const reference = t.reference || FALLBACK_REFERENCE;
  const text = resolveLayerText(
    layer,
    { current: t.current, next: t.next, previous: t.previous, reference },
    t.liturgy,
  );
  if (text || !layer.isDynamic) return text;
  const lang = layer.liturgyLanguage;
  if (lang && (hasLanguageText(t.liturgy) || lang !== "arabic")) return marker(lang);
  const source = layer.dynamicSource ?? "current";
  return source === "reference" ? "" : marker(SOURCE_MARKERS[source]);
}

/** The texts measured in the editor: the live windows' over the samples, without the stand-in sentence. */
function measuredTexts(t: SampleTexts): LayerTexts {
  return {
    content: t.currentRaw,
    nextContent: t.next,
    prevContent: t.previous,
    verseReference: t.reference || FALLBACK_REFERENCE,
    liturgyContents: t.liturgy,
  };
}

/** The text measured for an auto-fit layer in the editor. */
export function measuredTextOf(layer: TemplateLayer, t: SampleTexts): string {
  return layerTextOf(layer, measuredTexts(t));
}

/** The outputs' measure over the samples, for every layer: the editor draws hidden layers too. */
export function measureEditorSizes(layers: TemplateLayer[], t: SampleTexts): LayerFontSizes {
  return measureTemplateSizes({ layers }, measuredTexts(t), () => true);
}

/** Design font size of a text layer on the editor canvas (before × s): the output's rule. */
export const editorFontSize = layerFontSize;

/** Screen auto-fit flag and font delta of the active preset. */
export function screenFontRules(s: Store): { autoFit: boolean; delta: number } {
  const { fontAutoScale, fontDelta } = presetFontRules(s, activePresetOf(s));
  return { autoFit: fontAutoScale, delta: fontDelta };
}
