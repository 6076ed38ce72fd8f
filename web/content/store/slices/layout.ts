// Layout and appearance: the section, the column widths, the theme, the text scale, the mode,
// the interface zoom, the number-jump switches and the open overlay.
import type { StateCreator } from "zustand";
import type { LayoutFields, LayoutSlice } from "../types";
import { autoPanelWidth, initialPanelWidth, type AppState } from "../state";
import { clampUiZoom, resolveUiZoom, stepUiZoomValue } from "../uiZoom";

const LIBRARY_COLUMN_WIDTH = 240;
const FRAME_GUTTER = 48;

/** The column widths follow the window the page opens in. */
export function layoutInitial(): LayoutFields {
  const width = initialPanelWidth();
  return {
    activeSection: "songs",
    contentColumnMode: "song",
    outputWidth: width,
    slidesWidth: width,
    panelsUserSized: false,
    libraryWidth: 240,
    theme: "dark",
    fontSize: "md",
    appMode: "advanced",
    uiZoom: "auto",
    uiZoomAuto: null,
    numberJump: { songs: false, bible: false, liturgy: false, media: false },
    overlay: null,
  };
}

/** Limits a column width so that the other columns keep their room. */
export function clampPanelWidth(value: number, least: number, other: number): number {
  const room =
    typeof window === "undefined" || typeof window.innerWidth !== "number"
      ? 640
      : window.innerWidth - other - LIBRARY_COLUMN_WIDTH - FRAME_GUTTER;
  return Math.round(Math.min(Math.max(least, room), Math.max(least, value)));
}

export const createLayoutSlice: StateCreator<AppState, [], [], LayoutSlice> = (set, get) => ({
  ...layoutInitial(),

  setActiveSection(section) {
    set({ activeSection: section });
  },
  setContentColumnMode(mode) {
    if (get().contentColumnMode !== mode) set({ contentColumnMode: mode });
  },
  setAutoPanelWidths(innerWidth) {
    const s = get();
    if (s.panelsUserSized) return;
    const w = autoPanelWidth(innerWidth);
    if (s.outputWidth !== w || s.slidesWidth !== w) set({ outputWidth: w, slidesWidth: w });
  },
  setOutputWidth(w) {
    set({ outputWidth: clampPanelWidth(w, 160, get().slidesWidth) });
  },
  setSlidesWidth(w) {
    set({ slidesWidth: clampPanelWidth(w, 140, get().outputWidth) });
  },
  setLibraryWidth(w) {
    set({ libraryWidth: Math.min(600, Math.max(180, w)) });
  },
  resizeOutput(dx) {
    const s = get();
    set({ outputWidth: clampPanelWidth(s.outputWidth + dx, 160, s.slidesWidth), panelsUserSized: true });
  },
  resizeSlides(dx) {
    const s = get();
    set({ slidesWidth: clampPanelWidth(s.slidesWidth + dx, 140, s.outputWidth), panelsUserSized: true });
  },

  setTheme(t) {
    set({ theme: t });
  },
  setFontSize(size) {
    set({ fontSize: size });
  },
  setAppMode(m) {
    set({ appMode: m });
  },
  setUiZoom(z) {
    set({ uiZoom: z === "auto" ? "auto" : clampUiZoom(z) });
  },
  stepUiZoom(direction) {
    const s = get();
    set({ uiZoom: stepUiZoomValue(resolveUiZoom(s.uiZoom, s.uiZoomAuto), direction) });
  },
  setUiZoomAuto(z) {
    set({ uiZoomAuto: z });
  },
  setNumberJump(kind, on) {
    set({ numberJump: { ...get().numberJump, [kind]: on } });
  },
  openOverlay(name) {
    if (get().overlay !== name) set({ overlay: name });
  },
  closeOverlay(name) {
    if (get().overlay === name) set({ overlay: null });
  },
});
