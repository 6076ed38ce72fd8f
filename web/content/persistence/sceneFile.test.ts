import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OutputPreset, Playlist, Template } from "../model";
import { fakeFsState, readFixture, writeFixture } from "./hostFs.fixture";

vi.mock("../../host/fs", async () => (await import("./hostFs.fixture")).fakeHostFs);
// the stored pictures' addresses are the host's file listener's, which the page reads itself
vi.mock("../../host/files", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/files")>()),
  currentFileBase: () => "http://127.0.0.1:9/t",
}));
vi.mock("../../host/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/bridge")>()),
  hostPresent: () => true,
  invoke: vi.fn(),
}));

import { initialFields, useAppStore } from "../store";
import { boundedTemplate } from "../bitmapBound";
import { pngHead } from "../bitmapHeads.fixture";
import { LoadSettled, LocalFiles, loadPersistedData } from "./";
import {
  exportSceneSetup,
  importSceneSetup,
  SCENE_IMPORT_MESSAGES,
  SCENE_LIMITS,
  sceneFilesDeps,
  type SceneFileDeps,
} from "./sceneFile";

// each case is a fresh run of the page
let files: LocalFiles;
const load = () => loadPersistedData(useAppStore, { files, settled: new LoadSettled() });

const preset = (id: string, patch: Partial<OutputPreset> = {}): OutputPreset => ({
  id,
  name: `scene ${id}`,
  screenTarget: "external-window",
  templateId: "tpl-x",
  layerVisibility: {},
  isLive: false,
  ...patch,
});
const template: Template = {
  id: "tpl-x",
  name: "X",
  defaultImageUrl: "",
  layers: [{ id: "bg", type: "background", name: "bg", visible: true, bgType: "color", bgColor: "#222" }],
};
const playlist = (id: string, cloud = false): Playlist => ({ id, name: id, items: [], cloud, updatedAt: 1 });

function sceneFile(patch: Record<string, unknown> = {}, settings: Record<string, unknown> = {}): string {
  return JSON.stringify({
    version: 1,
    exportedAt: "2026-12-01T10:00:00.000Z",
    templates: [template],
    outputPresets: [preset("pr-a", { isLive: true }), preset("pr-b", { screenTarget: "none" })],
    settings: {
      theme: "light",
      fontSize: "lg",
      appMode: "advanced",
      transitionType: "fade",
      slideChunkSize: 2,
      activePresetId: "pr-b",
      ...settings,
    },
    ...patch,
  });
}

const snacks: string[] = [];
function importing(text: string | null, extra: Partial<SceneFileDeps> = {}) {
  return importSceneSetup({
    openDialog: async () => (text === null ? null : "/chosen/file.zlmsn"),
    readText: async () => text ?? "",
    snack: (t) => snacks.push(t),
    ...sceneFilesDeps(files),
    ...extra,
  });
}
const state = () => useAppStore.getState();
const settingsOnDisk = () => readFixture("zelmora/settings.json");

beforeEach(() => {
  fakeFsState.root = mkdtempSync(join(tmpdir(), "zlm-scene-"));
  files = new LocalFiles();
  useAppStore.setState({ ...initialFields(), persistedLoaded: true });
  snacks.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  rmSync(fakeFsState.root, { recursive: true, force: true });
  delete process.env.TZ;
});

