import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialFields, useAppStore, type AppFields } from "../store";
import type { OutputPreset, Playlist } from "../model";
import { fakeFsState, writeFixture } from "./hostFs.fixture";

const host = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock("../../host/fs", async () => (await import("./hostFs.fixture")).fakeHostFs);
// the stored pictures' addresses are the host's file listener's, which the page reads itself
vi.mock("../../host/files", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/files")>()),
  currentFileBase: () => "http://127.0.0.1:9/t",
}));
vi.mock("../../host/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/bridge")>()),
  hostPresent: () => true,
  invoke: host.invoke,
}));

import { LocalFiles, UnreadableFileError } from "./files";
import { LoadSettled, loadPersistedData, type LoadParts } from "./load";
import { boundedTemplate } from "../bitmapBound";
import { pngHead } from "../bitmapHeads.fixture";

// a fresh run of the page for each case
let run: Required<LoadParts>;
const load = () => loadPersistedData(useAppStore, run);

beforeEach(() => {
  fakeFsState.root = mkdtempSync(join(tmpdir(), "zlm-load-"));
  fakeFsState.writeDelayMs = 0;
  run = { files: new LocalFiles(), settled: new LoadSettled() };
  useAppStore.setState(initialFields());
  host.invoke.mockReset();
  vi.stubGlobal("window", new EventTarget());
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  rmSync(fakeFsState.root, { recursive: true, force: true });
});

const preset = (id: string, screenTarget: string, isLive = false): OutputPreset => ({
  id,
  name: id,
  screenTarget,
  templateId: "tpl-dark",
  layerVisibility: {},
  isLive,
});
const settingsFile = (fields: Record<string, unknown>) => writeFixture("zelmora/settings.json", JSON.stringify(fields));
const state = () => useAppStore.getState();

it("no files at all: loaded, with the defaults kept", async () => {
  const before = state();
  await load();
  expect(state().persistedLoaded).toBe(true);
  expect(state().templates).toBe(before.templates);
  expect(state().outputPresets.map((p) => p.id)).toEqual(["pr-main"]);
  expect(state().theme).toBe("dark");
  expect(run.settled.isSettled()).toBe(true);
});

type Case = [string, Record<string, unknown>, (s: AppFields) => unknown, unknown];
const V1 = { defaultsVersion: 1 };
const targets = (s: AppFields) => s.outputPresets.map((p) => [p.id, p.screenTarget, p.isLive]);

describe("settings migrations", () => {
  it.each<Case>([
    [
      "monitor presets: the first takes the current screen, the others none, all off air",
      { ...V1, outputPresets: [preset("A", "monitor:0", true), preset("B", "monitor:1")], activePresetId: "A" },
      targets,
      [
        ["A", "current-screen", false],
        ["B", "none", false],
      ],
    ],
    [
      "a monitor preset beside one on the current screen gets none",
      { ...V1, outputPresets: [preset("A", "monitor:0"), preset("B", "current-screen")] },
      targets,
      [
        ["A", "none", false],
        ["B", "current-screen", false],
      ],
    ],
    [
      "presets saved live come back off air",
      { ...V1, outputPresets: [preset("pr-main", "current-screen", true), preset("W", "external-window", true)] },
      targets,
      [
        ["pr-main", "current-screen", false],
        ["W", "external-window", false],
      ],
    ],
    [
      "an empty preset list keeps the default preset",
      { ...V1, outputPresets: [] },
      (s) => s.outputPresets.map((p) => p.id),
      ["pr-main"],
    ],
    [
      "version 0: fade becomes rise and pr-main on none goes to the current screen",
      { transitionType: "fade", outputPresets: [preset("pr-main", "none")] },
      (s) => [s.transitionType, s.outputPresets[0].screenTarget],
      ["rise", "current-screen"],
    ],
    [
      "version 1 keeps fade and none",
      { ...V1, transitionType: "fade", outputPresets: [preset("pr-main", "none")] },
      (s) => [s.transitionType, s.outputPresets[0].screenTarget],
      ["fade", "none"],
    ],
    ["an unknown transition becomes rise", { ...V1, transitionType: "dissolve" }, (s) => s.transitionType, "rise"],
    [
      "a preset's own unknown transition becomes rise",
      { ...V1, outputPresets: [{ ...preset("pr-main", "current-screen"), transitionType: "Fade" }] },
      (s) => s.outputPresets[0].transitionType,
      "rise",
    ],
    ["uiZoom 1.234 becomes 1.25", { uiZoom: 1.234 }, (s) => s.uiZoom, 1.25],
    ["uiZoom 3 becomes 1.5", { uiZoom: 3 }, (s) => s.uiZoom, 1.5],
    ["uiZoom 0 is ignored", { uiZoom: 0 }, (s) => s.uiZoom, "auto"],
    ["uiZoom text is ignored", { uiZoom: "big" }, (s) => s.uiZoom, "auto"],
    [
      "numberJump merges over the store's kinds",
      { numberJump: { bible: true } },
      (s) => s.numberJump,
      { songs: false, bible: true, liturgy: false, media: false },
    ],
    [
      "false and 0 are taken, empty texts are not",
      {
        fontAutoScale: false,
        remoteEnabled: false,
        slideChunkSize: 0,
        bibleWordChunk: 4,
        theme: "",
        bibleRefFormat: "short",
      },
      (s) => [s.fontAutoScale, s.remoteEnabled, s.slideChunkSize, s.bibleWordChunk, s.theme, s.bibleRefFormat],
      [false, false, 0, 4, "dark", "short"],
    ],
    [
      "an active preset that names no preset falls back to the first",
      { ...V1, outputPresets: [preset("P1", "current-screen"), preset("P2", "none")], activePresetId: "gone" },
      (s) => s.activePresetId,
      "P1",
    ],
    [
      "saved presets without pr-main move the default active id to the first",
      { ...V1, outputPresets: [preset("P1", "current-screen")] },
      (s) => s.activePresetId,
      "P1",
    ],
    [
      "appearance fields are taken",
      { theme: "stage", fontSize: "lg", appMode: "simple", bibleRefLayout: "inline", bibleRefPosition: "before" },
      (s) => [s.theme, s.fontSize, s.appMode, s.bibleRefLayout, s.bibleRefPosition],
      ["stage", "lg", "simple", "inline", "before"],
    ],
  ])("%s", async (_, fields, pick, expected) => {
    settingsFile(fields);
    await load();
    expect(pick(state())).toEqual(expected);
    expect(state().persistedLoaded).toBe(true);
  });
});

