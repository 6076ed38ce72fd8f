// Output windows follow the presets: a preset going on air opens (or shows again) its window
// `output-<id>`, going off air parks it (hidden, 64 × 64, low memory), deleting the preset
// destroys it. The state is module-level so that every mounted watcher shares it.
import { useEffect } from "react";
import { useAppStore } from "../content/store";
import type { ConnectedMonitor, OutputPreset } from "../content/model";
import { hasWindow, sameMonitorIn } from "../content/targets";
import { emitTo, invoke, listen } from "../host/bridge";
import {
  availableMonitors,
  createWindow,
  currentMonitor,
  HostWindow,
  onWindowDestroyed,
  windowExists,
  type Monitor,
  type WindowOptions,
} from "../host/windows";
import { setCoveredBy } from "../ui/pageSeen";
import { handleOutputKey, type OutputKeyMessage } from "./keys";
import { sentTemplates } from "./liveContent";

/** "current", "window" or a connected monitor's id ("monitor:<i>"). */
export type OutputWindowMode = string;

export const OUTPUT_LABEL_PREFIX = "output-";
export const PARKED_SIZE = 64;
export const WINDOW_WIDTH = 1280;
export const WINDOW_HEIGHT = 720;
/** Time the window shell takes to settle a full-screen change. */
export const FULLSCREEN_SETTLE_MS = 700;
export const TEARDOWN_GRACE_MS = 250;

export const openOutputs = new Set<string>();
export const busyOutputs = new Set<string>();
export const outputModes = new Map<string, OutputWindowMode>();
export const parkedOutputs = new Set<string>();
export const parkedSizes = new Map<string, { width: number; height: number }>();
/** The shell's monitor each output shown on a connected monitor went full screen on. */
export const placedOn = new Map<string, Monitor>();
let previousPresets: OutputPreset[] = [];
// One chain of window operations per preset: each runs after the ones asked before it.
const chains = new Map<string, Promise<void>>();

export const outputLabel = (presetId: string) => `${OUTPUT_LABEL_PREFIX}${presetId}`;
const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export function outputWindowMode(
  preset: Pick<OutputPreset, "screenTarget">,
  monitors: ConnectedMonitor[],
): OutputWindowMode {
  const t = preset.screenTarget;
  if (t === "current-screen") return "current";
  if (t.startsWith("monitor:") && monitors.some((m) => m.id === t)) return t;
  return "window";
}

export function outputQuery(presetId: string, mode: OutputWindowMode): string {
  const base = `?outputMode=1&presetId=${encodeURIComponent(presetId)}`;
  if (mode === "current") return `${base}&fullscreen=1`;
  if (mode.startsWith("monitor:")) return `${base}&fullscreen=1&monitorMode=1`;
  return base;
}

/** Whether a target has a window of its own. */
export function hasWindowTarget(preset: Pick<OutputPreset, "screenTarget">): boolean {
  return hasWindow(preset.screenTarget);
}

const windowTitle = (preset: OutputPreset) => `Zelmora — ${preset.name}`;

/** Runs a step, ignoring its failure; resolves with its value or undefined. */
async function quiet<T>(step: () => Promise<T>): Promise<T | undefined> {
  try {
    return await step();
  } catch {
    return undefined;
  }
}

const command = (cmd: string, args: Record<string, unknown>) => quiet(() => invoke(cmd, args));
const setMemoryLow = (label: string, low: boolean) => command("set_webview_memory_low", { label, low });
const setVisible = (label: string, visible: boolean) => command("set_output_window_visible", { label, visible });
const send = (label: string, event: string, payload?: unknown) => quiet(() => emitTo(label, event, payload));

async function findWindow(label: string): Promise<HostWindow | null> {
  return (await quiet(() => windowExists(label))) ? new HostWindow(label) : null;
}

function samePosition(a: Monitor, b: Monitor): boolean {
  return a.position.x === b.position.x && a.position.y === b.position.y;
}

interface Placement {
  /** The shell's monitor index to go full screen on; undefined lets the shell choose. */
  index?: number;
  /** That monitor, for a connected monitor's mode. */
  monitor?: Monitor;
  /** Logical position of that monitor. */
  x?: number;
  y?: number;
}

