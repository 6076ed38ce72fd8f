import { beforeEach, describe, expect, it, vi } from "vitest";
import type { OutputPreset, Template } from "../content/model";
import { freshStore } from "../content/store/store.fixture";
import { useAppStore } from "../content/store";
import { liveMenuState, menuCommandOf, runMenuCommand } from "./menuCommands";
import { startLiveMenuReporting } from "./NativeMenuBridge";

const preset = (id: string, patch: Partial<OutputPreset> = {}): OutputPreset => ({
  id,
  name: id,
  screenTarget: "external-window",
  templateId: null,
  layerVisibility: {},
  isLive: false,
  ...patch,
});

const template: Template = {
  id: "tpl-a",
  name: "A",
  defaultImageUrl: "",
  layers: [
    { id: "bg", type: "background", name: "bg", visible: true },
    { id: "t1", type: "text", name: "t1", visible: true, isDynamic: true, fontSize: 10 },
    { id: "t2", type: "text", name: "t2", visible: true, isDynamic: true, fontAutoScale: true },
    { id: "st", type: "text", name: "static", visible: true, isDynamic: false, fontSize: 30 },
  ],
};

function setPresets(presets: OutputPreset[], activePresetId = presets[0]?.id ?? "none") {
  useAppStore.setState({ outputPresets: presets, activePresetId, templates: [template] });
}
const live = () => useAppStore.getState().outputPresets.map((p) => p.isLive);
const layer = (id: string) => useAppStore.getState().templates[0].layers.find((l) => l.id === id)!;

beforeEach(() => {
  freshStore();
});

describe("runMenuCommand", () => {
  it.each<[string, string, OutputPreset[], boolean[]]>([
    ["live:start", "on a preset aimed at none does nothing", [preset("a", { screenTarget: "none" })], [false]],
    ["live:start", "puts the active preset on air", [preset("a"), preset("b")], [true, false]],
    ["live:start", "takes a live preset off air", [preset("a", { isLive: true })], [false]],
    [
      "live:start-all",
      "puts the waiting presets on air, not those aimed at none",
      [preset("a", { isLive: true }), preset("b"), preset("c", { screenTarget: "none" })],
      [true, true, false],
    ],
    [
      "live:start-all",
      "with every preset live takes all off",
      [preset("a", { isLive: true }), preset("b", { isLive: true })],
      [false, false],
    ],
  ])("%s %s", (cmd, _what, presets, expected) => {
    setPresets(presets);
    runMenuCommand(cmd);
    expect(live()).toEqual(expected);
  });

  it("live:start without an active preset does nothing", () => {
    setPresets([preset("a")], "gone");
    runMenuCommand("live:start");
    expect(live()).toEqual([false]);
  });

  it.each([
    ["font:up", 4, [14, 76]],
    ["font:down", -4, [8, 68]],
  ])("%s turns auto-fit off on the dynamic layers and steps their size, never below 8", (cmd, _step, sizes) => {
    setPresets([preset("a", { templateId: "tpl-a" })]);
    runMenuCommand(cmd);
    expect([layer("t1").fontSize, layer("t2").fontSize]).toEqual(sizes);
    expect([layer("t1").fontAutoScale, layer("t2").fontAutoScale]).toEqual([false, false]);
    expect(layer("st")).toEqual(template.layers[3]);
  });

  it("font commands fall back to the first template with dynamic text", () => {
    setPresets([preset("a")]);
    runMenuCommand("font:down");
    runMenuCommand("font:down");
    runMenuCommand("font:down");
    expect(layer("t1").fontSize).toBe(8);
    runMenuCommand("font:auto");
    expect([layer("t1").fontAutoScale, layer("t2").fontAutoScale, layer("st").fontAutoScale]).toEqual([
      true,
      true,
      undefined,
    ]);
  });

  it.each([
    ["screen:black", { screenMode: "black" }],
    ["screen:default", { screenMode: "default" }],
    ["screen:current", { screenMode: "current" }],
  ])("%s sets the active preset's mode", (cmd, expected) => {
    setPresets([preset("a", { screenMode: "default" }), preset("b")], "b");
    runMenuCommand(cmd);
    expect(useAppStore.getState().outputPresets[1]).toMatchObject(expected);
  });

  it.each([
    ["tool:timer", "timer"],
    ["tool:instruction", "instruction"],
    ["tool:draw", "draw"],
  ])("%s opens the tool", (cmd, tool) => {
    runMenuCommand(cmd);
    expect(useAppStore.getState().activeToolOverlay).toBe(tool);
  });

  it("template:edit opens the active preset's template; template:new adds one", () => {
    setPresets([preset("a", { templateId: "tpl-a" })]);
    runMenuCommand("template:edit");
    expect(useAppStore.getState().editingTemplateId).toBe("tpl-a");
    runMenuCommand("template:new");
    expect(useAppStore.getState().templates).toHaveLength(2);
  });

  it("an unknown command changes nothing", () => {
    setPresets([preset("a")]);
    const before = useAppStore.getState();
    runMenuCommand("live:explode");
    expect(useAppStore.getState()).toBe(before);
  });
});

describe("menu payloads", () => {
  it.each<[unknown, string]>([
    ["x", "x"],
    [{ payload: "x" }, "x"],
    [42, "42"],
  ])("%j → %s", (payload, cmd) => {
    expect(menuCommandOf(payload)).toBe(cmd);
  });
});

describe("live menu state", () => {
  it.each<[OutputPreset[], string, { live: boolean; allLive: boolean }]>([
    [[], "a", { live: false, allLive: false }],
    [[preset("a", { isLive: true }), preset("b")], "a", { live: true, allLive: false }],
    [[preset("a", { isLive: true }), preset("b", { isLive: true })], "b", { live: true, allLive: true }],
    [[preset("a", { isLive: true })], "gone", { live: false, allLive: true }],
  ])("%#", (outputPresets, activePresetId, state) => {
    expect(liveMenuState({ outputPresets, activePresetId })).toEqual(state);
  });

  it("sends a pair only when it changed", () => {
    setPresets([preset("a"), preset("b")]);
    const send = vi.fn(async (_state: { live: boolean; allLive: boolean }) => null);
    const stop = startLiveMenuReporting(useAppStore, send);
    useAppStore.getState().setActiveSection("bible");
    useAppStore.getState().togglePresetLive("a");
    useAppStore.getState().setActiveSection("media");
    useAppStore.getState().togglePresetLive("b");
    useAppStore.getState().setActivePreset("b");
    stop();
    useAppStore.getState().togglePresetLive("b");
    expect(send.mock.calls.map(([s]) => s)).toEqual([
      { live: false, allLive: false },
      { live: true, allLive: false },
      { live: true, allLive: true },
    ]);
  });
});