describe("export", () => {
  const exportDeps = (extra: Partial<SceneFileDeps>) => {
    const written: [string, string][] = [];
    const downloads: [string, string][] = [];
    const calls: unknown[] = [];
    const deps: Partial<SceneFileDeps> = {
      saveDialog: async (o) => {
        calls.push(o);
        return "/out/scene.zlmsn";
      },
      writeText: async (p, t) => void written.push([p, t]),
      download: (t, n) => void downloads.push([t, n]),
      ...extra,
    };
    return { deps, written, downloads, calls };
  };

  it("is named after the UTC date: 01:30 on the 1st two hours east of UTC is the day before", async () => {
    process.env.TZ = "Etc/GMT-2";
    const local = new Date(2026, 11, 1, 1, 30);
    const { deps, written, calls } = exportDeps({ now: () => local });
    useAppStore.setState({ outputPresets: [preset("pr-a", { transitionType: "zoom" })], activePresetId: "pr-a" });
    await exportSceneSetup(deps);
    expect(calls).toEqual([
      {
        title: "تصدير إعداد المشاهد",
        defaultPath: "scene-setup-2026-11-30.zlmsn",
        filters: [{ name: "Zelmora Scene", extensions: ["zlmsn"] }],
      },
    ]);
    const [path, text] = written[0];
    expect(path).toBe("/out/scene.zlmsn");
    const setup = JSON.parse(text);
    expect(setup.exportedAt).toBe("2026-11-30T23:30:00.000Z");
    expect(setup.settings).toEqual({
      theme: "dark",
      fontSize: "md",
      appMode: "advanced",
      transitionType: "zoom",
      slideChunkSize: 0,
      activePresetId: "pr-a",
    });
    expect(text).toBe(JSON.stringify(setup, null, 2));
  });

  it.each([
    ["pr-b", "zoom", "zoom"], // no own value: the console's
    ["pr-a", "zoom", "fade"], // its own value wins
    ["nobody", "zoom", "zoom"], // no preset active: the console's, not the first preset's
    ["nobody", "dissolve", "rise"], // normalised
  ])("with %s active and the console on %s the file's transition is %s", async (active, global, want) => {
    const { deps, written } = exportDeps({});
    useAppStore.setState({
      outputPresets: [preset("pr-a", { transitionType: "fade" }), preset("pr-b")],
      activePresetId: active,
      transitionType: global as never,
    });
    await exportSceneSetup(deps);
    expect(JSON.parse(written[0][1]).settings.transitionType).toBe(want);
  });

  it("a cancelled dialog writes and downloads nothing", async () => {
    const { deps, written, downloads } = exportDeps({ saveDialog: async () => null });
    await exportSceneSetup(deps);
    expect([written, downloads]).toEqual([[], []]);
  });

  it.each([
    ["the write fails", { writeText: async () => Promise.reject("denied") }],
    ["the dialog fails", { saveDialog: async () => Promise.reject("no dialog") }],
    ["there is no host", { hasHost: () => false }],
  ])("when %s the text is offered as a download", async (_why, extra) => {
    const { deps, downloads } = exportDeps({ ...extra, now: () => new Date("2026-12-16T08:00:00.000Z") });
    await exportSceneSetup(deps);
    expect(downloads).toHaveLength(1);
    expect(downloads[0][1]).toBe("scene-setup-2026-12-16.zlmsn");
    expect(JSON.parse(downloads[0][0]).version).toBe(1);
  });
});

