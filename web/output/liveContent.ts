// What the console sends each live output window: one self-contained payload per preset, sent on
// every change of what is on air, and in full when a window says it is ready.
import { useEffect } from "react";
import { useAppStore, getPresetTransition } from "../content/store";
import { getVirtualSlides } from "../content/songs";
import type { OutputPreset, Template } from "../content/model";
import { canvasSizeFor } from "../content/targets";
import { emitTo, listen } from "../host/bridge";
import type { LiturgyContents } from "../render/layerText";

export type { LiturgyContents } from "../render/layerText";

export type {
  CanvasContent,
  DrawOverlay,
  InstructionOverlay,
  LiveContentPayload,
  MediaOverlay,
  TimerOverlay,
} from "../render/payload";
import type {
  DrawOverlay,
  InstructionOverlay,
  LiveContentPayload,
  MediaOverlay,
  TimerOverlay,
} from "../render/payload";

type Store = ReturnType<typeof useAppStore.getState>;

/** Preset id → the template object its window got last (null counts); shared with the window manager. */
export const sentTemplates = new Map<string, Template | null>();

/** Whether the preset's window already holds this very template object. */
export function templateSame(presetId: string, template: Template | null): boolean {
  return sentTemplates.has(presetId) && sentTemplates.get(presetId) === template;
}

const two = (n: number) => String(n).padStart(2, "0");

/** 307 → "05:07"; from one hour on 3907 → "1:05:07". */
export function timerLabel(totalSeconds: number): string {
  const t = Math.max(0, Math.floor(Number.isFinite(totalSeconds) ? totalSeconds : 0));
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  const sec = t % 60;
  return h > 0 ? `${h}:${two(m)}:${two(sec)}` : `${two(m)}:${two(sec)}`;
}

/** A live preset that has a window to send to. */
export function isPayloadTarget(p: OutputPreset): boolean {
  return p.isLive && !!p.screenTarget && p.screenTarget !== "none" && p.screenTarget !== "remote-screen";
}

