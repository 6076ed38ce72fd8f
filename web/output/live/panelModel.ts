// What the live panel derives from the store: its preview's properties and the auto-fit sizes.
import type { LayerFontSizes, LiveSlide, OutputPreset, Slide, Template, TransitionType } from "../../content/model";
import { DESIGN_HEIGHT, DESIGN_WIDTH, getPresetTransition, type AppState } from "../../content/store";
import { isAutoFitLayer, measureAutoFitSize } from "../../render/fitText";
import { applyLanguageMerge, layerLanguageText } from "../../render/layerText";
import { canvasSizeFor } from "../../content/targets";
import { liturgyContentsOf, mediaOverlayOf, sharedParts } from "../../render/onAir";
import type { DrawOverlay, InstructionOverlay, MediaOverlay, TimerOverlay } from "../../render/payload";
import type { LiturgyContents } from "../../render/layerText";
import { layerVisibleIn } from "../../render/layerStyle";

export const PANEL_AUTO_FIT_SPAN = "zelmora:panel-auto-fit";
export const PREVIEW_RENDER_SPAN = "zelmora:preview-render";

/** What the console's preview of one preset draws. */
export interface OutputPreviewProps {
  template: Template | null;
  preset: OutputPreset | null;
  currentContent: string;
  nextContent?: string;
  prevContent?: string;
  verseReference?: string;
  liturgyContents?: LiturgyContents;
  isLiveRing?: boolean;
  timerOverlay?: TimerOverlay;
  instructionOverlay?: InstructionOverlay;
  drawOverlay?: DrawOverlay;
  transitionKey: string;
  transitionType: TransitionType | string;
  mediaOverlay?: MediaOverlay;
  videoPlaying?: boolean;
  videoCurrentTime?: number;
  canvasW?: number;
  canvasH?: number;
  computedFontSizes?: LayerFontSizes;
  fontAutoScale?: boolean;
  highlightLayerId?: string | null;
}

export type Measure = (text: string, layer: Template["layers"][number]) => number;

export function templateOf(s: Pick<AppState, "templates">, preset: OutputPreset | null | undefined): Template | null {
  return (preset?.templateId && s.templates.find((t) => t.id === preset.templateId)) || null;
}

/** The preview's media overlay: the payload's, labelled with the page on air. */
export function previewMediaOverlay(s: AppState): MediaOverlay | undefined {
  const overlay = mediaOverlayOf(s);
  if (!overlay || s.liveContentMode !== "media") return overlay;
  const file = s.mediaFiles.find((f) => f.id === s.liveMediaFileId);
  if (!file) return overlay;
  const label = file.pages?.[s.liveMediaPageIndex]?.label || file.name;
  // A document page not rendered yet stays a black cover with its label: the document itself
  // is no video.
  return { ...overlay, label };
}

export function previewPropsOf(
  s: AppState,
  preset: OutputPreset | null,
): Omit<OutputPreviewProps, "computedFontSizes" | "highlightLayerId"> {
  const shared = sharedParts(s);
  const canvas = preset
    ? canvasSizeFor(preset, s.connectedMonitors, s.currentMonitorSize)
    : { width: DESIGN_WIDTH, height: DESIGN_HEIGHT };
  const mediaOnAir = s.liveContentMode === "media";
  return {
    template: templateOf(s, preset),
    preset,
    currentContent: shared.content,
    nextContent: shared.nextContent,
    prevContent: shared.prevContent,
    verseReference: shared.verseReference,
    liturgyContents: shared.liturgyContents,
    isLiveRing: Boolean(preset?.isLive),
    timerOverlay: shared.timerOverlay,
    instructionOverlay: shared.instructionOverlay,
    drawOverlay: shared.drawOverlay,
    transitionKey: mediaOnAir ? `media-${s.liveMediaFileId}-${s.liveMediaPageIndex}` : (s.liveSlide?.id ?? "empty"),
    transitionType: getPresetTransition(preset, s.transitionType),
    mediaOverlay: previewMediaOverlay(s),
    videoPlaying: s.videoPlaying,
    videoCurrentTime: s.videoCurrentTime,
    canvasW: canvas.width,
    canvasH: canvas.height,
    fontAutoScale: s.fontAutoScale,
  };
}

/** Auto-fit sizes of the preview's text layers; empty without a template or with auto-fit off. */
export function autoFitSizes(
  template: Template | null,
  preset: Pick<OutputPreset, "layerVisibility"> | null,
  autoFit: boolean,
  liveSlide: LiveSlide | null,
  selectedSlide: Slide | null,
  measure: Measure = measureAutoFitSize,
): LayerFontSizes {
  const sizes: LayerFontSizes = {};
  if (!template || !autoFit) return sizes;
  const contents = liturgyContentsOf(liveSlide?.liturgy);
  const slideText = liveSlide?.content ?? selectedSlide?.content ?? "";
  const visible = layerVisibleIn(preset?.layerVisibility);
  const merged = applyLanguageMerge(template, contents, visible, slideText);
  for (const layer of merged.layers) {
    if (!isAutoFitLayer(layer)) continue;
    let text: string;
    if (layer.isDynamic) {
      text =
        layer.dynamicSource === "reference"
          ? (liveSlide?.reference ?? "")
          : layerLanguageText(layer, contents, slideText);
    } else {
      text = layer.staticText ?? "";
    }
    if (!text) continue;
    sizes[layer.id] = measure(text, layer);
  }
  return sizes;
}

/** Records a span as a User Timing measure (read by the benchmarks); never fails. */
export function recordSpan(name: string, start: number, end: number = performance.now()): void {
  try {
    performance.measure(name, { start, end });
  } catch {
    // no User Timing here
  }
  // Keep the buffer small: only the latest spans matter.
  try {
    if (performance.getEntriesByName(name, "measure").length > 1000) performance.clearMeasures(name);
  } catch {
    // nothing to trim
  }
}