describe("import", () => {
  it("puts the file's setup in place, every preset off and the session clock cleared", async () => {
    useAppStore.setState({ isLive: true, liveSessionStartTime: 5000 });
    expect(await importing(sceneFile())).toBe(true);
    const s = state();
    expect(s.outputPresets.map((p) => [p.id, p.isLive])).toEqual([
      ["pr-a", false],
      ["pr-b", false],
    ]);
    expect([s.isLive, s.liveSessionStartTime]).toEqual([false, null]);
    expect([s.theme, s.fontSize, s.transitionType, s.slideChunkSize, s.activePresetId]).toEqual([
      "light",
      "lg",
      "fade",
      2,
      "pr-b",
    ]);
    expect(s.templates.map((t) => t.id)).toEqual(["tpl-x"]);
    expect(snacks).toEqual([]);
  });

  it("names each stored picture past the bounds, and the windows are sent the template without it", async () => {
    const head = pngHead(20000, 20000);
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) =>
        url.endsWith("/huge.png") ? new Response(head) : new Response("", { status: 404 }),
      ),
    );
    const url = "http://127.0.0.1:9/t/file/data/template-media/huge.png";
    const withPicture = { ...template, layers: [{ ...template.layers[0], bgType: "image", bgUrl: url }] };
    try {
      expect(await importing(sceneFile({ templates: [withPicture] }))).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(snacks).toEqual(["لم تُعرض huge.png: صورة 20000 × 20000 بكسل أكبر من أن تُعرض بأمان على الشاشات"]);
    const stored = state().templates[0];
    expect(stored.layers[0].bgUrl).toBe(url);
    expect(boundedTemplate(stored)!.layers[0].bgUrl).toBe("");
  });

  it("survives a restart: the load reads back what the import wrote", async () => {
    writeFixture("zelmora/settings.json", JSON.stringify({ version: 1, numberJump: { songs: true }, someOtherKey: 7 }));
    expect(await importing(sceneFile())).toBe(true);
    const disk = JSON.parse(settingsOnDisk()!);
    expect(disk.someOtherKey).toBe(7);
    expect(disk.outputPresets.map((p: OutputPreset) => [p.id, p.isLive])).toEqual([
      ["pr-a", false],
      ["pr-b", false],
    ]);

    files = new LocalFiles();
    useAppStore.setState(initialFields());
    await load();
    expect(state().outputPresets.map((p) => p.id)).toEqual(["pr-a", "pr-b"]);
    expect(state().templates.map((t) => t.id)).toEqual(["tpl-x"]);
    expect(state().theme).toBe("light");
  });

  it("writes the templates to their own file when the load reads them from there", async () => {
    writeFixture("zelmora/templates.json", JSON.stringify({ version: 1, templates: [] }));
    await load();
    expect(await importing(sceneFile())).toBe(true);
    expect(JSON.parse(readFixture("zelmora/templates.json")!).templates.map((t: Template) => t.id)).toEqual(["tpl-x"]);
    expect(JSON.parse(settingsOnDisk()!).templates).toEqual([]);
  });

  const bad = (preset0: unknown) => sceneFile({ outputPresets: [preset0] });
  it.each<[string, string, keyof typeof SCENE_IMPORT_MESSAGES]>([
    ["version 2", sceneFile({ version: 2 }), "version"],
    ["bad JSON", "{ not json", "not-scene"],
    ["a list instead of an object", "[]", "not-scene"],
    ["a preset that is not an object", sceneFile({ outputPresets: ["pr-a"] }), "invalid"],
    ["a preset id with &", bad(preset("pr&role=x")), "invalid"],
    ["a preset id with #", bad(preset("a#b")), "invalid"],
    ["duplicate preset ids", sceneFile({ outputPresets: [preset("pr-a"), preset("pr-a")] }), "invalid"],
    ["an unknown target", bad(preset("pr-a", { screenTarget: "monitor:x" })), "invalid"],
    ["an infinite canvas", bad({ ...preset("pr-a"), canvasWidth: 1e400 }), "invalid"],
    ["layers that are not a list", sceneFile({ templates: [{ ...template, layers: {} }] }), "invalid"],
    [
      "a layer of an unknown kind",
      sceneFile({ templates: [{ ...template, layers: [{ id: "l", type: "magic" }] }] }),
      "invalid",
    ],
    ["a playlist without items", sceneFile({ playlists: [{ id: "pl", name: "p" }] }), "invalid"],
    ["a theme outside the list", sceneFile({}, { theme: "neon" }), "invalid"],
    ["a negative chunk size", sceneFile({}, { slideChunkSize: -1 }), "invalid"],
    // past what a church's scenes can be: refused before any of it is built
    [
      "one preset more than the bound",
      sceneFile({ outputPresets: Array.from({ length: SCENE_LIMITS.outputPresets + 1 }, (_, i) => preset(`pr-${i}`)) }),
      "too-large",
    ],
    [
      "one template more than the bound",
      sceneFile({
        templates: Array.from({ length: SCENE_LIMITS.templates + 1 }, (_, i) => ({ ...template, id: `t${i}` })),
      }),
      "too-large",
    ],
    [
      "one playlist more than the bound",
      sceneFile({
        playlists: Array.from({ length: SCENE_LIMITS.playlists + 1 }, (_, i) => ({ id: `p${i}`, items: [] })),
      }),
      "too-large",
    ],
    ["a file larger than the bound", " ".repeat(SCENE_LIMITS.bytes + 1), "too-large"],
  ])("%s: nothing written, the store unchanged, a snack", async (_name, text, reason) => {
    const before = state();
    writeFixture("zelmora/settings.json", '{"version":1}');
    expect(await importing(text)).toBe(false);
    expect(state()).toBe(before);
    expect(settingsOnDisk()).toBe('{"version":1}');
    expect(snacks).toEqual([SCENE_IMPORT_MESSAGES[reason]]);
  });

  it("an unreadable file or a cancelled dialog changes nothing", async () => {
    const before = state();
    expect(await importing("x", { readText: async () => Promise.reject("EACCES") })).toBe(false);
    expect(snacks).toEqual([SCENE_IMPORT_MESSAGES.unreadable]);
    expect(await importing(null)).toBe(false);
    expect(snacks).toHaveLength(1);
    expect(state()).toBe(before);
    expect(settingsOnDisk()).toBeNull();
  });

  it("a failed write leaves the store as it was", async () => {
    const before = state();
    expect(await importing(sceneFile(), { writeSettings: async () => false })).toBe(false);
    expect(state()).toBe(before);
    expect(snacks).toHaveLength(1);
  });

  it.each<[string, Record<string, unknown> | undefined, string[]]>([
    ["without playlists keeps every playlist", undefined, ["pl-dev", "pl-acc"]],
    [
      "with playlists puts them first as device playlists, the account's after",
      { playlists: [playlist("pl-new", true)] },
      ["pl-new", "pl-acc"],
    ],
  ])("a file %s", async (_name, patch, ids) => {
    useAppStore.setState({ playlists: [playlist("pl-dev"), playlist("pl-acc", true)] });
    const file = JSON.parse(sceneFile());
    Object.assign(file, patch ?? {});
    expect(await importing(JSON.stringify(file))).toBe(true);
    expect(state().playlists.map((p) => p.id)).toEqual(ids);
    if (patch) expect(state().playlists[0].cloud).toBe(false);
    const disk = JSON.parse(settingsOnDisk()!);
    expect(disk.playlists.map((p: Playlist) => p.id)).toEqual(ids.filter((id) => id !== "pl-acc"));
  });

  it("slideChunkSize 0 is taken; an empty theme leaves the theme", async () => {
    useAppStore.setState({ slideChunkSize: 3, theme: "stage" });
    expect(await importing(sceneFile({}, { slideChunkSize: 0, theme: "" }))).toBe(true);
    expect([state().slideChunkSize, state().theme]).toEqual([0, "stage"]);
  });

  it("an empty preset list keeps the current presets; an unknown active id falls to the first", async () => {
    useAppStore.setState({
      outputPresets: [preset("pr-keep", { isLive: true })],
      activePresetId: "pr-keep",
      isLive: true,
      liveSessionStartTime: 9,
    });
    expect(await importing(sceneFile({ outputPresets: [] }, { activePresetId: "pr-gone" }))).toBe(true);
    expect(state().outputPresets.map((p) => [p.id, p.isLive])).toEqual([["pr-keep", true]]);
    expect(state().activePresetId).toBe("pr-keep");
    expect(state().liveSessionStartTime).toBe(9);

    expect(await importing(sceneFile({}, { activePresetId: "pr-gone" }))).toBe(true);
    expect(state().activePresetId).toBe("pr-a");
  });

  it("monitor targets are re-aimed and an exclusive target goes to one preset only", async () => {
    const presets = [
      preset("p1", { screenTarget: "monitor:0" }),
      preset("p2", { screenTarget: "monitor:1" }),
      preset("p3", { screenTarget: "remote-screen" }),
      preset("p4", { screenTarget: "remote-screen" }),
      preset("p5", { screenTarget: "external-window" }),
      preset("p6", { screenTarget: "external-window" }),
    ];
    expect(await importing(sceneFile({ outputPresets: presets }))).toBe(true);
    expect(state().outputPresets.map((p) => p.screenTarget)).toEqual([
      "current-screen",
      "none",
      "remote-screen",
      "none",
      "external-window",
      "external-window",
    ]);
  });

  it("inline videos are dropped from the imported templates", async () => {
    const inline = {
      ...template,
      layers: [{ id: "v", type: "video", name: "v", visible: true, videoUrl: "data:video/mp4;base64,AAAA" }],
    };
    expect(await importing(sceneFile({ templates: [inline] }))).toBe(true);
    expect(state().templates[0].layers[0].videoUrl).toBeUndefined();
  });
});
