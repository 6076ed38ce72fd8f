import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => ({ availableMonitors: vi.fn(), currentMonitor: vi.fn() }));
vi.mock("../../../host/windows", () => host);
const enc = vi.hoisted(() => ({ fetchEncrypted: vi.fn<(url: string) => Promise<unknown>>() }));
vi.mock("../../encrypted", () => enc);

import { pptxSlideCache } from "../../../media/slideCache";
import type { LiturgyIndexNode } from "../../liturgy";
import type { MediaFile, Playlist } from "../../model";
import { DEFAULT_PRESET, DEFAULT_TEMPLATE } from "../defaults";
import { useAppStore } from "../index";
import { provideStoreServices } from "../services";
import { bibleBook, freshStore, manualClock, song, verses } from "../testFixtures";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
  host.availableMonitors.mockReset();
  host.currentMonitor.mockReset();
  enc.fetchEncrypted.mockReset();
});
afterEach(() => vi.unstubAllGlobals());

describe("panel widths", () => {
  it.each([
    ["setOutputWidth", 2000, 912],
    ["setOutputWidth", 100, 160],
    ["setOutputWidth", 500.6, 501],
    ["setSlidesWidth", 50, 140],
  ] as const)("%s(%d) in a 1600-px window with the other column at 400 gives %d", (action, w, expected) => {
    vi.stubGlobal("window", { innerWidth: 1600 });
    useAppStore.setState({ slidesWidth: 400, outputWidth: 400 });
    st()[action](w);
    expect(action === "setOutputWidth" ? st().outputWidth : st().slidesWidth).toBe(expected);
  });

  it("without a window the room is 640; a drag marks the panels as user-sized", () => {
    useAppStore.setState({ outputWidth: 600, slidesWidth: 400 });
    st().resizeOutput(100);
    expect([st().outputWidth, st().panelsUserSized]).toEqual([640, true]);
  });

  it("setLibraryWidth keeps 180 … 600", () => {
    st().setLibraryWidth(1000);
    expect(st().libraryWidth).toBe(600);
    st().setLibraryWidth(10);
    expect(st().libraryWidth).toBe(180);
  });
});

describe("appearance", () => {
  it("stepping the zoom from auto starts from the automatic value", () => {
    st().setUiZoomAuto(0.8);
    st().stepUiZoom(1);
    expect(st().uiZoom).toBe(0.85);
    st().setUiZoom(3);
    expect(st().uiZoom).toBe(1.5);
    st().setUiZoom(Number.NaN);
    expect(st().uiZoom).toBe(1);
    st().setUiZoom("auto");
    st().setUiZoomAuto(null);
    st().stepUiZoom(-1);
    expect(st().uiZoom).toBe(0.95);
  });

  it("setTransitionType and setPresetTransition normalise", () => {
    st().setTransitionType("Fade");
    st().setPresetTransition("pr-main", "wipe");
    expect([st().transitionType, st().outputPresets[0].transitionType]).toEqual(["rise", "wipe"]);
  });

  it("setFontAutoScale takes a value or a function of the current one", () => {
    st().setFontAutoScale((v) => !v);
    expect(st().fontAutoScale).toBe(false);
  });
});

