import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OutputPreset } from "../content/model";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";

// A window shell in memory that answers as the host does: per label its visibility, full screen,
// size, position, decorations and title, the notices it raises, and calls that can be made to
// fail. A close request of an output window only tells the console (the window stays until the
// console closes it); an event to a window that is gone is no error; full screen, asked for or
// given at creation, takes the monitor's size and place, and leaving it gives back the window's
// own; a monitor index the shell does not have is refused.
const shell = vi.hoisted(() => {
  interface FakeWindow {
    url: string;
    visible: boolean;
    fullscreen: boolean;
    fullscreenMonitor: number | undefined;
    width: number;
    height: number;
    x: number;
    y: number;
    decorations: boolean;
    resizable: boolean;
    title: string;
    focused: boolean;
    options: Record<string, unknown>;
    /** Size and place before full screen, given back when it ends. */
    windowed: { width: number; height: number; x: number; y: number } | null;
  }
  const monitors = [
    { name: "A", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
    { name: "B", position: { x: 1920, y: 0 }, size: { width: 1366, height: 768 }, scaleFactor: 1 },
    { name: "C", position: { x: 3286, y: 0 }, size: { width: 1280, height: 1024 }, scaleFactor: 1 },
  ];
  const state = {
    windows: new Map<string, FakeWindow>(),
    creates: [] as { label: string; options: Record<string, unknown> }[],
    emitted: [] as { label: string; event: string; payload: unknown }[],
    commands: [] as { cmd: string; args: Record<string, unknown> }[],
    listeners: new Map<string, ((e: { payload: unknown }) => void)[]>(),
    destroyedHandlers: [] as ((label: string) => void)[],
    failing: new Set<string>(),
    createDelayMs: 0,
    createError: null as string | null,
    scale: 1,
    monitors,
    consoleMonitor: 1,
  };
  function reset() {
    state.windows.clear();
    state.creates = [];
    state.emitted = [];
    state.commands = [];
    state.listeners.clear();
    state.destroyedHandlers = [];
    state.failing.clear();
    state.createDelayMs = 0;
    state.createError = null;
    state.scale = 1;
    state.consoleMonitor = 1;
    state.monitors = monitors;
  }
  function destroy(label: string) {
    if (!state.windows.delete(label)) return;
    for (const h of [...state.destroyedHandlers]) h(label);
  }
  function win(label: string) {
    const w = state.windows.get(label);
    if (!w) throw `window not found: ${label}`;
    return w;
  }
  function op<T>(label: string, name: string, fn: (w: FakeWindow) => T): Promise<T> {
    if (state.failing.has(name)) return Promise.reject(`${name} failed`);
    try {
      return Promise.resolve(fn(win(label)));
    } catch (e) {
      return Promise.reject(e);
    }
  }
  type Monitor = (typeof state.monitors)[number];
  /** The monitor the window's top-left corner is on, else the first (the primary). */
  function monitorUnder(w: FakeWindow): Monitor {
    const under = state.monitors.find(
      (m) =>
        w.x >= m.position.x &&
        w.x < m.position.x + m.size.width &&
        w.y >= m.position.y &&
        w.y < m.position.y + m.size.height,
    );
    return under ?? state.monitors[0];
  }
  function enterFullscreen(w: FakeWindow, m: Monitor, monitor?: number) {
    if (!w.fullscreen || !w.windowed) w.windowed = { width: w.width, height: w.height, x: w.x, y: w.y };
    Object.assign(w, { fullscreen: true, fullscreenMonitor: monitor });
    Object.assign(w, { width: m.size.width, height: m.size.height, x: m.position.x, y: m.position.y });
  }
  function leaveFullscreen(w: FakeWindow) {
    if (w.fullscreen && w.windowed) Object.assign(w, w.windowed);
    Object.assign(w, { fullscreen: false, fullscreenMonitor: undefined, windowed: null });
  }
  return { state, reset, destroy, op, win, monitorUnder, enterFullscreen, leaveFullscreen };
});

vi.mock("../host/windows", () => {
  const { state, destroy, op, win, monitorUnder, enterFullscreen, leaveFullscreen } = shell;
  class HostWindow {
    constructor(readonly label: string) {}
    show() {
      return op(this.label, "show", (w) => void (w.visible = true));
    }
    hide() {
      return op(this.label, "hide", (w) => void (w.visible = false));
    }
    setFocus() {
      return op(this.label, "setFocus", (w) => void (w.focused = true));
    }
    close() {
      return op(this.label, "close", () => {
        // Any other window (the worker's) closes.
        if (!this.label.startsWith("output-")) return destroy(this.label);
        for (const h of state.listeners.get("output-close-requested") ?? []) h({ payload: this.label });
      });
    }
    destroy() {
      return op(this.label, "destroy", () => destroy(this.label));
    }
    setSize(width: number, height: number) {
      return op(this.label, "setSize", (w) => void Object.assign(w, { width, height }));
    }
    setPosition(x: number, y: number) {
      return op(this.label, "setPosition", (w) => void Object.assign(w, { x, y }));
    }
    setFullscreen(value: boolean, monitor?: number) {
      if (value && monitor !== undefined && !state.monitors[monitor]) {
        // The host's answer when the index names no monitor.
        return op(this.label, "setFullscreen", () => {
          throw `window not found: ${this.label}`;
        });
      }
      return op(this.label, "setFullscreen", (w) => {
        // Without an index the host takes the monitor the window is on.
        if (value) enterFullscreen(w, monitor === undefined ? monitorUnder(w) : state.monitors[monitor], monitor);
        else leaveFullscreen(w);
      });
    }
    setDecorations(value: boolean) {
      return op(this.label, "setDecorations", (w) => void (w.decorations = value));
    }
    setResizable(value: boolean) {
      return op(this.label, "setResizable", (w) => void (w.resizable = value));
    }
    setTitle(value: string) {
      return op(this.label, "setTitle", (w) => void (w.title = value));
    }
    isFullscreen() {
      return op(this.label, "isFullscreen", (w) => w.fullscreen);
    }
    innerSize() {
      return op(this.label, "innerSize", (w) => ({ width: w.width * state.scale, height: w.height * state.scale }));
    }
    scaleFactor() {
      return op(this.label, "scaleFactor", () => state.scale);
    }
  }
  return {
    HostWindow,
    getCurrentWindow: () => new HostWindow("main"),
    async createWindow(label: string, options: Record<string, unknown>) {
      state.creates.push({ label, options });
      if (state.createDelayMs > 0) await new Promise((r) => setTimeout(r, state.createDelayMs));
      if (state.createError) throw state.createError;
      state.windows.set(label, {
        url: String(options.url),
        visible: true,
        fullscreen: false,
        fullscreenMonitor: undefined,
        width: Number(options.width ?? 800),
        height: Number(options.height ?? 600),
        x: Number(options.x ?? 0),
        y: Number(options.y ?? 0),
        decorations: options.decorations !== false,
        resizable: options.resizable !== false,
        title: String(options.title ?? ""),
        focused: false,
        options,
        windowed: null,
      });
      if (options.fullscreen === true) {
        const w = win(label);
        enterFullscreen(w, monitorUnder(w));
      }
      return new HostWindow(label);
    },
    windowExists: async (label: string) => state.windows.has(label),
    onWindowDestroyed: async (h: (label: string) => void) => {
      state.destroyedHandlers.push(h);
      return () => {};
    },
    availableMonitors: async () => state.monitors,
    currentMonitor: async () => state.monitors[state.consoleMonitor],
  };
});

vi.mock("../host/bridge", () => {
  const { state, destroy } = shell;
  return {
    async emitTo(label: string, event: string, payload?: unknown) {
      if (!state.windows.has(label)) return; // the host drops an event for a window that is gone
      state.emitted.push({ label, event, payload });
    },
    async invoke(cmd: string, args: Record<string, unknown> = {}) {
      state.commands.push({ cmd, args });
      if (state.failing.has(cmd)) throw `${cmd} failed`;
      if (cmd === "close_output_window") destroy(String(args.label));
      return null;
    },
    async listen(event: string, h: (e: { payload: unknown }) => void) {
      const list = state.listeners.get(event) ?? [];
      list.push(h);
      state.listeners.set(event, list);
      return () => {};
    },
  };
});

const { OutputWindows } = await import("./windowManager");
const { outputQuery, outputWindowMode, outputsOffTheirMonitor } = await import("./windowRules");
const { pageCovered } = await import("../ui/pageSeen");
const { presetParts, sharedParts } = await import("../render/onAir");

const st = () => useAppStore.getState();
const ID = "pr-x";
const LABEL = `output-${ID}`;
const fake = () => shell.state.windows.get(LABEL);
const emitted = (event: string) => shell.state.emitted.filter((e) => e.event === event);
const memory = () => shell.state.commands.filter((c) => c.cmd === "set_webview_memory_low").map((c) => c.args.low);
const settle = () => vi.runAllTimersAsync();

function preset(extra: Partial<OutputPreset> = {}): OutputPreset {
  return {
    id: ID,
    name: "الشاشة الجانبية",
    screenTarget: "external-window",
    templateId: null,
    layerVisibility: {},
    isLive: false,
    ...extra,
  };
}

const monitor0 = { id: "monitor:0", label: "A", width: 1920, height: 1080, x: 0, y: 0, scaleFactor: 1 };

let outputs: InstanceType<typeof OutputWindows>;
const state = (id = ID) => outputs.window(id)?.state;

beforeEach(() => {
  vi.useFakeTimers();
  shell.reset();
  freshStore();
  outputs = new OutputWindows();
  outputs.start();
});

afterEach(() => {
  outputs.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function usePresets(...list: OutputPreset[]) {
  useAppStore.setState({ outputPresets: list, activePresetId: list[0].id, persistedLoaded: true });
}

async function toggle(id = ID) {
  st().togglePresetLive(id);
  await settle();
}

describe("window mode and address", () => {
  it.each([
    ["current-screen", [], "current", "?outputMode=1&presetId=pr-x&fullscreen=1"],
    ["monitor:0", [monitor0], "monitor:0", "?outputMode=1&presetId=pr-x&fullscreen=1&monitorMode=1"],
    ["monitor:3", [monitor0], "window", "?outputMode=1&presetId=pr-x"],
    ["external-window", [monitor0], "window", "?outputMode=1&presetId=pr-x"],
  ])("%s with %j monitors → %s, %s", (target, monitors, mode, query) => {
    expect(outputWindowMode({ screenTarget: target }, monitors)).toBe(mode);
    expect(outputQuery(ID, mode)).toBe(query);
  });
});

describe("a monitor unplugged under its output", () => {
  const shellMonitor = (name: string | null, x: number) => ({
    name,
    position: { x, y: 0 },
    size: { width: 1280, height: 720 },
    logicalPosition: { x, y: 0 },
    logicalSize: { width: 1280, height: 720 },
    scaleFactor: 1,
  });
  const [main, left, right] = [shellMonitor("M", 0), shellMonitor("L", 1920), shellMonitor("R", 3200)];
  const connected = (...ms: ReturnType<typeof shellMonitor>[]) =>
    ms.map((m, i) => ({ ...monitor0, id: `monitor:${i}`, label: m.name ?? "", x: m.position.x }));
  const presets = [
    { id: "a", screenTarget: "monitor:0" },
    { id: "b", screenTarget: "monitor:1" },
  ];
  it.each([
    ["both still there", [main, left, right], connected(left, right), [], []],
    // the ids are numbered again: monitor:0 is now the right one, so a's target is cleared
    ["the left one gone", [main, right], connected(right), ["a"], ["a"]],
    ["the right one gone", [main, left], connected(left), ["b"], []],
    [
      "another monitor in the left one's place",
      [main, shellMonitor("X", 1920), right],
      connected(shellMonitor("X", 1920), right),
      ["a"],
      ["a"],
    ],
    ["both gone", [main], [], ["a", "b"], []],
  ])("%s", (_, all, now, lost, stale) => {
    const placed = new Map([
      ["a", left],
      ["b", right],
    ]);
    expect(outputsOffTheirMonitor(placed, all, presets, now)).toEqual({ lost, stale });
  });
});

describe("going on and off air", () => {
  it("off and on again with the same target shows the same window, resumed, low memory while parked", async () => {
    usePresets(preset());
    await toggle();
    expect(shell.state.creates).toHaveLength(1);
    const { options } = shell.state.creates[0];
    expect(options).toMatchObject({
      url: "/?outputMode=1&presetId=pr-x",
      title: "Zelmora — الشاشة الجانبية",
      decorations: true,
      resizable: true,
      width: 1280,
      height: 720,
      alwaysOnTop: false,
      backgroundThrottling: "disabled",
    });
    expect(fake()).toMatchObject({ visible: true, width: 1280, height: 720 });

    await toggle();
    expect(fake()).toMatchObject({ visible: false, width: 64, height: 64 });
    expect(emitted("output-park")).toHaveLength(1);
    expect(memory()).toEqual([true]);
    expect(outputs.window(ID)).toEqual({ state: "parked", mode: "window", size: { width: 1280, height: 720 } });

    // Going live sends the window its template at once; the resumed page is sent it again in full.
    const templateSent = () =>
      outputs.sender.templateSame(ID, presetParts(st(), st().outputPresets[0], sharedParts(st())).template);
    st().togglePresetLive(ID);
    expect(templateSent()).toBe(true);
    await settle();
    expect(shell.state.creates).toHaveLength(1);
    expect(fake()).toMatchObject({ visible: true, width: 1280, height: 720 });
    expect(emitted("output-resume")).toHaveLength(1);
    expect(memory()).toEqual([true, false]);
    expect(templateSent()).toBe(false);
    expect(outputs.window(ID)).toEqual({ state: "open", mode: "window" });
  });

  it("each window is one record whose state is named through its life: opening, open, closing, parked, gone", async () => {
    usePresets(preset({ screenTarget: "current-screen" }), preset({ id: "pr-other", screenTarget: "none" }));
    shell.state.createDelayMs = 300;
    st().togglePresetLive(ID);
    await vi.advanceTimersByTimeAsync(50);
    expect(outputs.window(ID)).toEqual({ state: "opening", mode: "current" });
    await settle();
    expect(outputs.window(ID)).toEqual({ state: "open", mode: "current" });
    // the park waits out the shell's full-screen change
    st().togglePresetLive(ID);
    await vi.advanceTimersByTimeAsync(100);
    expect(state()).toBe("closing");
    await settle();
    // parked from full screen: no size of its own to give back
    expect(outputs.window(ID)).toEqual({ state: "parked", mode: "current" });
    st().removeOutputPreset(ID);
    await vi.advanceTimersByTimeAsync(100);
    expect(state()).toBe("closing");
    await settle();
    expect(outputs.window(ID)).toBeUndefined();
    expect(fake()).toBeUndefined();
  });

  it("a window resized to 1000 × 600 comes back at that size; a scaled one in logical pixels", async () => {
    usePresets(preset());
    await toggle();
    Object.assign(fake()!, { width: 1000, height: 600 });
    shell.state.scale = 2;
    await toggle();
    await toggle();
    expect(fake()).toMatchObject({ visible: true, width: 1000, height: 600 });
  });

  it("a parked current-screen window moved to external-window is retargeted: decorated 1280 × 720 with its title", async () => {
    usePresets(preset({ screenTarget: "current-screen" }));
    await toggle();
    expect(shell.state.creates[0].options).toMatchObject({
      url: "/?outputMode=1&presetId=pr-x&fullscreen=1",
      decorations: false,
      resizable: false,
      fullscreen: true,
    });
    // Full screen where the console is (the second monitor), not where the shell put it.
    expect(fake()).toMatchObject({ fullscreen: true, fullscreenMonitor: 1, focused: true });

    await toggle();
    expect(fake()).toMatchObject({ visible: false, fullscreen: false, width: 64, height: 64 });
    st().updateOutputPreset(ID, { screenTarget: "external-window" });
    await settle();
    expect(shell.state.creates).toHaveLength(1);

    await toggle();
    expect(shell.state.creates).toHaveLength(1);
    expect(emitted("output-retarget").map((e) => e.payload)).toEqual(["?outputMode=1&presetId=pr-x"]);
    expect(fake()).toMatchObject({
      visible: true,
      fullscreen: false,
      decorations: true,
      resizable: true,
      width: 1280,
      height: 720,
      title: "Zelmora — الشاشة الجانبية",
    });
    expect(memory()).toEqual([true, false]);
  });

  it("a current-screen window resumes full screen on the console's monitor, hidden from the compositor meanwhile", async () => {
    usePresets(preset({ screenTarget: "current-screen" }));
    await toggle();
    await toggle();
    shell.state.consoleMonitor = 2;
    st().togglePresetLive(ID);
    await vi.advanceTimersByTimeAsync(100);
    expect(fake()).toMatchObject({ fullscreen: true, fullscreenMonitor: 2 });
    const visibility = () =>
      shell.state.commands.filter((c) => c.cmd === "set_output_window_visible").map((c) => c.args.visible);
    expect(visibility().at(-1)).toBe(false);
    await vi.advanceTimersByTimeAsync(700);
    expect(visibility().at(-1)).toBe(true);
    expect(emitted("output-resume")).toHaveLength(1);
    expect(fake()!.focused).toBe(true);
  });

  it("a monitor target opens on that monitor, and as a decorated window once the monitor is unplugged", async () => {
    const second = { id: "monitor:1", label: "C", width: 1280, height: 1024, x: 3286, y: 0, scaleFactor: 1 };
    useAppStore.setState({ connectedMonitors: [monitor0, second] });
    usePresets(preset({ screenTarget: "monitor:1" }));
    await toggle();
    expect(shell.state.creates[0].options).toMatchObject({
      url: "/?outputMode=1&presetId=pr-x&fullscreen=1&monitorMode=1",
      decorations: false,
      x: 3286,
      y: 0,
      width: 1280,
      height: 1024,
    });
    // "monitor:1" is the shell's third monitor (the console's is left out of the list).
    expect(fake()).toMatchObject({ fullscreen: true, fullscreenMonitor: 2 });
    expect(outputs.window(ID)).toMatchObject({ state: "open", mode: "monitor:1", monitor: { name: "C" } });

    useAppStore.setState({ connectedMonitors: [] });
    usePresets(preset({ id: "pr-y", screenTarget: "monitor:1" }));
    await toggle("pr-y");
    expect(shell.state.creates[1].options).toMatchObject({
      url: "/?outputMode=1&presetId=pr-y",
      decorations: true,
      width: 1280,
      height: 720,
    });
  });

  it("a live output whose monitor is numbered afresh stays on it, and goes back there after a park", async () => {
    // The console on B: monitor:0 is A, monitor:1 is C.
    await st().refreshConnectedMonitors();
    usePresets(preset({ screenTarget: "monitor:1" }));
    await toggle();
    expect(fake()).toMatchObject({ fullscreen: true, fullscreenMonitor: 2, x: 3286 });
    // A is unplugged: C is monitor:0 now, and the preset follows it.
    shell.state.monitors = shell.state.monitors.slice(1);
    shell.state.consoleMonitor = 0;
    await st().refreshConnectedMonitors();
    await settle();
    expect(st().outputPresets[0].screenTarget).toBe("monitor:0");
    expect(emitted("output-park")).toEqual([]);
    expect(fake()).toMatchObject({ visible: true, fullscreen: true, x: 3286 });
    // Off and on air: shown again on C, no new page.
    await toggle();
    await toggle();
    expect(emitted("output-resume")).toHaveLength(1);
    expect(emitted("output-retarget")).toEqual([]);
    expect(fake()).toMatchObject({ visible: true, fullscreen: true, fullscreenMonitor: 1, x: 3286 });
    expect(shell.state.creates).toHaveLength(1);
  });

  it("the same list seen a second time (two layouts mounted) opens nothing twice", async () => {
    usePresets(preset());
    st().togglePresetLive(ID);
    outputs.sync(st().outputPresets, []);
    await settle();
    expect(shell.state.creates).toHaveLength(1);
  });

  it.each(["none", "remote-screen"])("a live preset aimed at %s never gets a window", async (target) => {
    usePresets(preset({ screenTarget: target }));
    await toggle();
    expect(st().outputPresets[0].isLive).toBe(true);
    await outputs.open(st().outputPresets[0], []);
    await settle();
    expect(shell.state.creates).toHaveLength(0);
  });
});

describe("the console covered by its output", () => {
  it.each([
    ["current-screen", true],
    ["external-window", false],
    ["monitor:0", false],
  ])("a live %s output covers the console: %s; parked, it does not", async (target, covers) => {
    useAppStore.setState({ connectedMonitors: [monitor0] });
    usePresets(preset({ screenTarget: target }));
    await toggle();
    expect(fake()?.visible).toBe(true);
    expect(pageCovered()).toBe(covers);
    await toggle();
    expect(pageCovered()).toBe(false);
    await toggle();
    expect(pageCovered()).toBe(covers);
    st().updateOutputPreset(ID, { isLive: false });
    await settle();
  });

  it("a covering window that vanishes or moves to a window of its own no longer covers", async () => {
    usePresets(preset({ screenTarget: "current-screen" }));
    await toggle();
    expect(pageCovered()).toBe(true);
    st().updateOutputPreset(ID, { screenTarget: "external-window" });
    await settle();
    expect(fake()?.visible).toBe(true);
    expect(pageCovered()).toBe(false);
    st().updateOutputPreset(ID, { screenTarget: "current-screen" });
    await settle();
    expect(pageCovered()).toBe(true);
    shell.destroy(LABEL);
    await settle();
    expect(pageCovered()).toBe(false);
  });
});

describe("closing and deleting", () => {
  it("deleting a preset whose window is parked tears it down: teardown event, destroyed 250 ms later", async () => {
    usePresets(preset(), preset({ id: "pr-other", screenTarget: "none" }));
    await toggle();
    await toggle();
    st().removeOutputPreset(ID);
    await vi.advanceTimersByTimeAsync(0);
    expect(emitted("output-teardown")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(200);
    expect(fake()).toBeDefined();
    await vi.advanceTimersByTimeAsync(100);
    expect(fake()).toBeUndefined();
    expect(shell.state.commands.some((c) => c.cmd === "close_output_window" && c.args.label === LABEL)).toBe(true);
  });

  it("when close_output_window fails the window is destroyed through the shell", async () => {
    usePresets(preset(), preset({ id: "pr-other", screenTarget: "none" }));
    await toggle();
    shell.state.failing.add("close_output_window");
    st().removeOutputPreset(ID);
    await settle();
    expect(fake()).toBeUndefined();
  });

  it("its own close button takes a live preset off air and parks the window; a deleted preset's window is destroyed", async () => {
    outputs.start();
    const closeListeners = shell.state.listeners.get("output-close-requested")!;
    expect(closeListeners).toHaveLength(1);
    expect(shell.state.listeners.get("output-key")).toHaveLength(1);

    usePresets(preset());
    await toggle();
    closeListeners[0]({ payload: LABEL });
    await settle();
    expect(st().outputPresets[0].isLive).toBe(false);
    expect(fake()).toMatchObject({ visible: false, width: 64, height: 64 });

    const { createWindow } = await import("../host/windows");
    await createWindow("output-gone", { url: "/?outputMode=1&presetId=gone" });
    outputs.handleCloseRequest("output-gone");
    await settle();
    expect(shell.state.windows.has("output-gone")).toBe(false);
  });

  it("a close request before the saved presets are in waits for them: a loaded preset's window is not destroyed", async () => {
    outputs.start();
    const { createWindow } = await import("../host/windows");
    await createWindow(LABEL, { url: `/?outputMode=1&presetId=${ID}` });
    outputs.handleCloseRequest(LABEL);
    await settle();
    expect(shell.state.windows.has(LABEL)).toBe(true);
    // the load brings the preset (not live): the window it knows now is left as it is
    usePresets(preset({ isLive: false }));
    await settle();
    expect(shell.state.windows.has(LABEL)).toBe(true);
    // a window of a preset the load does not hold is destroyed once it is in
    await createWindow("output-gone", { url: "/?outputMode=1&presetId=gone" });
    useAppStore.setState({ persistedLoaded: false });
    outputs.handleCloseRequest("output-gone");
    await settle();
    expect(shell.state.windows.has("output-gone")).toBe(true);
    useAppStore.setState({ persistedLoaded: true });
    await settle();
    expect(shell.state.windows.has("output-gone")).toBe(false);
  });

  it("a window that vanishes by itself takes its preset off air", async () => {
    usePresets(preset());
    await toggle();
    shell.destroy(LABEL);
    expect(st().outputPresets[0].isLive).toBe(false);
    expect(outputs.window(ID)).toBeUndefined();
    await settle();
    // The next go-live opens a new window.
    await toggle();
    expect(shell.state.creates).toHaveLength(2);
    expect(st().outputPresets[0].isLive).toBe(true);
  });

  it("going live while the window is being torn down waits for it and opens a new one", async () => {
    usePresets(preset());
    await toggle();
    const live = st().outputPresets[0];
    void outputs.teardown(ID);
    void outputs.open(live, []);
    await settle();
    expect(emitted("output-teardown")).toHaveLength(1);
    expect(shell.state.creates).toHaveLength(2);
    expect(fake()).toMatchObject({ visible: true });
    expect(state()).toBe("open");
  });
});

describe("what used to go wrong", () => {
  it("a live preset's target change parks and reopens it where it now goes", async () => {
    usePresets(preset({ screenTarget: "current-screen" }));
    await toggle();
    st().updateOutputPreset(ID, { screenTarget: "external-window" });
    await settle();
    expect(emitted("output-park")).toHaveLength(1);
    expect(emitted("output-retarget").map((e) => e.payload)).toEqual(["?outputMode=1&presetId=pr-x"]);
    expect(fake()).toMatchObject({ visible: true, fullscreen: false, decorations: true, width: 1280, height: 720 });
    expect(shell.state.creates).toHaveLength(1);

    // Back to the console's screen: full screen there again.
    st().updateOutputPreset(ID, { screenTarget: "current-screen" });
    await settle();
    expect(fake()).toMatchObject({ visible: true, fullscreen: true, fullscreenMonitor: 1, decorations: false });
  });

  it("a live preset aimed at none parks its window; aimed at a screen again it opens", async () => {
    usePresets(preset());
    await toggle();
    st().updateOutputPreset(ID, { screenTarget: "none" });
    await settle();
    expect(fake()).toMatchObject({ visible: false, width: 64, height: 64 });
    st().updateOutputPreset(ID, { screenTarget: "external-window" });
    await settle();
    expect(fake()).toMatchObject({ visible: true, width: 1280, height: 720 });
    expect(emitted("output-resume")).toHaveLength(1);

    // Live while aimed at none, then given a screen: a window is created.
    usePresets(preset({ id: "pr-n", screenTarget: "none" }));
    await toggle("pr-n");
    expect(shell.state.windows.has("output-pr-n")).toBe(false);
    st().updateOutputPreset("pr-n", { screenTarget: "external-window" });
    await settle();
    expect(shell.state.windows.has("output-pr-n")).toBe(true);
  });

  it("off air asked while the window is still being created parks it once it exists", async () => {
    usePresets(preset({ screenTarget: "current-screen" }));
    shell.state.createDelayMs = 300;
    st().togglePresetLive(ID);
    await vi.advanceTimersByTimeAsync(50);
    st().togglePresetLive(ID);
    await settle();
    expect(fake()).toMatchObject({ visible: false, fullscreen: false, width: 64, height: 64 });
    expect(state()).toBe("parked");
  });

  it("deleting a preset while its window is being created destroys the window", async () => {
    usePresets(preset(), preset({ id: "pr-other", screenTarget: "none" }));
    shell.state.createDelayMs = 300;
    st().togglePresetLive(ID);
    await vi.advanceTimersByTimeAsync(50);
    st().removeOutputPreset(ID);
    await settle();
    expect(fake()).toBeUndefined();
    expect(outputs.window(ID)).toBeUndefined();
  });

  it("a failed creation is not counted as open, is logged and takes the preset off air; the next go-live tries again", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    usePresets(preset());
    shell.state.createError = "no display";
    await toggle();
    expect(error).toHaveBeenCalledWith("Failed to open output window:", "no display");
    expect(st().outputPresets[0].isLive).toBe(false);
    expect(st().isLive).toBe(false);
    expect(outputs.window(ID)).toBeUndefined();

    shell.state.createError = null;
    await toggle();
    expect(shell.state.creates).toHaveLength(2);
    expect(fake()).toMatchObject({ visible: true });
  });

  it("a window the console's page before this one left on air is taken over at the next go-live, not opened twice", async () => {
    usePresets(preset({ screenTarget: "current-screen" }));
    await toggle();
    expect(shell.state.creates).toHaveLength(1);
    // The console's page is lost and loaded anew: its window state and its presets' live flags
    // start afresh, while the output's window stays on the projector.
    outputs.stop();
    outputs = new OutputWindows();
    usePresets(preset({ screenTarget: "external-window" }));
    outputs.start();
    await toggle();
    expect(shell.state.creates).toHaveLength(1);
    expect(emitted("output-retarget").map((e) => e.payload)).toEqual(["?outputMode=1&presetId=pr-x"]);
    expect(fake()).toMatchObject({ visible: true, fullscreen: false, decorations: true, width: 1280, height: 720 });
    expect(st().outputPresets[0].isLive).toBe(true);
    expect(outputs.window(ID)).toEqual({ state: "open", mode: "window" });
  });

  it("failing window calls are skipped: a park whose full-screen query fails still parks", async () => {
    usePresets(preset());
    await toggle();
    shell.state.failing.add("isFullscreen");
    shell.state.failing.add("set_output_window_visible");
    await toggle();
    expect(fake()).toMatchObject({ visible: false, width: 64, height: 64 });
    expect(state()).toBe("parked");
  });
});
