// The console's keyboard: global shortcuts, keys forwarded by output windows and the number jump.
import { useEffect } from "react";
import { activePresetOf, SLIDE_STEP_MAX_AGE_MS, useAppStore } from "../content/store";
import { getVirtualSlides } from "../content/songs";
import { isBibleSongId, isLiturgySongId, slideIndexFromId, type ScreenMode, type VirtualSlide } from "../content/model";
import type { NumberJumpKind } from "../content/store";
import { getCurrentWindow } from "../host/windows";
import { handleUiZoomKey } from "./uiZoomKeys";
import { FOCUS_LIBRARY_SEARCH_EVENT, KEYNAV_ATTR } from "../ui/listNav";
import { useNumberJumpStore } from "../ui/numberJump";

/** Shows the songs section and asks its list to focus and select its search box. */
export function focusLibrarySearch(): void {
  const s = useAppStore.getState();
  if (s.activeSection !== "songs") s.setActiveSection("songs");
  const fire = () => window.dispatchEvent(new Event(FOCUS_LIBRARY_SEARCH_EVENT));
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(fire);
  else setTimeout(fire, 0);
}

// ---- number jump -------------------------------------------------------------------------

export const NUMBER_JUMP_MISS_MS = 1500;
const MAX_DIGITS = 4;

/** The number a jump missed, shown for a while: one timer per page, restarted by each miss. */
class MissedNumber {
  private timer: ReturnType<typeof setTimeout> | null = null;

  show(n: number): void {
    this.stopTimer();
    useNumberJumpStore.getState().setMissed(n);
    this.timer = setTimeout(() => {
      this.timer = null;
      useNumberJumpStore.getState().setMissed(null);
    }, NUMBER_JUMP_MISS_MS);
  }

  stopTimer(): void {
    if (this.timer === null) return;
    clearTimeout(this.timer);
    this.timer = null;
  }
}

const pageMissedNumber = new MissedNumber();

export function clearNumberJump(): void {
  pageMissedNumber.stopTimer();
  useNumberJumpStore.getState().clear();
}

function setDigits(digits: string): void {
  useNumberJumpStore.getState().setDigits(digits);
}

export const NUMBER_JUMP_LABELS: Record<NumberJumpKind, string> = {
  songs: "الشريحة",
  liturgy: "الشريحة",
  bible: "الآية",
  media: "الصفحة",
};

export function numberJumpLabel(kind: NumberJumpKind | null): string {
  return kind ? NUMBER_JUMP_LABELS[kind] : "الشريحة";
}

type Store = ReturnType<typeof useAppStore.getState>;

export function currentNumberJumpKind(s: Store = useAppStore.getState()): NumberJumpKind | null {
  if (s.contentColumnMode === "media" && s.selectedMediaFileId) return "media";
  if (!s.selectedSongId) return null;
  if (isBibleSongId(s.selectedSongId)) return "bible";
  if (isLiturgySongId(s.selectedSongId)) return "liturgy";
  return "songs";
}

function virtualSlidesOf(s: Store): VirtualSlide[] {
  const song = s.getSelectedSong();
  return song ? getVirtualSlides(song, s.slideChunkSize) : [];
}

function selectVirtual(s: Store, v: VirtualSlide): void {
  s.selectChunkedSlide(v.content, v.originalIndex, v.vIndex);
}

/** The chorus after the selected virtual slide, else the first chorus; false without one. */
function selectNextChorus(s: Store): boolean {
  const slides = virtualSlidesOf(s);
  const from = s.selectedVirtualIndex >= 0 ? s.selectedVirtualIndex : -1;
  const choruses = slides.filter((v) => v.slideType === "chorus");
  const v = choruses.find((c) => c.vIndex > from) ?? choruses[0];
  if (!v) return false;
  selectVirtual(s, v);
  return true;
}

/** A digit key without the number jump: 1–9 pick a verse slide, 0 cycles the choruses. */
function digitKey(digit: number): void {
  const s = useAppStore.getState();
  if (!s.getSelectedSong()) return;
  if (digit === 0) {
    selectNextChorus(s);
    return;
  }
  const verses = virtualSlidesOf(s).filter((v) => v.slideType !== "chorus");
  const v = verses[digit - 1];
  if (v) selectVirtual(s, v);
}