describe("playlists", () => {
  beforeEach(() => st().loadSongsData([song("s1", ["a"]), song("s2", ["b"])]));

  it.each([
    [true, true],
    [false, false],
  ])("with account sync %s a new playlist has cloud %s and becomes active", (active, cloud) => {
    useAppStore.setState({ accountActive: active });
    const id = st().createPlaylist("أحد");
    expect(id).toMatch(/^pl-\d+-[0-9a-z]{1,6}$/);
    expect(st().playlists).toEqual([expect.objectContaining({ id, name: "أحد", items: [], cloud })]);
    expect(st().activePlaylistId).toBe(id);
  });

  it("the same song added twice leaves one item; items carry ids and titles", () => {
    const id = st().createPlaylist("x");
    st().addToPlaylist(id, "s1");
    st().addToPlaylist(id, "s1");
    st().addToPlaylist(id, "missing");
    const items = st().playlists[0].items;
    expect(items).toHaveLength(1);
    expect(items[0]).toEqual({ id: expect.stringMatching(/^pi-\d+-[0-9a-z]{1,6}$/), songId: "s1", title: "title s1" });
  });

  it("a Bible chapter added keeps a frozen copy and enters the library once", () => {
    const id = st().createPlaylist("x");
    st().loadBibleData([bibleBook("gn", "تكوين", 1, verses("تكوين", 1, [1]))]);
    vi.stubGlobal("fetch", vi.fn(async () => new Response("", { status: 503 })));
    st().generateBibleSong("تكوين", 1, verses("تكوين", 1, [1]));
    const chapter = st().ephemeralSong!;
    st().addSongAndToPlaylist(id, chapter);
    st().addSongAndToPlaylist(id, chapter);
    expect(st().playlists[0].items).toHaveLength(1);
    expect(st().playlists[0].items[0].song).toEqual({ id: chapter.id, title: chapter.title, tags: [], slides: chapter.slides });
    expect(st().songs.filter((x) => x.id === chapter.id)).toHaveLength(1);
  });

  it("deleting the active playlist activates the first remaining one", () => {
    const a = st().createPlaylist("a");
    const b = st().createPlaylist("b");
    st().deletePlaylist(b);
    expect(st().activePlaylistId).toBe(a);
    st().deletePlaylist(a);
    expect(st().activePlaylistId).toBeNull();
  });

  it("replaceDevicePlaylists keeps account playlists after the normalised device ones", () => {
    const account: Playlist = { id: "pl-acc", name: "acc", items: [], cloud: true, updatedAt: 1 };
    useAppStore.setState({ playlists: [account], activePlaylistId: "gone" });
    st().replaceDevicePlaylists([
      { id: "pl-dev", name: "dev", items: [{ id: "s1" }], cloud: true, updatedAt: 2 } as never,
      { id: "pl-acc", name: "clash", items: [], cloud: false, updatedAt: 3 },
      { id: "pl-bad", name: "no items" } as never,
    ]);
    expect(st().playlists.map((p) => [p.id, p.cloud])).toEqual([["pl-dev", false], ["pl-acc", true]]);
    expect(st().playlists[0].items[0]).toEqual({ id: "s1", songId: "s1", title: "" });
    expect(st().activePlaylistId).toBe("pl-dev");
  });
});

describe("templates and layers", () => {
  it("duplicating a layer offsets the copy and puts it ahead; a second copy lands between", () => {
    st().updateTemplate("tpl-dark", {
      layers: [{ id: "L", type: "image", name: "صورة", visible: true, x: 100, y: 50 }],
    });
    const first = st().duplicateTemplateLayer("tpl-dark", "L");
    const second = st().duplicateTemplateLayer("tpl-dark", "L");
    const layers = st().templates[0].layers;
    expect(layers.map((l) => l.id)).toEqual([first, second, "L"]);
    expect(layers[0]).toMatchObject({ x: 124, y: 74, name: "صورة نسخة" });
    expect(first).toMatch(/^lyr-\d+-[0-9a-z]{1,4}$/);
  });

  it("group duplication copies only the layers found, with longer suffixes; a missing x counts as 0", () => {
    st().updateTemplate("tpl-dark", {
      layers: [
        { id: "A", type: "text", name: "a", visible: true },
        { id: "B", type: "text", name: "b", visible: true, x: 10, y: 10 },
      ],
    });
    const made = st().duplicateTemplateLayers("tpl-dark", ["A", "nope", "B"], 5);
    expect(made).toHaveLength(2);
    made.forEach((id) => expect(id).toMatch(/^lyr-\d+-[0-9a-z]{1,5}$/));
    const layers = st().templates[0].layers;
    expect(layers.map((l) => l.name)).toEqual(["a نسخة", "a", "b نسخة", "b"]);
    expect([layers[0].x, layers[2].x]).toEqual([5, 15]);
  });

  it.each([
    [-100, 8],
    [10, 82],
  ])("bumpTemplateFontSize(%d) on a 72-px dynamic layer gives %d; static layers stay", (delta, expected) => {
    st().updateTemplate("tpl-dark", {
      layers: [
        { id: "d", type: "text", name: "d", visible: true, isDynamic: true },
        { id: "s", type: "text", name: "s", visible: true, isDynamic: false, fontSize: 30 },
      ],
    });
    st().bumpTemplateFontSize("tpl-dark", delta);
    expect(st().templates[0].layers.map((l) => l.fontSize)).toEqual([expected, 30]);
  });

  it("forward and backward swap with the neighbour and stop at the ends", () => {
    const ids = () => st().templates[0].layers.map((l) => l.id);
    st().bringLayerForward("tpl-dark", "bg");
    expect(ids()).toEqual(["bg", "txt-main", "txt-ref"]);
    st().bringLayerForward("tpl-dark", "txt-main");
    st().sendLayerBackward("tpl-dark", "txt-ref");
    expect(ids()).toEqual(["txt-main", "bg", "txt-ref"]);
  });

  it("new layers go first with their kind's defaults", () => {
    const line = st().addTemplateLayer("tpl-dark", "shape", { shapeKind: "line" });
    const img = st().addTemplateLayer("tpl-dark", "sticker", { position: { x: 1, y: 2 } });
    const [a, b] = st().templates[0].layers;
    expect(a).toMatchObject({ id: img, type: "image", name: "صورة", x: 1, y: 2, w: 400, h: 400 });
    expect(b).toMatchObject({ id: line, type: "shape", name: "خط", x: 660, y: 534, w: 600, h: 12 });
    expect(st().addTemplateLayer("nope", "text")).toMatch(/^lyr-/);
  });

  it("addTemplate opens the new template on the active preset; deleteTemplate unhooks presets", () => {
    manualClock(42);
    st().addTemplate();
    expect(st().editingTemplateId).toBe("tpl-42");
    expect(st().outputPresets[0]).toMatchObject({ templateId: "tpl-42", layerVisibility: {} });
    expect(st().templates[1].layers.map((l) => l.id)).toEqual(["bg-tpl-42", "txt-tpl-42"]);
    st().deleteTemplate("tpl-42");
    expect(st().templates).toEqual([DEFAULT_TEMPLATE]);
    expect(st().outputPresets[0].templateId).toBeNull();
  });
});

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
    useAppStore.setState({ connectedMonitors: [{ id: "monitor:0" } as never], currentMonitorSize: { width: 1, height: 1 } });
    host.availableMonitors.mockRejectedValue(new Error("no host"));
    host.currentMonitor.mockRejectedValue(new Error("no host"));
    await st().refreshConnectedMonitors();
    await st().refreshCurrentMonitorSize();
    expect([st().connectedMonitors, st().currentMonitorSize]).toEqual([[], { width: 1, height: 1 }]);
  });
});

