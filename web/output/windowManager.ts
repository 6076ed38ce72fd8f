// Output windows follow the presets: a preset going on air opens (or shows again) its window
// `output-<id>`, going off air parks it (hidden, 64 × 64, low memory), deleting the preset
// destroys it. One `OutputWindows`, made by the console's runtime, keeps each window as one
// record and runs each preset's window operations one after another; its live sender is a member.
import { persistedLoad } from "../content/persistence/load";
import { useAppStore } from "../content/store";
import type { ConnectedMonitor, OutputPreset } from "../content/model";
import { hasWindow } from "../content/targets";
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
import { LiveSender } from "./liveContent";
import {
  FULLSCREEN_SETTLE_MS,
  outputLabel,
  outputQuery,
  outputsOffTheirMonitor,
  outputWindowMode,
  PARKED_SIZE,
  presetIdOfLabel,
  renumbered,
  sameMonitor,
  samePosition,
  TEARDOWN_GRACE_MS,
  WINDOW_HEIGHT,
  WINDOW_WIDTH,
  windowTitle,
  type OutputWindowMode,
} from "./windowRules";

/**
 * An output window's life. `opening`: being created, no window yet; `open`: on air, shown (from
 * the first step of a resume or retarget on); `closing`: being parked or torn down; `parked`:
 * hidden at 64 × 64 with low memory, kept for the next go-live.
 */
export type OutputWindowState = "opening" | "open" | "parked" | "closing";

