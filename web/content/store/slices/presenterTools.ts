// Presenter tools over the output: the timer, the instruction text and drawing, and the font
// sizes the output measured.
import type { StateCreator } from "zustand";
import type { PresenterToolsFields, PresenterToolsSlice } from "../types";
import { sanitizeInstructionHtml } from "../../sanitize";
import type { AppState } from "../state";

export function presenterToolsInitial(): PresenterToolsFields {
  return {
    activeToolOverlay: null,
    timerEnabled: false,
    timerMode: "up",
    timerSeconds: 0,
    timerInitial: 300,
    timerRunning: false,
    timerPosition: "bottom-right",
    timerFontSize: 120,
    timerTitle: "",
    timerTitlePosition: "above",
    timerBgColor: "rgba(0,0,0,0.88)",
    instructionFontSize: 64,
    instructionHtml: "",
    instructionBgColor: "rgba(0,0,0,0.88)",
    instructionRunning: false,
    drawStrokes: [],
    drawColor: "#ff0000",
    drawSize: 4,
    drawMode: "pen",
    drawVisible: false,
  };
}

export const createPresenterToolsSlice: StateCreator<AppState, [], [], PresenterToolsSlice> = (set, get) => ({
  ...presenterToolsInitial(),

  setActiveToolOverlay(t) {
    set({ activeToolOverlay: t });
  },
  setTimerEnabled(b) {
    set({ timerEnabled: b });
  },
  setTimerMode(m) {
    set({ timerMode: m, timerSeconds: m === "down" ? get().timerInitial : 0, timerRunning: false });
  },
  setTimerInitial(seconds) {
    set(get().timerMode === "down" ? { timerInitial: seconds, timerSeconds: seconds } : { timerInitial: seconds });
  },
  setTimerPosition(p) {
    set({ timerPosition: p });
  },
  startTimer() {
    set({ timerRunning: true, timerEnabled: true });
  },
  pauseTimer() {
    set({ timerRunning: false });
  },
  resetTimer() {
    const s = get();
    set({ timerRunning: false, timerSeconds: s.timerMode === "down" ? s.timerInitial : 0 });
  },
  tickTimer() {
    const s = get();
    if (!s.timerRunning) return;
    if (s.timerMode !== "down") {
      set({ timerSeconds: s.timerSeconds + 1 });
      return;
    }
    const next = Math.max(0, s.timerSeconds - 1);
    set(next === 0 ? { timerSeconds: 0, timerRunning: false } : { timerSeconds: next });
  },
  setTimerFontSize(px) {
    set({ timerFontSize: px });
  },
  setTimerTitle(t) {
    set({ timerTitle: t });
  },
  setTimerTitlePosition(p) {
    set({ timerTitlePosition: p });
  },
  setTimerBgColor(c) {
    set({ timerBgColor: c });
  },
  setInstructionHtml(html) {
    set({ instructionHtml: sanitizeInstructionHtml(html) });
  },
  setInstructionFontSize(px) {
    set({ instructionFontSize: px });
  },
  setInstructionBgColor(c) {
    set({ instructionBgColor: c });
  },
  setInstructionRunning(b) {
    set({ instructionRunning: b });
  },
  setDrawStrokes(strokes) {
    set({ drawStrokes: strokes });
  },
  setDrawColor(c) {
    set({ drawColor: c });
  },
  setDrawSize(px) {
    set({ drawSize: px });
  },
  setDrawMode(m) {
    set({ drawMode: m });
  },
  setDrawVisible(b) {
    set({ drawVisible: b });
  },
  clearDrawStrokes() {
    set({ drawStrokes: [] });
  },
});
