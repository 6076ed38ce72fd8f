// What is on air, read from one store snapshot: the live text and its neighbours, the liturgy
// columns, the media over the template and the presenter tools' overlays. The live windows'
// payload, the console's preview, the web remote screen's frames and the editor's sample texts
// all take these parts from here, so that they agree on what is shown. They read the store's fields
// only (no store method, whose reads a caller could not see), and `ON_AIR_FIELDS` lists every field
// they read: whoever draws from them redraws when one of those changes.
import type { LiturgySlide, OutputPreset, SlideLiturgy } from "../content/model";
import { getPresetTransition, presetTemplateOf, selectedSongOf, type AppState } from "../content/store";
import { boundedTemplate, drawablePicture } from "../content/bitmapBound";
import { isVideoAddress } from "./layerStyle";
import { getVirtualSlides } from "../content/songs";
import { canvasSizeFor } from "../content/targets";
import type { LiturgyContents } from "./layerText";
import type { DrawOverlay, InstructionOverlay, LiveContentPayload, MediaOverlay, TimerOverlay } from "./payload";

type Store = AppState;

const two = (n: number) => String(n).padStart(2, "0");

/** 307 → "05:07"; from one hour on 3907 → "1:05:07". */
export function timerLabel(totalSeconds: number): string {
  const t = Math.max(0, Math.floor(Number.isFinite(totalSeconds) ? totalSeconds : 0));
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  const sec = t % 60;
  return h > 0 ? `${h}:${two(m)}:${two(sec)}` : `${two(m)}:${two(sec)}`;
}

/** The language columns of a liturgy (or bilingual Bible) record, each empty when absent. */
export function liturgyContentsOf(record: SlideLiturgy | LiturgySlide | null | undefined): LiturgyContents | undefined {
  if (!record) return undefined;
  return {
    arabic: record.Arabic ?? "",
    coptic: record.Coptic ?? "",
    copticArabic: record.CopticArabic ?? "",
    english: record.English ?? "",
  };
}

/** The texts before and after the selected slide in the selected song (an index below 0 counts as 0). */
export function neighbourTexts(s: Store): { next: string; previous: string } {
  const song = selectedSongOf(s);
  if (!song) return { next: "", previous: "" };
  const virtual = getVirtualSlides(song, s.slideChunkSize);
  const at = s.selectedVirtualIndex < 0 ? 0 : s.selectedVirtualIndex;
  return {
    next: virtual[at + 1]?.content ?? "",
    previous: at > 0 ? (virtual[at - 1]?.content ?? "") : "",
  };
}

/** The media over the template; a document page not drawn yet is a labelled cover without an address. */
export function mediaOverlayOf(s: Store): MediaOverlay | undefined {
  const mediaOnAir = s.liveContentMode === "media";
  if (!mediaOnAir && s.liveSlide?.background) return { type: "image", url: drawablePicture(s.liveSlide.background) };
  if (!mediaOnAir || !s.liveMediaFileId) return undefined;
  const file = s.mediaFiles.find((f) => f.id === s.liveMediaFileId);
  if (!file) return undefined;
  if (file.type === "image") return file.url ? { type: "image", url: drawablePicture(file.url) } : undefined;
  if (file.type === "pdf" || file.type === "ppt") {
    const pages = s.slideImages[file.id];
    const at = s.liveMediaPageIndex;
    const page = pages?.[at];
    if (!page) return { type: "video", url: "", label: file.name };
    const ahead = [pages[at + 1], pages[at - 1]].filter((u): u is string => !!u && u !== page);
    return ahead.length > 0 ? { type: "image", url: page, ahead } : { type: "image", url: page };
  }
  return { type: "video", url: file.url || "", label: file.name };
}

/** The texts on air and the live slide's liturgy columns, whatever else is shown over them. */
export interface OnAirTexts {
  content: string;
  nextContent: string;
  prevContent: string;
  verseReference: string;
  liturgyContents?: LiturgyContents;
}

/** The live slide's texts (the selected slide's before one is live) and its neighbours. */
export function onAirTexts(s: Store): OnAirTexts {
  const live = s.liveSlide;
  const { next, previous } = neighbourTexts(s);
  const out: OnAirTexts = {
    content: live?.content ?? selectedSongOf(s)?.slides[s.selectedSlideIndex]?.content ?? "",
    nextContent: next,
    prevContent: previous,
    verseReference: live?.reference ?? "",
  };
  const liturgy = liturgyContentsOf(live?.liturgy);
  if (liturgy) out.liturgyContents = liturgy;
  return out;
}

/** A preset's font rules: its own auto-fit flag, else the console's; its font delta, else none. */
export function presetFontRules(
  s: Pick<Store, "fontAutoScale">,
  preset: Pick<OutputPreset, "fontAutoScale" | "fontDelta"> | null | undefined,
): { fontAutoScale: boolean; fontDelta: number } {
  return { fontAutoScale: preset?.fontAutoScale ?? s.fontAutoScale, fontDelta: preset?.fontDelta ?? 0 };
}