/** Where a full-screen mode goes: the console's own monitor, or the connected monitor. */
async function placementFor(mode: OutputWindowMode, monitors: ConnectedMonitor[]): Promise<Placement> {
  const answer = await quiet(() => Promise.all([availableMonitors(), currentMonitor()]));
  if (!answer) return {};
  const [all, own] = answer;
  if (mode === "current") {
    if (!own) return {};
    const index = all.findIndex((m) => samePosition(m, own));
    const scale = own.scaleFactor || 1;
    return index < 0 ? {} : { index, x: Math.round(own.position.x / scale), y: Math.round(own.position.y / scale) };
  }
  const target = monitors.find((m) => m.id === mode);
  if (!target) return {};
  // Connected monitors leave the console's out and number the rest; find the shell's index by position.
  const scale = own?.scaleFactor || 1;
  const index = all.findIndex(
    (m) => Math.round(m.position.x / scale) === target.x && Math.round(m.position.y / scale) === target.y,
  );
  return index < 0 ? { x: target.x, y: target.y } : { index, monitor: all[index], x: target.x, y: target.y };
}

/** Notes the monitor a connected monitor's mode went to (or that it went to none known). */
function notePlacement(presetId: string, place: Placement): void {
  if (place.monitor) placedOn.set(presetId, place.monitor);
  else placedOn.delete(presetId);
}

/** Full screen on, hidden from the compositor while the shell settles it. */
async function goFullscreen(win: HostWindow, place: Placement): Promise<void> {
  await setVisible(win.label, false);
  await quiet(() => win.show());
  await quiet(() => win.setFullscreen(true, place.index));
  await sleep(FULLSCREEN_SETTLE_MS);
  await setVisible(win.label, true);
}

// ---- window destroyed under us -------------------------------------------------------------

let destroyedListening = false;

function watchDestroyedWindows(): void {
  if (destroyedListening) return;
  destroyedListening = true;
  void onWindowDestroyed((label) => {
    if (!label.startsWith(OUTPUT_LABEL_PREFIX)) return;
    const id = label.slice(OUTPUT_LABEL_PREFIX.length);
    const known = openOutputs.has(id) || parkedOutputs.has(id) || outputModes.has(id);
    const busy = busyOutputs.has(id);
    openOutputs.delete(id);
    parkedOutputs.delete(id);
    outputModes.delete(id);
    sentTemplates.delete(id);
    setCoveredBy(id, false);
    if (!known || busy) return;
    const s = useAppStore.getState();
    if (s.outputPresets.find((p) => p.id === id)?.isLive) s.togglePresetLive(id);
  }).catch(() => {
    destroyedListening = false;
  });
}

// ---- the procedures ------------------------------------------------------------------------

export async function waitForOutputClose(presetId: string): Promise<void> {
  for (let i = 0; i < 60 && busyOutputs.has(presetId); i++) await sleep(50);
}

function takeOffAir(presetId: string): void {
  const s = useAppStore.getState();
  if (s.outputPresets.find((p) => p.id === presetId)?.isLive) s.togglePresetLive(presetId);
}

async function resume(preset: OutputPreset, win: HostWindow, mode: OutputWindowMode, monitors: ConnectedMonitor[]) {
  const id = preset.id;
  parkedOutputs.delete(id);
  openOutputs.add(id);
  sentTemplates.delete(id);
  await setMemoryLow(win.label, false);
  if (mode === "window") {
    const size = parkedSizes.get(id) ?? { width: WINDOW_WIDTH, height: WINDOW_HEIGHT };
    await quiet(() => win.setSize(size.width, size.height));
    await quiet(() => win.show());
  } else {
    const place = await placementFor(mode, monitors);
    notePlacement(id, place);
    await goFullscreen(win, place);
  }
  parkedSizes.delete(id);
  if (mode === "current") await quiet(() => win.setFocus());
  await send(win.label, "output-resume");
}

async function retarget(preset: OutputPreset, win: HostWindow, mode: OutputWindowMode, monitors: ConnectedMonitor[]) {
  const id = preset.id;
  parkedOutputs.delete(id);
  openOutputs.add(id);
  outputModes.set(id, mode);
  sentTemplates.delete(id);
  parkedSizes.delete(id);
  await setMemoryLow(win.label, false);
  await send(win.label, "output-retarget", outputQuery(id, mode));
  if (mode === "window") {
    await quiet(() => win.setDecorations(true));
    await quiet(() => win.setResizable(true));
    await quiet(() => win.setTitle(windowTitle(preset)));
    await quiet(() => win.setSize(WINDOW_WIDTH, WINDOW_HEIGHT));
    await quiet(() => win.show());
    return;
  }
  await quiet(() => win.setDecorations(false));
  await quiet(() => win.setResizable(false));
  const place = await placementFor(mode, monitors);
  notePlacement(id, place);
  if (mode !== "current") {
    const m = monitors.find((x) => x.id === mode);
    if (m) {
      await quiet(() => win.setPosition(m.x, m.y));
      await quiet(() => win.setSize(m.width, m.height));
    }
  }
  await goFullscreen(win, place);
  if (mode === "current") await quiet(() => win.setFocus());
}