describe("templates", () => {
  const tpl = (id: string, extra: Record<string, unknown> = {}) => ({
    id,
    name: id,
    defaultImageUrl: "",
    layers: [],
    ...extra,
  });

  it.each([
    ["the templates file wins over the settings", { version: 1, templates: [tpl("tpl-1")] }, [tpl("tpl-2")], ["tpl-1"]],
    [
      "an empty templates file keeps the default, ignoring the settings",
      { version: 1, templates: [] },
      [tpl("tpl-2")],
      ["tpl-dark"],
    ],
    ["without a templates file the settings' templates are used", null, [tpl("tpl-2")], ["tpl-2"]],
  ])("%s", async (_, file, inSettings, ids) => {
    if (file) writeFixture("zelmora/templates.json", JSON.stringify(file));
    settingsFile({ templates: inSettings });
    await load();
    expect(state().templates.map((t) => t.id)).toEqual(ids);
  });

  it("settings and templates that a kill left half written load as the pair that was being written", async () => {
    settingsFile({ version: 1, theme: "dark", outputPresets: [preset("pr-old", "none")] });
    writeFixture("zelmora/templates.json", JSON.stringify({ version: 1, templates: [tpl("tpl-new")] }));
    writeFixture(
      "zelmora/settings_and_templates.json",
      JSON.stringify({
        version: 1,
        settings: { version: 1, theme: "light", outputPresets: [preset("pr-new", "none")] },
        templates: [tpl("tpl-new")],
      }),
    );
    await load();
    expect([state().theme, state().outputPresets.map((p) => p.id), state().templates.map((t) => t.id)]).toEqual([
      "light",
      ["pr-new"],
      ["tpl-new"],
    ]);
  });

  it("a stored picture past the bounds is told by name before any window draws the templates", async () => {
    const head = pngHead(20000, 20000);
    const templatesWhenRead: string[][] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => {
        templatesWhenRead.push(state().templates.map((t) => t.id));
        return new Response(head);
      }),
    );
    const snacks: string[] = [];
    window.addEventListener("zlm:snack", (e) => snacks.push((e as CustomEvent<{ text: string }>).detail.text));
    const url = "http://127.0.0.1:9/t/file/data/template-media/wall.png";
    writeFixture(
      "zelmora/templates.json",
      JSON.stringify({
        version: 1,
        templates: [tpl("tpl-1", { layers: [{ id: "pic", type: "image", name: "", visible: true, imageUrl: url }] })],
      }),
    );
    await load();
    expect(templatesWhenRead).toEqual([["tpl-dark"]]);
    expect(snacks).toEqual(["لم تُعرض wall.png: صورة 20000 × 20000 بكسل أكبر من أن تُعرض بأمان على الشاشات"]);
    expect(boundedTemplate(state().templates[0])!.layers[0].imageUrl).toBe("");
  });

  it("inline videos are removed and the operator told once, 3 s later", async () => {
    vi.useFakeTimers();
    const snack = vi.fn();
    window.addEventListener("zlm:snack", snack);
    writeFixture(
      "zelmora/templates.json",
      JSON.stringify({
        version: 1,
        templates: [
          tpl("tpl-1", {
            defaultImageUrl: "data:video/mp4;base64,AAAA",
            layers: [{ id: "bg", type: "background", name: "", visible: true, bgUrl: "data:video/webm;base64,BB" }],
          }),
        ],
      }),
    );
    await load();
    const t = state().templates[0];
    expect(t.defaultImageUrl).toBe("");
    expect(t.layers[0]).toEqual({ id: "bg", type: "background", name: "", visible: true });
    expect(snack).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3000);
    expect(snack).toHaveBeenCalledTimes(1);
  });
});