describe("media library", () => {
  const file: MediaFile = { id: "file-1", name: "a.pdf", type: "pdf", url: "file:///a.pdf", pages: [], folderId: "folder-1" };

  it("removing a file drops its pages, selection and cached renders", () => {
    st().addMediaFile(file);
    st().setSlideImages("file-1", ["x.png"]);
    st().selectMediaFile("file-1");
    pptxSlideCache.set("file:///a.pdf", ["x"]);
    st().removeMediaFile("file-1");
    expect([st().mediaFiles, st().slideImages, st().selectedMediaFileId]).toEqual([[], {}, null]);
    expect(pptxSlideCache.has("file:///a.pdf")).toBe(false);
    expect(st().contentHistory[0]).toEqual({ id: "file-1", type: "media", label: "a.pdf", fileId: "file-1", fileType: "pdf" });
  });

  it("removing a folder moves its files to the top level", () => {
    st().addMediaFile(file);
    useAppStore.setState({ mediaFolders: [{ id: "folder-1", name: "f", isOpen: true }] });
    st().removeMediaFolder("folder-1");
    expect(st().mediaFiles[0]).not.toHaveProperty("folderId");
  });
});

describe("history", () => {
  it("navigating to a Bible entry while live puts the chapter's first slide on air", () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response("", { status: 503 })));
    st().loadSongsData([song("s1", ["a", "b"])]);
    st().loadBibleData([bibleBook("gn", "تكوين", 3, verses("تكوين", 3, [1, 2]))]);
    st().setBibleView("تكوين", 3, verses("تكوين", 3, [2, 1]));
    const entry = st().contentHistory[0];
    st().selectSong("s1");
    st().selectSlideIndex(1);
    st().goLive();
    expect(st().liveSlide?.content).toBe("b");
    st().navigateHistoryEntry(entry);
    const s = st();
    expect(s.isLive).toBe(true);
    expect(s.liveSlide).toMatchObject({ id: "bslide-تكوين-3-1", content: "verse 1" });
    expect([s.selectedSlideIndex, s.contentColumnMode]).toEqual([0, "song"]);
  });
});