export function jumpToNumber(n: number): boolean {
  const s = useAppStore.getState();
  const kind = currentNumberJumpKind(s);
  if (!kind) return false;
  if (kind === "media") {
    const file = s.mediaFiles.find((f) => f.id === s.selectedMediaFileId);
    if (!file) return false;
    const rendered = s.slideImages[file.id];
    const count = rendered ? rendered.length : file.pages.length;
    if (n < 1 || n > count) return false;
    s.selectMediaPage(n - 1);
    return true;
  }
  const song = s.getSelectedSong();
  if (!song) return false;
  if (kind === "bible") {
    const i = song.slides.findIndex((slide) => slideIndexFromId(slide.id) === n);
    if (i < 0) return false;
    s.selectSlideIndex(i);
    return true;
  }
  if (n === 0) return selectNextChorus(s);
  const v = virtualSlidesOf(s)[n - 1];
  if (!v) return false;
  selectVirtual(s, v);
  return true;
}

/** Feeds a key to the number jump; true when it used the key. */
export function handleNumberJumpKey(key: string): boolean {
  const s = useAppStore.getState();
  const kind = currentNumberJumpKind(s);
  const { digits } = useNumberJumpStore.getState();
  if (!kind || !s.numberJump?.[kind]) {
    if (digits !== "") setDigits("");
    return false;
  }
  if (/^[0-9]$/.test(key)) {
    setDigits((digits + key).slice(-MAX_DIGITS));
    return true;
  }
  if (digits === "") return false;
  switch (key) {
    case "Enter": {
      const n = Number(digits);
      setDigits("");
      if (!jumpToNumber(n)) pageMissedNumber.show(n);
      return true;
    }
    case "Escape":
      setDigits("");
      return true;
    case "Backspace":
      setDigits(digits.slice(0, -1));
      return true;
    default:
      setDigits("");
      return false;
  }
}

// ---- font keys, forwarded keys ------------------------------------------------------------

export type FontKey = "font:+" | "font:-" | "font:*";

export function applyFontKey(key: FontKey): void {
  const s = useAppStore.getState();
  const preset = activePresetOf(s);
  if (!preset) return;
  if (key === "font:+") s.bumpPresetFontSize(preset.id, 4);
  else if (key === "font:-") s.bumpPresetFontSize(preset.id, -4);
  else if (key === "font:*") s.setPresetFontAutoScale(preset.id, true);
}

function focusConsole(): void {
  try {
    void getCurrentWindow()
      .setFocus()
      .catch(() => {});
  } catch {
    // no host
  }
}

export interface OutputKeyMessage {
  key: string;
  presetId?: string;
  /** When the key was pressed: ms since the epoch on the sending page's clock. */
  pressedAt?: number;
}

/** A forwarded press a little ahead of this page's clock is still believed (clocks of two pages). */
export const OUTPUT_KEY_FUTURE_SLACK_MS = 50;

/** How long ago a key pressed in an output window was pressed; 0 when its time is not believable. */
export function outputKeyAge(pressedAt: unknown): number {
  if (typeof pressedAt !== "number" || !Number.isFinite(pressedAt) || typeof performance === "undefined") return 0;
  const age = performance.timeOrigin + performance.now() - pressedAt;
  if (!Number.isFinite(age) || age < -OUTPUT_KEY_FUTURE_SLACK_MS || age > SLIDE_STEP_MAX_AGE_MS) return 0;
  return age > 0 ? age : 0;
}

const SCREEN_MODE_KEYS: Record<string, ScreenMode> = {
  "mode:current": "current",
  "mode:default": "default",
  "mode:black": "black",
};

/** A key pressed in an output window, handled as the console's own. */
export function handleOutputKey(msg: OutputKeyMessage): void {
  const key = msg?.key;
  if (typeof key !== "string") return;
  if (key === "Escape") {
    focusConsole();
    useAppStore.getState().askStopLive(msg.presetId);
    return;
  }
  if (key === "Escape:stop") {
    const s = useAppStore.getState();
    const preset = s.outputPresets.find((p) => p.id === msg.presetId);
    if (preset?.isLive) s.togglePresetLive(preset.id);
    focusConsole();
    return;
  }
  if (handleNumberJumpKey(key)) return;
  const s = useAppStore.getState();
  switch (key) {
    case "ArrowDown":
    case "ArrowRight":
    case " ":
      s.nextSlide(outputKeyAge(msg.pressedAt));
      return;
    case "ArrowUp":
    case "ArrowLeft":
    case "Backspace":
      s.prevSlide(outputKeyAge(msg.pressedAt));
      return;
    case "Enter":
      s.startLive();
      return;
    case "font:+":
    case "font:-":
    case "font:*":
      applyFontKey(key);
      return;
  }
  if (/^[0-9]$/.test(key)) {
    digitKey(Number(key));
    return;
  }
  const mode = SCREEN_MODE_KEYS[key];
  if (mode) s.setAllPresetsScreenMode(mode);
}

// ---- the console's global shortcuts ----------------------------------------------------

function isTypingTarget(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || el.isContentEditable === true;
}

function closestOf(t: EventTarget | null, selector: string): Element | null {
  const el = t as Element | null;
  return el && typeof el.closest === "function" ? el.closest(selector) : null;
}

