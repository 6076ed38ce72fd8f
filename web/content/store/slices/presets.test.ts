import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => ({ availableMonitors: vi.fn(), currentMonitor: vi.fn() }));
vi.mock("../../../host/windows", () => host);

import { DEFAULT_PRESET } from "../defaults";
import { useAppStore } from "../index";
import { freshStore, manualClock } from "../store.fixture";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
  host.availableMonitors.mockReset();
  host.currentMonitor.mockReset();
});
afterEach(() => vi.unstubAllGlobals());

describe("output presets", () => {
  it("the last preset is never removed; removing the active one moves the mark", () => {
    st().removeOutputPreset("pr-main");
    expect(st().outputPresets).toEqual([DEFAULT_PRESET]);
    manualClock(9);
    st().addOutputPreset();
    expect(st().activePresetId).toBe("pr-9");
    st().togglePresetLive("pr-main");
    st().removeOutputPreset("pr-9");
    expect(st().activePresetId).toBe("pr-main");
    expect(st().isLive).toBe(true);
    st().addOutputPreset();
    st().removeOutputPreset("pr-main");
    expect([st().activePresetId, st().isLive, st().liveSessionStartTime]).toEqual(["pr-9", false, null]);
  });

  it("layer visibility toggles from the template's own flag", () => {
    st().updateTemplateLayer("tpl-dark", "txt-ref", { visible: false });
    st().togglePresetLayerVisibility("pr-main", "txt-ref");
    st().togglePresetLayerVisibility("pr-main", "txt-main");
    expect(st().outputPresets[0].layerVisibility).toEqual({ "txt-ref": true, "txt-main": false });
  });

  it("bumpPresetFontSize adds to the delta and turns auto-fit off", () => {
    st().bumpPresetFontSize("pr-main", 4);
    st().bumpPresetFontSize("pr-main", 4);
    expect(st().outputPresets[0]).toMatchObject({ fontDelta: 8, fontAutoScale: false });
  });
});

describe("monitors", () => {
  const mon = (name: string | null, x: number, w: number, scale: number) => ({
    name,
    position: { x, y: 0 },
    size: { width: w, height: w / 2 },
    logicalPosition: { x: x / scale, y: 0 },
    logicalSize: { width: w / scale, height: w / 2 / scale },
    scaleFactor: scale,
  });

  it("lists the monitors other than the console's in logical sizes", async () => {
    host.availableMonitors.mockResolvedValue([mon("A", 0, 2880, 1.5), mon(null, 2880, 1920, 1)]);
    host.currentMonitor.mockResolvedValue(mon("A", 0, 2880, 1.5));
    await st().refreshConnectedMonitors();
    expect(st().connectedMonitors).toEqual([
      { id: "monitor:0", name: "", label: "شاشة 1", width: 1920, height: 960, x: 1920, y: 0, scaleFactor: 1 },
    ]);
    expect(st().currentMonitorSize).toEqual({ width: 1920, height: 960 });
  });

  describe("numbered afresh, the presets' targets follow their monitors", () => {
    const [console_, left, right] = [mon("M", 0, 1920, 1), mon("L", 1920, 1280, 1), mon("R", 3200, 1024, 1)];
    const unnamed = (x: number) => mon(null, x, 1280, 1);
    it.each([
      ["both still there", [console_, left, right], [console_, left, right], ["monitor:0", "monitor:1"]],
      // a's number now names b's monitor: a is cleared, not sent there
      ["the left one gone", [console_, left, right], [console_, right], ["none", "monitor:0"]],
      // b's number names nothing: it shows as a monitor not connected
      ["the right one gone", [console_, left, right], [console_, left], ["monitor:0", "monitor:1"]],
      [
        "one more listed before them",
        [console_, left, right],
        [console_, mon("X", 4224, 800, 1), left, right],
        ["monitor:1", "monitor:2"],
      ],
      // a desktop lays the rest out again: a named monitor is known by its name
      [
        "the left one gone, the right one moved along",
        [console_, left, right],
        [console_, mon("R", 1920, 1024, 1)],
        ["none", "monitor:0"],
      ],
      // an unnamed monitor's label is only its number: it is known by its place
      [
        "unnamed, the left one gone",
        [console_, unnamed(1920), unnamed(3200)],
        [console_, unnamed(3200)],
        ["none", "monitor:0"],
      ],
      // a name that reads like a number is still a name
      [
        "the unnamed left one gone, the right one, named like a number, moved along",
        [console_, unnamed(1920), mon("شاشة 2", 3200, 1024, 1)],
        [console_, mon("شاشة 2", 1920, 1024, 1)],
        ["none", "monitor:0"],
      ],
      [
        "unnamed, the left one gone, the right one moved along",
        [console_, unnamed(1920), unnamed(3200)],
        [console_, unnamed(1920)],
        ["monitor:0", "monitor:1"],
      ],
      // the console moved onto a's monitor
      [
        "the console's monitor is a's now",
        [console_, left, right],
        [console_, left, right],
        ["none", "monitor:1"],
        left,
      ],
    ])("%s", async (_, before, after, targets, ownAfter = console_) => {
      host.currentMonitor.mockResolvedValue(console_);
      host.availableMonitors.mockResolvedValue(before);
      await st().refreshConnectedMonitors();
      const aim = (id: string, screenTarget: string) => ({
        ...DEFAULT_PRESET,
        id,
        screenTarget,
        canvasWidth: 9,
        canvasHeight: 9,
      });
      useAppStore.setState({
        outputPresets: [
          aim("a", "monitor:0"),
          aim("b", "monitor:1"),
          aim("c", "monitor:7"),
          aim("d", "external-window"),
        ],
      });
      host.currentMonitor.mockResolvedValue(ownAfter);
      host.availableMonitors.mockResolvedValue(after);
      // every state the store passes through: a new list never comes with the old targets
      const seen: [string[], string[]][] = [];
      const stop = useAppStore.subscribe((s) =>
        seen.push([s.connectedMonitors.map((m) => m.label), s.outputPresets.map((p) => p.screenTarget)]),
      );
      await st().refreshConnectedMonitors();
      stop();
      const now = st().outputPresets;
      expect(now.map((p) => p.screenTarget)).toEqual([...targets, "monitor:7", "external-window"]);
      // the same monitor: its canvas stays
      expect(now.every((p) => p.canvasWidth === 9)).toBe(true);
      expect(seen.map(([, t]) => t)).toEqual([[...targets, "monitor:7", "external-window"]]);
    });
  });

  it("a scene on air whose monitor went goes off air; one whose monitor stays, on air under its new number", async () => {
    const [console_, left, right] = [mon("M", 0, 1920, 1), mon("L", 1920, 1280, 1), mon("R", 3200, 1024, 1)];
    host.currentMonitor.mockResolvedValue(console_);
    host.availableMonitors.mockResolvedValue([console_, left, right]);
    await st().refreshConnectedMonitors();
    const aim = (id: string, screenTarget: string) => ({ ...DEFAULT_PRESET, id, screenTarget });
    useAppStore.setState({ outputPresets: [aim("a", "monitor:0"), aim("b", "monitor:1")] });
    st().togglePresetLive("a");
    st().togglePresetLive("b");
    host.availableMonitors.mockResolvedValue([console_, right]);
    await st().refreshConnectedMonitors();
    expect(st().outputPresets.map((p) => [p.screenTarget, p.isLive])).toEqual([
      ["none", false],
      ["monitor:0", true],
    ]);
    expect(st().isLive).toBe(true);
  });

  it("a failed query empties the list and keeps the size", async () => {
    useAppStore.setState({
      connectedMonitors: [{ id: "monitor:0" } as never],
      currentMonitorSize: { width: 1, height: 1 },
    });
    host.availableMonitors.mockRejectedValue(new Error("no host"));
    host.currentMonitor.mockRejectedValue(new Error("no host"));
    await st().refreshConnectedMonitors();
    await st().refreshCurrentMonitorSize();
    expect([st().connectedMonitors, st().currentMonitorSize]).toEqual([[], { width: 1, height: 1 }]);
  });
});