describe("presenter tools", () => {
  it.each([
    ["down", 1, 0, false],
    ["down", 0, 0, false],
    ["down", 5, 4, true],
    ["up", 5, 6, true],
  ] as const)("tickTimer in mode %s at %d gives %d (running %s)", (mode, from, to, running) => {
    useAppStore.setState({ timerMode: mode, timerSeconds: from, timerRunning: true });
    st().tickTimer();
    expect([st().timerSeconds, st().timerRunning]).toEqual([to, running]);
  });

  it("a paused timer does not tick; mode changes reset it", () => {
    st().setTimerInitial(90);
    st().setTimerMode("down");
    expect(st().timerSeconds).toBe(90);
    st().tickTimer();
    expect(st().timerSeconds).toBe(90);
    st().startTimer();
    expect(st().timerEnabled).toBe(true);
  });
});

describe("liturgy search index", () => {
  const tree = (name: string): LiturgyIndexNode[] => [
    { name: "old", path: "./data/old", isFolder: true, children: [{ name, path: `./data/old/${name}.json`, isFolder: false }] },
  ];

  it("reads the older files in batches, falls back to the name, and the last call wins", async () => {
    const files: LiturgyIndexNode[] = Array.from({ length: 12 }, (_, i) => ({ name: `n${i}`, path: `./data/f${i}.json`, isFolder: false }));
    let inFlight = 0;
    let most = 0;
    enc.fetchEncrypted.mockImplementation(async (url) => {
      inFlight++;
      most = Math.max(most, inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      if (url.includes("f3")) throw new Error("404");
      return { Title: "T", Slides: [{ Arabic: "أ" }, { Arabic: "ب" }] };
    });
    st().loadLiturgyIndex(files);
    await st().buildLiturgySearchIndex();
    expect(most).toBe(10);
    expect(enc.fetchEncrypted).toHaveBeenCalledWith("/data-enc/f0.json.enc");
    expect(st().liturgySearchIndex.map((e) => e.text).slice(2, 5)).toEqual(["n2 T أ ب", "n3", "n4 T أ ب"]);
    expect(st().liturgySearchIndex).toHaveLength(12);
  });

  it("an earlier build that finishes later does not overwrite a newer one", async () => {
    let releaseSlow!: () => void;
    enc.fetchEncrypted.mockImplementation((url) =>
      url.includes("slow")
        ? new Promise((r) => (releaseSlow = () => r({ Title: "", Slides: [] })))
        : Promise.resolve({ Title: "", Slides: [] }),
    );
    st().loadLiturgyIndex(tree("slow"));
    const first = st().buildLiturgySearchIndex();
    st().loadLiturgyIndex(tree("fast"));
    await st().buildLiturgySearchIndex();
    releaseSlow();
    await first;
    expect(st().liturgySearchIndex.map((e) => e.node.name)).toEqual(["fast"]);
  });
});

describe("resetPersistedData", () => {
  it("returns to the defaults, keeps account playlists and re-points the active one", async () => {
    const reset = vi.fn(async () => {
      throw new Error("disk");
    });
    provideStoreServices({ resetAllData: reset });
    const s1 = song("s1", ["a"]);
    st().loadSongsData([s1]);
    st().saveSong(song("song-1", ["x"], { isCustom: true }));
    useAppStore.setState({
      playlists: [
        { id: "dev", name: "d", items: [], cloud: false, updatedAt: 1 },
        { id: "acc", name: "a", items: [], cloud: true, updatedAt: 1 },
      ],
      activePlaylistId: "dev",
      theme: "light",
      slideChunkSize: 3,
      bibleWordChunk: 5,
    });
    st().addTemplate();
    await st().resetPersistedData(true);
    const s = st();
    expect(reset).toHaveBeenCalled();
    expect([s.templates, s.outputPresets, s.activePresetId]).toEqual([[DEFAULT_TEMPLATE], [DEFAULT_PRESET], "pr-main"]);
    expect(s.playlists.map((p) => p.id)).toEqual(["acc"]);
    expect(s.activePlaylistId).toBe("acc");
    expect([s.theme, s.slideChunkSize, s.bibleWordChunk]).toEqual(["dark", 0, 5]);
    expect(s.songs).toEqual([s1]);
  });

  it("keeps the songs without reloadSongs", async () => {
    st().saveSong(song("song-1", ["x"], { isCustom: true }));
    const songs = st().songs;
    await st().resetPersistedData();
    expect(st().songs).toBe(songs);
    expect(st().activePlaylistId).toBeNull();
  });
});