describe("playlists", () => {
  it("device playlists are normalised and followed by the account playlists already in the store", async () => {
    const account: Playlist = { id: "pl-acc", name: "acc", items: [], cloud: true, updatedAt: 1 };
    useAppStore.setState({ playlists: [account] });
    settingsFile({
      playlists: [
        { id: "pl-1", name: "x", cloud: true, items: [{ id: "s12" }, null, { songId: "s5", title: 7 }] },
        { id: "pl-bad", name: "no items" },
      ],
    });
    await load();
    const s = state();
    expect(s.playlists.map((p) => [p.id, p.cloud])).toEqual([
      ["pl-1", false],
      ["pl-acc", true],
    ]);
    expect(s.playlists[0].items).toEqual([
      { id: "s12", songId: "s12", title: "" },
      { id: "pi-1-s5", songId: "s5", title: "" },
    ]);
    expect(s.activePlaylistId).toBe("pl-1");
  });
});

describe("media", () => {
  /** Holds the host's file check until the returned function answers it. */
  async function loadWithHeldCheck(files: unknown[], folders: unknown[] = []) {
    let answer: ((v: boolean[]) => void) | undefined;
    host.invoke.mockImplementation((cmd: string) =>
      cmd === "paths_exist" ? new Promise((r) => (answer = r)) : Promise.resolve({ refused: [] }),
    );
    writeFixture("zelmora/media.json", JSON.stringify({ version: 1, files, folders }));
    await load();
    return async (v: boolean[]) => {
      await vi.waitFor(() => expect(answer).toBeTypeOf("function"));
      answer!(v);
    };
  }

  it("the media lists are applied and relinked without waiting", async () => {
    // the pictures read as PNGs
    vi.stubGlobal("fetch", async () => new Response(pngHead(16, 16)));
    const answer = await loadWithHeldCheck([
      { id: "f1", name: "a.png", type: "image", path: "/m/a.png", url: "old", pages: [] },
      { id: "f2", name: "b.png", type: "image", path: "/m/b.png", url: "old", pages: [] },
    ]);
    expect(state().mediaFiles.map((f) => f.url)).toEqual(["old", "old"]);
    const added = { id: "f3", name: "c.png", type: "image" as const, url: "https://x/c.png", pages: [] };
    useAppStore.setState({ mediaFiles: [...state().mediaFiles, added] });
    await answer([true, false]);
    await vi.waitFor(() => expect(state().mediaFiles[1].missing).toBe(true));
    // the picture's address once its read told it
    await vi.waitFor(
      () =>
        expect(state().mediaFiles.map((f) => [f.id, f.url])).toEqual([
          ["f1", "/m/a.png"],
          ["f2", "/m/b.png"],
          ["f3", "https://x/c.png"],
        ]),
      { timeout: 120_000 },
    );
  });

  it("an SVG file is given its address only once the relink has told what it costs", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response('<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>')),
    );
    const answer = await loadWithHeldCheck([
      { id: "f1", name: "cross.svg", type: "image", path: "/m/cross.svg", url: "old", pages: [] },
      { id: "f2", name: "a.png", type: "image", path: "/m/a.png", url: "old", pages: [] },
    ]);
    expect(state().mediaFiles.map((f) => f.url)).toEqual(["", "old"]);
    await answer([true, true]);
    await vi.waitFor(() => expect(state().mediaFiles.map((f) => f.url)).toEqual(["/m/cross.svg", "/m/a.png"]), {
      timeout: 120_000,
    });
  });

  it("a rename or folder move made while the files are checked survives the relink", async () => {
    const answer = await loadWithHeldCheck(
      [{ id: "f1", name: "a.png", type: "image", path: "/m/a.png", url: "old", pages: [] }],
      [{ id: "folder-1", name: "F", isOpen: true }],
    );
    state().moveMediaFileToFolder("f1", "folder-1");
    useAppStore.setState({ mediaFiles: state().mediaFiles.map((f) => ({ ...f, name: "renamed" })) });
    await answer([false]);
    await vi.waitFor(() => expect(state().mediaFiles[0].missing).toBe(true));
    expect(state().mediaFiles[0]).toMatchObject({ name: "renamed", folderId: "folder-1", url: "/m/a.png" });
  });
});