async function create(preset: OutputPreset, label: string, mode: OutputWindowMode, monitors: ConnectedMonitor[]) {
  const common: WindowOptions = {
    url: `/${outputQuery(preset.id, mode)}`,
    alwaysOnTop: false,
    backgroundThrottling: "disabled",
  };
  let options: WindowOptions;
  let place: Placement = {};
  if (mode === "window") {
    options = {
      ...common,
      title: windowTitle(preset),
      decorations: true,
      resizable: true,
      width: WINDOW_WIDTH,
      height: WINDOW_HEIGHT,
    };
  } else {
    place = await placementFor(mode, monitors);
    const m = monitors.find((x) => x.id === mode);
    options = { ...common, decorations: false, resizable: false };
    if (mode === "current") {
      options.fullscreen = true;
      if (place.x !== undefined) Object.assign(options, { x: place.x, y: place.y });
    } else if (m) {
      Object.assign(options, { x: m.x, y: m.y, width: m.width, height: m.height });
    }
  }
  watchDestroyedWindows();
  let win: HostWindow;
  try {
    win = await createWindow(label, options);
  } catch (err) {
    // Not open: the next go-live tries again.
    console.error("Failed to open output window:", err);
    takeOffAir(preset.id);
    return;
  }
  openOutputs.add(preset.id);
  outputModes.set(preset.id, mode);
  notePlacement(preset.id, place);
  if (mode === "current") {
    // The shell may put a new window on any monitor: full screen where the console is.
    if (place.index !== undefined) await quiet(() => win.setFullscreen(true, place.index));
    await quiet(() => win.setFocus());
  } else if (mode !== "window") {
    await quiet(() => win.setFullscreen(true, place.index));
  }
}

async function openNow(preset: OutputPreset, monitors: ConnectedMonitor[]): Promise<void> {
  if (!hasWindowTarget(preset)) return;
  await waitForOutputClose(preset.id);
  if (openOutputs.has(preset.id)) return;
  const label = outputLabel(preset.id);
  const mode = outputWindowMode(preset, monitors);
  if (parkedOutputs.has(preset.id)) {
    const win = await findWindow(label);
    if (win && outputModes.get(preset.id) === mode) return resume(preset, win, mode, monitors);
    if (win) return retarget(preset, win, mode, monitors);
    await teardownNow(preset.id);
  } else {
    // A window the console's page before this one left open (that page's process was lost while
    // the output stayed on the projector): it is taken over, not opened a second time.
    const left = await findWindow(label);
    if (left) {
      if (mode === "window" && (await quiet(() => left.isFullscreen())) === true) {
        await setVisible(label, false);
        await quiet(() => left.setFullscreen(false));
        await sleep(FULLSCREEN_SETTLE_MS);
        await setVisible(label, true);
      }
      return retarget(preset, left, mode, monitors);
    }
  }
  await create(preset, label, mode, monitors);
}

async function parkNow(presetId: string): Promise<void> {
  if (!openOutputs.has(presetId) || busyOutputs.has(presetId)) return;
  openOutputs.delete(presetId);
  placedOn.delete(presetId);
  busyOutputs.add(presetId);
  try {
    const label = outputLabel(presetId);
    const win = await findWindow(label);
    if (!win) {
      outputModes.delete(presetId);
      return;
    }
    await send(label, "output-park");
    const fullscreen = (await quiet(() => win.isFullscreen())) === true;
    if (fullscreen) {
      await setVisible(label, false);
      await quiet(() => win.setFullscreen(false));
      await sleep(FULLSCREEN_SETTLE_MS);
    }
    const size = await quiet(() => win.innerSize());
    const scale = (await quiet(() => win.scaleFactor())) || 1;
    await quiet(() => win.hide());
    if (size && !fullscreen) {
      parkedSizes.set(presetId, { width: Math.round(size.width / scale), height: Math.round(size.height / scale) });
    }
    await quiet(() => win.setSize(PARKED_SIZE, PARKED_SIZE));
    if (fullscreen) await setVisible(label, true);
    await setMemoryLow(label, true);
    parkedOutputs.add(presetId);
  } catch {
    // a failing step ends the park
  } finally {
    busyOutputs.delete(presetId);
  }
}