/** The parts every live preset shares, read from one store snapshot. */
export interface SharedParts extends OnAirTexts {
  transitionKey: string;
  mediaOverlay?: MediaOverlay;
  timerOverlay?: TimerOverlay;
  instructionOverlay?: InstructionOverlay;
  drawOverlay?: DrawOverlay;
}

export function sharedParts(s: Store): SharedParts {
  const mediaOnAir = s.liveContentMode === "media";
  const live = s.liveSlide;
  const out: SharedParts = {
    content: "",
    nextContent: "",
    prevContent: "",
    verseReference: "",
    transitionKey: live ? live.id : "empty",
  };
  if (!mediaOnAir) Object.assign(out, onAirTexts(s));
  const media = mediaOverlayOf(s);
  if (media) out.mediaOverlay = media;
  if (s.timerRunning) {
    out.timerOverlay = {
      label: timerLabel(s.timerSeconds),
      bgColor: s.timerBgColor,
      fontSize: s.timerFontSize,
      title: s.timerTitle,
      titlePosition: s.timerTitlePosition,
    };
  }
  if (s.instructionRunning) {
    out.instructionOverlay = {
      html: s.instructionHtml,
      bgColor: s.instructionBgColor,
      fontSize: s.instructionFontSize,
    };
  }
  if (s.drawVisible && s.drawStrokes.length > 0) out.drawOverlay = { strokes: s.drawStrokes };
  return out;
}

/** The payload parts of one preset (all but the template bookkeeping and the live video state). */
export type PresetParts = Omit<
  LiveContentPayload,
  "presetId" | "templateSame" | "videoPlaying" | "videoLoop" | "videoCurrentTime"
>;

/**
 * The parts of one preset: its template, canvas, screen mode, transition and font rules over the
 * shared parts.
 */
export function presetParts(s: Store, preset: OutputPreset, shared: SharedParts): PresetParts {
  // another process draws it: the pictures refused here go with no address
  const template = boundedTemplate(presetTemplateOf(s, preset));
  const { width, height } = canvasSizeFor(preset, s.connectedMonitors, s.currentMonitorSize);
  const mode = preset.screenMode ?? "current";
  const { timerOverlay, instructionOverlay, drawOverlay, mediaOverlay, ...text } = shared;
  const parts: PresetParts = {
    ...text,
    template,
    isBlank: mode === "black",
    isDefault: mode === "default",
    transitionType: getPresetTransition(preset, s.transitionType),
    canvasW: width,
    canvasH: height,
    layerVisibility: preset.layerVisibility ?? {},
    ...presetFontRules(s, preset),
  };
  if (mode === "default") {
    // the default screen may be a video, drawn by a player: only a picture is told
    const url = template?.defaultImageUrl ?? "";
    parts.defaultImageUrl = isVideoAddress(url) ? url : drawablePicture(url);
  }
  if (mediaOverlay) parts.mediaOverlay = mediaOverlay;
  if (mode === "current") {
    if (timerOverlay) parts.timerOverlay = timerOverlay;
    if (instructionOverlay) parts.instructionOverlay = instructionOverlay;
    if (drawOverlay) parts.drawOverlay = drawOverlay;
  }
  return parts;
}

/** The fields of the slide on air: its texts, the media over it, the presets, templates and canvas. */
export const ON_AIR_SLIDE_FIELDS = [
  "liveSlide",
  "liveContentMode",
  "liveMediaFileId",
  "liveMediaPageIndex",
  "mediaFiles",
  "slideImages",
  "selectedSongId",
  "selectedSlideIndex",
  "selectedVirtualIndex",
  "songs",
  "ephemeralSong",
  "slideChunkSize",
  "templates",
  "outputPresets",
  "transitionType",
  "fontAutoScale",
  "connectedMonitors",
  "currentMonitorSize",
] as const satisfies readonly (keyof Store)[];

/** The fields of the presenter tools' overlays, which change every second or every stroke. */
export const ON_AIR_TOOL_FIELDS = [
  "timerRunning",
  "timerSeconds",
  "timerBgColor",
  "timerFontSize",
  "timerTitle",
  "timerTitlePosition",
  "instructionRunning",
  "instructionHtml",
  "instructionBgColor",
  "instructionFontSize",
  "drawStrokes",
  "drawVisible",
] as const satisfies readonly (keyof Store)[];

/**
 * Every store field `sharedParts`, `presetParts` and `presetFontRules` read (a test records their
 * reads and holds this list to them). A drawing that shows no tool overlay (the remote screen, the
 * drawing stage, the editor) follows the slide's fields alone, and is not redrawn on each tick.
 */
export const ON_AIR_FIELDS = [...ON_AIR_SLIDE_FIELDS, ...ON_AIR_TOOL_FIELDS] as const;
