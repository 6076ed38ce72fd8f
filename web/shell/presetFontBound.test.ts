// @vitest-environment jsdom
// A preset's font delta is bounded on every road into the store: the phones, the keys, the scene
// file, a scene from the account and the settings file. The console frame is the one place that
// sees all of them.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FONT_DELTA_LIMIT, useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { parseSceneSetup, scenePatch } from "../content/persistence/sceneFile";
import { settingsPatch } from "../content/persistence/settingsFile";
import { applyFontKey } from "../output/keys";
import { handleRemoteCommand } from "../remote/bridge";
import { fakeHost } from "../remote/host.fixture";

const st = () => useAppStore.getState();
const delta = () => st().outputPresets.find((p) => p.id === "pr-main")?.fontDelta;
const repeat = (n: number, fn: () => void) => {
  for (let i = 0; i < n; i++) fn();
};

const storedPreset = (fontDelta: string) =>
  `{"id":"pr-main","name":"A","screenTarget":"none","templateId":null,"layerVisibility":{},"isLive":false,"fontDelta":${fontDelta}}`;
const sceneText = (fontDelta: string) =>
  `{"version":1,"settings":{},"templates":[],"outputPresets":[${storedPreset(fontDelta)}],"playlists":[]}`;

function fromSceneFile(fontDelta: string, asSaved: boolean): void {
  const checked = parseSceneSetup(sceneText(fontDelta));
  if (!checked.ok) throw new Error(`scene refused: ${checked.reason}`);
  useAppStore.setState(scenePatch(checked.scene, st(), { asSaved }));
}
function fromSettingsFile(fontDelta: string): void {
  const settings = JSON.parse(`{"version":1,"outputPresets":[${storedPreset(fontDelta)}]}`) as Record<string, unknown>;
  useAppStore.setState(settingsPatch(settings, st()));
}

beforeEach(() => {
  freshStore();
  fakeHost();
});
afterEach(() => {
  delete window.__ZLM__;
  vi.unstubAllGlobals();
});

describe("a preset's font delta", () => {
  const L = FONT_DELTA_LIMIT;
  it.each<[string, () => void, number | undefined]>([
    ["phone: 1,000 bumps of +100", () => repeat(1000, () => handleRemoteCommand({ cmd: "font-bump", delta: 100 })), L],
    ["phone: one bump of -1e308", () => handleRemoteCommand({ cmd: "font-bump", delta: "-1e308" }), -L],
    [
      "phone: three bumps of +4 stay as asked",
      () => repeat(3, () => handleRemoteCommand({ cmd: "font-bump", delta: 4 })),
      12,
    ],
    ["keys: 100 times +", () => repeat(100, () => applyFontKey("font:+")), L],
    ["keys: 100 times -", () => repeat(100, () => applyFontKey("font:-")), -L],
    [
      "keys: + then up to the bound and back down once",
      () => (repeat(73, () => applyFontKey("font:+")), applyFontKey("font:-")),
      L - 4,
    ],
    ["scene file: 100072", () => fromSceneFile("100072", false), L],
    ["scene file: -5000", () => fromSceneFile("-5000", false), -L],
    ["scene file: 8 stays", () => fromSceneFile("8", false), 8],
    ["account scene: 100072", () => fromSceneFile("100072", true), L],
    ["settings file: 100072", () => fromSettingsFile("100072"), L],
    ["settings file: 1e400 (read as Infinity) is dropped", () => fromSettingsFile("1e400"), undefined],
    ["settings file: -300", () => fromSettingsFile("-300"), -L],
    ["settings file: -12 stays", () => fromSettingsFile("-12"), -12],
  ])("%s", (_road, road, expected) => {
    road();
    expect(delta()).toBe(expected);
  });

  it("a stored delta past the bound is pulled in before the next bump adds to it", () => {
    useAppStore.setState({ outputPresets: st().outputPresets.map((p) => ({ ...p, fontDelta: 100_072 })) });
    handleRemoteCommand({ cmd: "font-bump", delta: -4 });
    expect(delta()).toBe(L - 4);
  });
});