describe("failures", () => {
  it("an unreadable file rejects and applies nothing", async () => {
    vi.useFakeTimers();
    settingsFile({ theme: "light" });
    mkdirSync(join(fakeFsState.root, "zelmora/media.json"));
    const outcome = load().then(
      () => null,
      (e: unknown) => e,
    );
    await vi.advanceTimersByTimeAsync(500);
    expect(await outcome).toBeInstanceOf(UnreadableFileError);
    expect(state().persistedLoaded).toBe(false);
    expect(state().theme).toBe("dark");
    expect(run.settled.isSettled()).toBe(false);
  });

  it("corrupt settings count as absent", async () => {
    writeFixture("zelmora/settings.json", "{oops");
    await load();
    expect(state().persistedLoaded).toBe(true);
    expect(state().theme).toBe("dark");
  });
});

it("the store's action runs this load once the persistence services are registered", async () => {
  (await import("./index")).registerPersistenceServices();
  settingsFile({ theme: "light" });
  await state().loadPersistedData();
  expect(state().theme).toBe("light");
});

describe("a preset put on air before the files were read", () => {
  it.each([
    [
      "stays on air in its saved form",
      "external-window",
      [
        ["pr-main", "external-window", true],
        ["pr-b", "external-window", false],
      ],
    ],
    [
      "goes off air when its saved form has no screen",
      "none",
      [
        ["pr-main", "none", false],
        ["pr-b", "external-window", false],
      ],
    ],
  ])("%s", async (_name, savedTarget, want) => {
    useAppStore.setState({ outputPresets: [preset("pr-main", "current-screen", true)], isLive: true });
    settingsFile({ ...V1, outputPresets: [preset("pr-main", savedTarget), preset("pr-b", "external-window", true)] });
    await load();
    expect(targets(state())).toEqual(want);
  });
});

describe("a zoom stepped while the files were read", () => {
  it("stays; a zoom stepped before the read gives way to the saved one", async () => {
    settingsFile({ ...V1, uiZoom: 1 });
    const reading = load();
    useAppStore.getState().stepUiZoom(1);
    const stepped = state().uiZoom;
    await reading;
    expect(state().uiZoom).toBe(stepped);
    expect(stepped).not.toBe(1);

    useAppStore.setState({ ...initialFields(), persistedLoaded: false });
    useAppStore.getState().stepUiZoom(1);
    await load();
    expect(state().uiZoom).toBe(1);
  });

  it("counts its steps from the saved zoom the console showed meanwhile, not from the default", async () => {
    for (const [saved, steps, want] of [
      [1.2, 1, 1.25],
      [1.2, -2, 1.1],
      [0.8, 1, 0.85],
      [1.5, 1, 1.5], // already the largest
    ] as const) {
      useAppStore.setState({ ...initialFields(), persistedLoaded: false });
      settingsFile({ ...V1, uiZoom: saved });
      const reading = load();
      for (let i = 0; i < Math.abs(steps); i++) useAppStore.getState().stepUiZoom(Math.sign(steps));
      await reading;
      expect([saved, steps, state().uiZoom]).toEqual([saved, steps, want]);
    }
  });

  it("counts from the automatic zoom of the window's size when it was stepped, though the window grew meanwhile", async () => {
    useAppStore.setState({ ...initialFields(), persistedLoaded: false });
    settingsFile({ ...V1, uiZoom: 1.1 });
    const reading = load();
    // the console is maximised while the files are read: its automatic zoom changes, then a step up
    useAppStore.getState().setUiZoomAuto(0.85);
    useAppStore.getState().stepUiZoom(1);
    await reading;
    expect(state().uiZoom).toBe(1.15);
  });
});