export interface OutputWindow {
  state: OutputWindowState;
  /** The mode its page was opened or last retargeted for. */
  mode: OutputWindowMode;
  /** Its own size when parked from a window of its own, given back when it resumes. */
  size?: { width: number; height: number };
  /** The shell's monitor it went full screen on, for a connected monitor's mode. */
  monitor?: Monitor;
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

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

function takeOffAir(presetId: string): void {
  const s = useAppStore.getState();
  if (s.outputPresets.find((p) => p.id === presetId)?.isLive) s.togglePresetLive(presetId);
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

/** Full screen on, hidden from the compositor while the shell settles it. */
async function goFullscreen(win: HostWindow, place: Placement): Promise<void> {
  await setVisible(win.label, false);
  await quiet(() => win.show());
  await quiet(() => win.setFullscreen(true, place.index));
  await sleep(FULLSCREEN_SETTLE_MS);
  await setVisible(win.label, true);
}

/** Listens until the returned stop; a listen that fails (no host) is no error. */
function listenUntilStopped<T>(event: string, handler: (payload: T) => void): () => void {
  let unlisten: (() => void) | null = null;
  let stopped = false;
  listen<T>(event, (e) => handler(e.payload)).then(
    (un) => (stopped ? un() : (unlisten = un)),
    () => {},
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

const presetsLoaded = () => useAppStore.getState().persistedLoaded || persistedLoad.isSettled();

/** The console's output windows, from the runtime's start to its dispose. */
export class OutputWindows {
  /** What the live windows are sent; told to forget a window whose page starts afresh. */
  readonly sender = new LiveSender();
  /** Preset id → its window. A preset without a record has no window this page knows of. */
  private readonly windows = new Map<string, OutputWindow>();
  /** One chain of window operations per preset: each runs after the ones asked before it. */
  private readonly chains = new Map<string, Promise<void>>();
  private previousPresets: OutputPreset[] = [];
  private previousMonitors: ConnectedMonitor[] = [];
  private phase: "new" | "running" | "stopped" = "new";
  private readonly stops: (() => void)[] = [];
  private watchingDestroyed = false;

  /** The preset's window as it stands now; undefined when it has none. */
  window(presetId: string): Readonly<OutputWindow> | undefined {
    return this.windows.get(presetId);
  }

  /** Follows the presets and the monitors, sends the live content and hears the windows' close
   *  requests and keys; a second start does nothing, nor does a start after the stop. */
  start(): void {
    if (this.phase !== "new") return;
    this.phase = "running";
    const s = useAppStore.getState();
    this.sync(s.outputPresets, s.connectedMonitors);
    this.stops.push(
      useAppStore.subscribe((now, before) => {
        if (now.outputPresets !== before.outputPresets) this.sync(now.outputPresets, now.connectedMonitors);
        // the monitor list is asked for again every few seconds: a monitor gone shows there
        if (now.connectedMonitors !== before.connectedMonitors) {
          // the list the next change of a target is read against
          this.previousMonitors = now.connectedMonitors;
          void this.checkPlacedMonitors();
        }
      }),
    );
    this.sender.start();
    this.stops.push(() => this.sender.stop());
    this.stops.push(
      listenUntilStopped<string>("output-close-requested", (label) => this.handleCloseRequest(label)),
      listenUntilStopped<OutputKeyMessage>("output-key", (msg) => handleOutputKey(msg)),
    );
    this.watchDestroyed();
  }

  /** Stops following and sending; the windows stay as they are, for the next page to take over. */
  stop(): void {
    if (this.phase === "stopped") return;
    this.phase = "stopped";
    for (const stop of this.stops.splice(0).reverse()) stop();
    for (const id of this.windows.keys()) setCoveredBy(id, false);
  }

  /** Opens, resumes or retargets the preset's window; never throws. */
  open(preset: OutputPreset, monitors: ConnectedMonitor[]): Promise<void> {
    return this.enqueue(preset.id, () => this.openNow(preset, monitors));
  }

  park(presetId: string): Promise<void> {
    return this.enqueue(presetId, () => this.parkNow(presetId));
  }

  teardown(presetId: string): Promise<void> {
    return this.enqueue(presetId, () => this.teardownNow(presetId));
  }

  /** The user asked to close an output window (the host kept it open). */
  handleCloseRequest(label: string): void {
    const id = presetIdOfLabel(label);
    if (id === null) return;
    // Before the saved presets are in, every window's preset reads as unknown, and the window of
    // one about to be loaded would be destroyed: answer once they are (or their load gave up).
    if (!presetsLoaded()) {
      this.afterPresetsLoaded(() => this.handleCloseRequest(label));
      return;
    }
    const s = useAppStore.getState();
    const preset = s.outputPresets.find((p) => p.id === id);
    if (preset?.isLive) s.togglePresetLive(id);
    else if (preset) void this.park(id);
    else void this.teardown(id);
  }

  /** What the windows must do for one change of the preset list. */
  sync(current: OutputPreset[], monitors: ConnectedMonitor[]): void {
    const previous = this.previousPresets;
    const monitorsBefore = this.previousMonitors;
    this.previousPresets = current;
    this.previousMonitors = monitors;
    const before = new Map(previous.map((p) => [p.id, p]));
    for (const p of current) {
      const old = before.get(p.id);
      if (!old) continue;
      if (p.isLive && !old.isLive) void this.open(p, monitors);
      else if (!p.isLive && old.isLive) void this.park(p.id);
      else if (p.isLive && renumbered(old, p, monitorsBefore, monitors)) {
        // The same monitor under a new number: the window stays where it is.
        const [was, now] = [old.screenTarget, p.screenTarget];
        void this.enqueue(p.id, async () => {
          const rec = this.windows.get(p.id);
          if (rec?.mode === was) rec.mode = now;
        });
      } else if (p.isLive && old.screenTarget !== p.screenTarget) {
        // A live preset moved to another screen: park it and open it where it now goes.
        const had = hasWindow(old.screenTarget);
        const has = hasWindow(p.screenTarget);
        if (had && has && outputWindowMode(old, monitors) !== outputWindowMode(p, monitors)) {
          void this.park(p.id);
          void this.open(p, monitors);
        } else if (had && !has) {
          void this.park(p.id);
        } else if (!had && has) {
          void this.open(p, monitors);
        }
      }
    }
    const now = new Set(current.map((p) => p.id));
    for (const p of previous) {
      if (!now.has(p.id) && (this.windows.has(p.id) || this.chains.has(p.id))) void this.teardown(p.id);
    }
  }

  private afterPresetsLoaded(then: () => void): void {
    const stops: (() => void)[] = [];
    const stop = () => stops.splice(0).forEach((f) => f());
    const check = () => {
      if (!presetsLoaded() || this.phase === "stopped") return;
      stop();
      then();
    };
    stops.push(useAppStore.subscribe(check), persistedLoad.subscribe(check));
    this.stops.push(stop);
  }

  // ---- the procedures ------------------------------------------------------------------------
  // Each runs on its preset's chain, so no two of one preset overlap. Each keeps the record it
  // took: a window destroyed meanwhile drops the record from the map, and the rest of the
  // procedure then writes to a record nobody reads.

  private enqueue(presetId: string, op: () => Promise<void>): Promise<void> {
    const next = (this.chains.get(presetId) ?? Promise.resolve())
      .then(op)
      .catch(() => {})
      .then(() => this.noteCover(presetId));
    this.chains.set(presetId, next);
    void next.then(() => {
      if (this.chains.get(presetId) === next) this.chains.delete(presetId);
    });
    return next;
  }

  /** A full-screen output on the console's own screen covers the console. */
  private noteCover(presetId: string): void {
    if (this.phase === "stopped") return;
    const rec = this.windows.get(presetId);
    setCoveredBy(presetId, rec?.state === "open" && rec.mode === "current");
  }

  private async openNow(preset: OutputPreset, monitors: ConnectedMonitor[]): Promise<void> {
    if (!hasWindow(preset.screenTarget)) return;
    const rec = this.windows.get(preset.id);
    if (rec?.state === "open") return;
    const label = outputLabel(preset.id);
    const mode = outputWindowMode(preset, monitors);
    if (rec?.state === "parked") {
      const win = await findWindow(label);
      if (win && rec.mode === mode) return this.resume(preset.id, rec, win, mode, monitors);
      if (win) return this.retarget(preset, win, mode, monitors);
      await this.teardownNow(preset.id);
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
        return this.retarget(preset, left, mode, monitors);
      }
    }
    await this.create(preset, label, mode, monitors);
  }

  private async resume(
    id: string,
    rec: OutputWindow,
    win: HostWindow,
    mode: OutputWindowMode,
    monitors: ConnectedMonitor[],
  ) {
    rec.state = "open";
    this.sender.forget(id);
    await setMemoryLow(win.label, false);
    if (mode === "window") {
      const size = rec.size ?? { width: WINDOW_WIDTH, height: WINDOW_HEIGHT };
      await quiet(() => win.setSize(size.width, size.height));
      await quiet(() => win.show());
    } else {
      const place = await placementFor(mode, monitors);
      rec.monitor = place.monitor;
      await goFullscreen(win, place);
    }
    rec.size = undefined;
    if (mode === "current") await quiet(() => win.setFocus());
    await send(win.label, "output-resume");
  }

  private async retarget(preset: OutputPreset, win: HostWindow, mode: OutputWindowMode, monitors: ConnectedMonitor[]) {
    const id = preset.id;
    const rec: OutputWindow = { state: "open", mode };
    this.windows.set(id, rec);
    this.sender.forget(id);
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
    rec.monitor = place.monitor;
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

  private async create(preset: OutputPreset, label: string, mode: OutputWindowMode, monitors: ConnectedMonitor[]) {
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
    this.watchDestroyed();
    const rec: OutputWindow = { state: "opening", mode };
    this.windows.set(preset.id, rec);
    let win: HostWindow;
    try {
      win = await createWindow(label, options);
    } catch (err) {
      // Not open: the next go-live tries again.
      if (this.windows.get(preset.id) === rec) this.windows.delete(preset.id);
      console.error("Failed to open output window:", err);
      takeOffAir(preset.id);
      return;
    }
    rec.state = "open";
    rec.monitor = place.monitor;
    if (mode === "current") {
      // The shell may put a new window on any monitor: full screen where the console is.
      if (place.index !== undefined) await quiet(() => win.setFullscreen(true, place.index));
      await quiet(() => win.setFocus());
    } else if (mode !== "window") {
      await quiet(() => win.setFullscreen(true, place.index));
    }
  }

  private async parkNow(presetId: string): Promise<void> {
    const rec = this.windows.get(presetId);
    if (rec?.state !== "open") return;
    rec.state = "closing";
    rec.monitor = undefined;
    const label = outputLabel(presetId);
    const win = await findWindow(label);
    if (!win) {
      if (this.windows.get(presetId) === rec) this.windows.delete(presetId);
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
      rec.size = { width: Math.round(size.width / scale), height: Math.round(size.height / scale) };
    }
    await quiet(() => win.setSize(PARKED_SIZE, PARKED_SIZE));
    if (fullscreen) await setVisible(label, true);
    await setMemoryLow(label, true);
    rec.state = "parked";
  }

  private async teardownNow(presetId: string): Promise<void> {
    const rec = this.windows.get(presetId);
    if (rec) {
      rec.state = "closing";
      rec.monitor = undefined;
    }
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
    } finally {
      if (rec && this.windows.get(presetId) === rec) this.windows.delete(presetId);
    }
  }

  // ---- a window destroyed under us -----------------------------------------------------------

  private watchDestroyed(): void {
    if (this.watchingDestroyed || this.phase === "stopped") return;
    this.watchingDestroyed = true;
    onWindowDestroyed((label) => this.windowDestroyed(label)).then(
      (un) => (this.phase === "stopped" ? un() : this.stops.push(un)),
      () => {
        // no host yet: the next window made tries again
        this.watchingDestroyed = false;
      },
    );
  }

  private windowDestroyed(label: string): void {
    const id = presetIdOfLabel(label);
    if (id === null || this.phase === "stopped") return;
    this.sender.forget(id);
    setCoveredBy(id, false);
    const rec = this.windows.get(id);
    // a window still being made or being closed is not the user's doing
    if (!rec || rec.state === "opening") return;
    this.windows.delete(id);
    if (rec.state !== "closing") takeOffAir(id);
  }

  // ---- a monitor unplugged under its output --------------------------------------------------

  /** Takes off air each output whose monitor was unplugged: its window is parked, not left showing
   *  where no screen is. A target that now names another monitor is cleared, so that the next
   *  go-live asks for a screen instead of going to that one. */
  private async checkPlacedMonitors(): Promise<void> {
    const placed = () => new Map([...this.windows].flatMap(([id, w]) => (w.monitor ? [[id, w.monitor] as const] : [])));
    if (placed().size === 0) return;
    const all = await quiet(() => availableMonitors());
    // a display always has a monitor: an empty answer tells nothing
    if (!all || all.length === 0) return;
    if (![...placed().values()].some((m) => !all.some((x) => sameMonitor(x, m)))) return;
    // the ids of the list the check runs against must be those of the monitors it found
    await quiet(() => useAppStore.getState().refreshConnectedMonitors());
    const s = useAppStore.getState();
    const { lost, stale } = outputsOffTheirMonitor(placed(), all, s.outputPresets, s.connectedMonitors);
    for (const id of lost) {
      const rec = this.windows.get(id);
      if (rec) rec.monitor = undefined;
      takeOffAir(id);
    }
    for (const id of stale) useAppStore.getState().updateOutputPreset(id, { screenTarget: "none" });
  }
}