async function teardownNow(presetId: string): Promise<void> {
  busyOutputs.add(presetId);
  openOutputs.delete(presetId);
  parkedOutputs.delete(presetId);
  outputModes.delete(presetId);
  placedOn.delete(presetId);
  try {
    const label = outputLabel(presetId);
    const win = await findWindow(label);
    if (!win) return;
    await send(label, "output-teardown");
    await sleep(TEARDOWN_GRACE_MS);
    try {
      await invoke("close_output_window", { label });
    } catch {
      try {
        await win.destroy();
      } catch {
        await quiet(() => win.close());
      }
    }
    for (let i = 0; i < 40 && (await quiet(() => windowExists(label))); i++) await sleep(50);
  } catch {
    // a failing step ends the teardown
  } finally {
    busyOutputs.delete(presetId);
  }
}

/** A full-screen output on the console's own screen covers the console. */
function noteCover(presetId: string): void {
  setCoveredBy(presetId, openOutputs.has(presetId) && outputModes.get(presetId) === "current");
}

function enqueue(presetId: string, op: () => Promise<void>): Promise<void> {
  const next = (chains.get(presetId) ?? Promise.resolve())
    .then(op)
    .catch(() => {})
    .then(() => noteCover(presetId));
  chains.set(presetId, next);
  void next.then(() => {
    if (chains.get(presetId) === next) chains.delete(presetId);
  });
  return next;
}

/** Opens, resumes or retargets the preset's window; never throws. */
export function openOutputWindow(preset: OutputPreset, monitors: ConnectedMonitor[]): Promise<void> {
  return enqueue(preset.id, () => openNow(preset, monitors));
}

export function parkOutputWindow(presetId: string): Promise<void> {
  return enqueue(presetId, () => parkNow(presetId));
}

export function teardownOutputWindow(presetId: string): Promise<void> {
  return enqueue(presetId, () => teardownNow(presetId));
}

/** The user asked to close an output window (the host kept it open). */
export function handleOutputCloseRequest(label: string): void {
  if (typeof label !== "string" || !label.startsWith(OUTPUT_LABEL_PREFIX)) return;
  const id = label.slice(OUTPUT_LABEL_PREFIX.length);
  const s = useAppStore.getState();
  const preset = s.outputPresets.find((p) => p.id === id);
  if (preset?.isLive) s.togglePresetLive(id);
  else if (preset) void parkOutputWindow(id);
  else void teardownOutputWindow(id);
}

// ---- a monitor unplugged under its output -------------------------------------------------

const sameMonitor = (a: Monitor, b: Monitor) => a.name === b.name && samePosition(a, b);

/**
 * The outputs whose monitor is no longer among the shell's monitors. `stale` are those among
 * them whose preset's target now names another monitor: the ids number the monitors afresh.
 */
export function outputsOffTheirMonitor(
  placed: ReadonlyMap<string, Monitor>,
  all: readonly Monitor[],
  presets: readonly Pick<OutputPreset, "id" | "screenTarget">[],
  connected: readonly ConnectedMonitor[],
): { lost: string[]; stale: string[] } {
  const lost = [...placed].filter(([, m]) => !all.some((x) => sameMonitor(x, m))).map(([id]) => id);
  const stale = lost.filter((id) => {
    const target = presets.find((p) => p.id === id)?.screenTarget;
    return connected.some((m) => m.id === target);
  });
  return { lost, stale };
}

/** Takes off air each output whose monitor was unplugged: its window is parked, not left showing
 *  where no screen is. A target that now names another monitor is cleared, so that the next
 *  go-live asks for a screen instead of going to that one. */
