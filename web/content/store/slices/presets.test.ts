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
      { id: "monitor:0", label: "شاشة 1", width: 1920, height: 960, x: 1920, y: 0, scaleFactor: 1 },
    ]);
    expect(st().currentMonitorSize).toEqual({ width: 1920, height: 960 });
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