describe("setPresetScreenTarget", () => {
  const other = (id: string, isLive: boolean) => ({ ...DEFAULT_PRESET, id, screenTarget: "remote-screen", isLive });
  const setUp = () => {
    useAppStore.setState({
      outputPresets: [DEFAULT_PRESET, other("idle", false), other("on-air", true)],
      connectedMonitors: [
        { id: "monitor:1", label: "شاشة 1", width: 1280, height: 1024, x: 1920, y: 0, scaleFactor: 1 },
      ],
      currentMonitorSize: null,
    });
    host.currentMonitor.mockResolvedValue({
      name: "console",
      position: { x: 0, y: 0 },
      size: { width: 2732, height: 1536 },
      scaleFactor: 2,
    });
  };
  const main = () => st().outputPresets.find((p) => p.id === "pr-main")!;
  const targets = () => st().outputPresets.map((p) => p.screenTarget);
  const panel = { currentScreenCanvas: true, remoteFromOthers: false };
  const simple = { currentScreenCanvas: false, remoteFromOthers: true };

  it.each([
    ["panel", "current-screen", panel, [1366, 768]],
    ["simple", "current-screen", simple, [undefined, undefined]],
    ["panel", "monitor:1", panel, [1280, 1024]],
    ["simple", "monitor:1", simple, [1280, 1024]],
    ["simple", "monitor:9", simple, [1920, 1080]],
    ["panel", "external-window", panel, [undefined, undefined]],
  ])("%s rule, %s: the canvas size follows the target", async (_name, target, rule, canvas) => {
    setUp();
    await st().setPresetScreenTarget("pr-main", target, rule);
    expect([main().screenTarget, main().canvasWidth, main().canvasHeight]).toEqual([target, ...canvas]);
  });

  it.each([
    ["panel", panel, ["remote-screen", "remote-screen", "remote-screen"]],
    ["simple", simple, ["remote-screen", "none", "remote-screen"]],
  ])("%s rule: the remote screen is taken from the other presets that are not live", async (_name, rule, want) => {
    setUp();
    await st().setPresetScreenTarget("pr-main", "remote-screen", rule);
    expect(targets()).toEqual(want);
  });
});