// A key pressed inside a dialog or a pop-up that calls itself one (the editor's popovers, the
// date picker) is that element's.
const DIALOG_SELECTOR = '[role="dialog"], [role="alertdialog"], [aria-modal="true"], dialog[open]';

const ARROWS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"]);

/** Whether the media pages column is on screen (it takes the arrows itself). */
function pagesColumnShown(s: Store): boolean {
  return s.contentColumnMode === "media" && !!s.selectedMediaFileId;
}

type ShortcutEvent = Pick<
  KeyboardEvent,
  "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "target" | "defaultPrevented" | "preventDefault"
> &
  Partial<Pick<KeyboardEvent, "timeStamp">>;

/** How long ago the key was pressed (its own time stamp against the page's clock); 0 when unknown. */
export function keyAge(e: { timeStamp?: number }): number {
  const at = e.timeStamp;
  if (typeof at !== "number" || !(at > 0) || typeof performance === "undefined") return 0;
  const age = performance.now() - at;
  return Number.isFinite(age) && age > 0 ? age : 0;
}

function screenModeKey(e: ShortcutEvent, s: Store): void {
  const mode = e.key === "1" ? "black" : e.key === "2" ? "default" : e.key === "3" ? "current" : null;
  if (mode) {
    e.preventDefault();
    s.setAllPresetsScreenMode(mode);
  }
}

/** One key-down of the console window, through the shortcut steps in order. */
export function handleConsoleKey(e: ShortcutEvent): void {
  const s = useAppStore.getState();
  const ctrl = e.ctrlKey || e.metaKey;
  // The open template editor owns the keyboard: only the zoom keys and the screen modes
  // (Ctrl+1/2/3) stay global, so its arrows, Escape and Delete never reach what is on air.
  const editing = s.editingTemplateId != null;
  if (!editing && ctrl && !e.shiftKey && !e.altKey && (e.key === "s" || e.key === "S" || e.code === "KeyS")) {
    e.preventDefault();
    focusLibrarySearch();
    return;
  }
  if (handleUiZoomKey(e, { stepUiZoom: s.stepUiZoom, setUiZoom: s.setUiZoom })) return;
  if (isTypingTarget(e.target)) return;
  if (editing) {
    if (ctrl) screenModeKey(e, s);
    return;
  }
  // Keys meant for an open dialog are its own; an open overlay's wherever the focus is.
  if (s.overlay !== null || closestOf(e.target, DIALOG_SELECTOR)) return;

  if (ctrl) {
    screenModeKey(e, s);
    return;
  }
  const wasHandled = e.defaultPrevented;
  if (handleNumberJumpKey(e.key)) {
    e.preventDefault();
    return;
  }
  if (closestOf(e.target, `[${KEYNAV_ATTR}]`)) return;
  if (ARROWS.has(e.key) && pagesColumnShown(s)) return;

  switch (e.key) {
    case "Enter":
      e.preventDefault();
      s.startLive();
      return;
    case " ":
      e.preventDefault();
      s.nextSlide(keyAge(e));
      useAppStore.getState().startLive();
      return;
    case "Backspace":
    case "ArrowUp":
    case "ArrowLeft":
      e.preventDefault();
      s.prevSlide(keyAge(e));
      return;
    case "ArrowDown":
    case "ArrowRight":
      e.preventDefault();
      s.nextSlide(keyAge(e));
      return;
    case "+":
    case "=":
      e.preventDefault();
      applyFontKey("font:+");
      return;
    case "-":
      e.preventDefault();
      applyFontKey("font:-");
      return;
    case "*":
      e.preventDefault();
      applyFontKey("font:*");
      return;
    case "Escape": {
      e.preventDefault();
      if (wasHandled) return;
      const own = s.outputPresets.find((p) => p.isLive && p.screenTarget === "current-screen");
      if (own) s.togglePresetLive(own.id);
      else if (s.isLive) s.askStopLive();
      return;
    }
  }
  if (/^[0-9]$/.test(e.key)) {
    e.preventDefault();
    digitKey(Number(e.key));
  }
}

/** The console window's shortcuts (zoom keys included); mounted once by the console. */
export function useGlobalShortcuts(): void {
  const startLive = useAppStore((s) => s.startLive);
  const nextSlide = useAppStore((s) => s.nextSlide);
  const prevSlide = useAppStore((s) => s.prevSlide);
  const setAllPresetsScreenMode = useAppStore((s) => s.setAllPresetsScreenMode);
  const isLive = useAppStore((s) => s.isLive);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => handleConsoleKey(e);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [startLive, nextSlide, prevSlide, setAllPresetsScreenMode, isLive]);
}