async function checkPlacedMonitors(): Promise<void> {
  if (placedOn.size === 0) return;
  const all = await quiet(() => availableMonitors());
  // a display always has a monitor: an empty answer tells nothing
  if (!all || all.length === 0) return;
  if (![...placedOn.values()].some((m) => !all.some((x) => sameMonitor(x, m)))) return;
  // the ids of the list the check runs against must be those of the monitors it found
  await quiet(() => useAppStore.getState().refreshConnectedMonitors());
  const s = useAppStore.getState();
  const { lost, stale } = outputsOffTheirMonitor(placedOn, all, s.outputPresets, s.connectedMonitors);
  for (const id of lost) {
    placedOn.delete(id);
    takeOffAir(id);
  }
  for (const id of stale) useAppStore.getState().updateOutputPreset(id, { screenTarget: "none" });
}

// ---- the watcher ---------------------------------------------------------------------------

let previousMonitors: ConnectedMonitor[] = [];

/** Whether the preset's target changed only because the monitor list was numbered again. */
function renumbered(
  old: Pick<OutputPreset, "screenTarget">,
  p: Pick<OutputPreset, "screenTarget">,
  before: readonly ConnectedMonitor[],
  now: readonly ConnectedMonitor[],
): boolean {
  if (old.screenTarget === p.screenTarget) return false;
  const was = before.find((m) => m.id === old.screenTarget);
  return !!was && sameMonitorIn(was, before, now)?.id === p.screenTarget;
}

/** What the windows must do for one change of the preset list. */
export function syncOutputWindows(current: OutputPreset[], monitors: ConnectedMonitor[]): void {
  const previous = previousPresets;
  const monitorsBefore = previousMonitors;
  previousPresets = current;
  previousMonitors = monitors;
  const before = new Map(previous.map((p) => [p.id, p]));
  for (const p of current) {
    const old = before.get(p.id);
    if (!old) continue;
    if (p.isLive && !old.isLive) void openOutputWindow(p, monitors);
    else if (!p.isLive && old.isLive) void parkOutputWindow(p.id);
    else if (p.isLive && renumbered(old, p, monitorsBefore, monitors)) {
      // The same monitor under a new number: the window stays where it is.
      const [was, now] = [old.screenTarget, p.screenTarget];
      void enqueue(p.id, async () => {
        if (outputModes.get(p.id) === was) outputModes.set(p.id, now);
      });
    } else if (p.isLive && old.screenTarget !== p.screenTarget) {
      // A live preset moved to another screen: park it and open it where it now goes.
      const had = hasWindowTarget(old);
      const has = hasWindowTarget(p);
      if (had && has && outputWindowMode(old, monitors) !== outputWindowMode(p, monitors)) {
        void parkOutputWindow(p.id);
        void openOutputWindow(p, monitors);
      } else if (had && !has) {
        void parkOutputWindow(p.id);
      } else if (!had && has) {
        void openOutputWindow(p, monitors);
      }
    }
  }
  const now = new Set(current.map((p) => p.id));
  for (const p of previous) {
    if (!now.has(p.id) && (openOutputs.has(p.id) || parkedOutputs.has(p.id) || chains.has(p.id))) {
      void teardownOutputWindow(p.id);
    }
  }
}

/** Opens and parks output windows as the presets go on and off air; part of the output pipeline. */
export function useOutputWindowSync(): void {
  const presets = useAppStore((s) => s.outputPresets);
  const monitors = useAppStore((s) => s.connectedMonitors);
  useEffect(() => {
    syncOutputWindows(presets, useAppStore.getState().connectedMonitors);
  }, [presets]);
  // the monitor list is asked for again every few seconds: a monitor gone shows there
  useEffect(() => {
    // the list the next change of a target is read against
    previousMonitors = monitors;
    void checkPlacedMonitors();
  }, [monitors]);
}

let listening = false;

/** Close requests of output windows and their forwarded keys; installed once per page. */
export function listenOutputWindowEvents(): void {
  if (listening) return;
  listening = true;
  void listen<string>("output-close-requested", (e) => handleOutputCloseRequest(e.payload)).catch(() => {});
  void listen<OutputKeyMessage>("output-key", (e) => handleOutputKey(e.payload)).catch(() => {});
}

/** Forgets all window state (tests). */
export function resetOutputWindowStateForTest(): void {
  for (const id of openOutputs) setCoveredBy(id, false);
  openOutputs.clear();
  busyOutputs.clear();
  outputModes.clear();
  parkedOutputs.clear();
  parkedSizes.clear();
  placedOn.clear();
  chains.clear();
  previousPresets = [];
  previousMonitors = [];
  listening = false;
  destroyedListening = false;
}