export function mediaOverlayOf(s: Store): MediaOverlay | undefined {
  const mediaOnAir = s.liveContentMode === "media";
  if (!mediaOnAir && s.liveSlide?.background) return { type: "image", url: s.liveSlide.background };
  if (!mediaOnAir || !s.liveMediaFileId) return undefined;
  const file = s.mediaFiles.find((f) => f.id === s.liveMediaFileId);
  if (!file) return undefined;
  if (file.type === "image") return file.url ? { type: "image", url: file.url } : undefined;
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

/** The parts every live preset shares, read from one store snapshot. */
export interface SharedParts {
  content: string;
  nextContent: string;
  prevContent: string;
  verseReference: string;
  transitionKey: string;
  liturgyContents?: LiturgyContents;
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
  if (!mediaOnAir) {
    const song = s.getSelectedSong();
    const virtual = song ? getVirtualSlides(song, s.slideChunkSize) : [];
    const at = s.selectedVirtualIndex < 0 ? 0 : s.selectedVirtualIndex;
    out.content = live?.content ?? s.getSelectedSlide()?.content ?? "";
    out.nextContent = virtual[at + 1]?.content ?? "";
    out.prevContent = at > 0 ? (virtual[at - 1]?.content ?? "") : "";
    out.verseReference = live?.reference ?? "";
    const l = live?.liturgy;
    if (l) {
      out.liturgyContents = {
        arabic: l.Arabic ?? "",
        coptic: l.Coptic ?? "",
        copticArabic: l.CopticArabic ?? "",
        english: l.English ?? "",
      };
    }
  }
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
  "presetId" | "templateSame" | "fontAutoScale" | "fontDelta" | "videoPlaying" | "videoLoop" | "videoCurrentTime"
>;

export function presetParts(s: Store, preset: OutputPreset, shared: SharedParts): PresetParts {
  const template = (preset.templateId && s.templates.find((t) => t.id === preset.templateId)) || null;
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
  };
  if (mode === "default") parts.defaultImageUrl = template?.defaultImageUrl ?? "";
  if (mediaOverlay) parts.mediaOverlay = mediaOverlay;
  if (mode === "current") {
    if (timerOverlay) parts.timerOverlay = timerOverlay;
    if (instructionOverlay) parts.instructionOverlay = instructionOverlay;
    if (drawOverlay) parts.drawOverlay = drawOverlay;
  }
  return parts;
}

/** Completes one payload and sends it to the preset's window; never throws. */
export function sendLiveContent(preset: OutputPreset, parts: PresetParts): LiveContentPayload {
  const s = useAppStore.getState();
  const same = templateSame(preset.id, parts.template);
  sentTemplates.set(preset.id, parts.template);
  const payload: LiveContentPayload = {
    presetId: preset.id,
    ...parts,
    template: same ? null : parts.template,
    templateSame: same,
    fontAutoScale: preset.fontAutoScale ?? s.fontAutoScale,
    fontDelta: preset.fontDelta ?? 0,
    videoPlaying: s.videoPlaying,
    videoLoop: s.videoLoop,
    videoCurrentTime: s.videoCurrentTime,
  };
  try {
    void emitTo(`output-${preset.id}`, "live-content", payload).catch(() => {});
  } catch {
    // no window or no host: the next change or ready catches up
  }
  return payload;
}

/** One payload to every live preset that has a window. */
export function sendToLivePresets(s: Store = useAppStore.getState()): void {
  const targets = s.outputPresets.filter(isPayloadTarget);
  if (targets.length === 0) return;
  const shared = sharedParts(s);
  for (const preset of targets) sendLiveContent(preset, presetParts(s, preset, shared));
}

/** A window that started or resumed gets the full payload, template included. */
export function sendFullPayload(presetId: string): void {
  sentTemplates.delete(presetId);
  const s = useAppStore.getState();
  const preset = s.outputPresets.find((p) => p.id === presetId);
  if (!preset || !preset.isLive) return;
  sendLiveContent(preset, presetParts(s, preset, sharedParts(s)));
}

/** Store fields whose change resends to the live windows. */
export const LIVE_CONTENT_FIELDS = [
  "liveSlide",
  "isBlank",
  "transitionType",
  "outputPresets",
  "templates",
  "fontAutoScale",
  "liveContentMode",
  "liveMediaFileId",
  "liveMediaPageIndex",
  "slideImages",
  "videoPlaying",
  "videoCurrentTime",
  "videoLoop",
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
  "selectedLiturgySlideIndex",
  "selectedLiturgySlides",
  // The canvas and the neighbouring texts depend on these too.
  "connectedMonitors",
  "currentMonitorSize",
  "slideChunkSize",
  "selectedSongId",
  "selectedSlideIndex",
  "selectedVirtualIndex",
  "songs",
  "mediaFiles",
] as const satisfies readonly (keyof Store)[];

export function liveContentChanged(a: Store, b: Store): boolean {
  for (const k of LIVE_CONTENT_FIELDS) if (a[k] !== b[k]) return true;
  return false;
}

function startSender(): () => void {
  sendToLivePresets();
  const unsubscribe = useAppStore.subscribe((now, before) => {
    if (liveContentChanged(now, before)) sendToLivePresets(now);
  });
  let unlisten: (() => void) | null = null;
  let stopped = false;
  listen<{ presetId?: string }>("output-window-ready", (e) => {
    const id = e.payload?.presetId;
    if (typeof id === "string") sendFullPayload(id);
  }).then(
    (un) => (stopped ? un() : (unlisten = un)),
    () => {},
  );
  return () => {
    stopped = true;
    unsubscribe();
    unlisten?.();
  };
}

/** Keeps every live output window in step with the store, from mount to unmount. */
export function useLiveContentSender(): void {
  useEffect(() => startSender(), []);
}
