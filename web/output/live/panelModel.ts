// What the live panel derives from the store: its preview's properties.
import type { OutputPreset, Template, TransitionType } from "../../content/model";
import { DESIGN_HEIGHT, DESIGN_WIDTH, getPresetTransition, shownTemplate, type AppState } from "../../content/store";
import { mediaOverlayOf, presetFontRules, presetParts, sharedParts } from "../../render/onAir";
import type { DrawOverlay, InstructionOverlay, MediaOverlay, TimerOverlay } from "../../render/payload";
import type { LiturgyContents } from "../../render/layerText";

/** User Timing spans of the preview's text measure and of its render (read by the benchmarks). */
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
  /** The preset's font rules, as its payload carries them. */
  fontAutoScale?: boolean;
  fontDelta?: number;
  highlightLayerId?: string | null;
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

export function previewPropsOf(s: AppState, preset: OutputPreset | null): Omit<OutputPreviewProps, "highlightLayerId"> {
  const shared = sharedParts(s);
  // The preset's own parts as its payload has them; the overlays whatever the screen mode.
  const parts = preset ? presetParts(s, preset, shared) : null;
  const mediaOnAir = s.liveContentMode === "media";
  return {
    template: parts ? shownTemplate(s, parts.template) : null,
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
    transitionType: parts?.transitionType ?? getPresetTransition(null, s.transitionType),
    mediaOverlay: previewMediaOverlay(s),
    videoPlaying: s.videoPlaying,
    videoCurrentTime: s.videoCurrentTime,
    canvasW: parts?.canvasW ?? DESIGN_WIDTH,
    canvasH: parts?.canvasH ?? DESIGN_HEIGHT,
    ...(parts ? { fontAutoScale: parts.fontAutoScale, fontDelta: parts.fontDelta } : presetFontRules(s, undefined)),
  };
}
