import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialFields, useAppStore } from "../store";
import type { Playlist } from "../model";
import { fakeFsState, readFixture, writeFixture } from "./hostFs.fixture";

const win = vi.hoisted(() => ({
  closeHandler: null as null | (() => Promise<void> | void),
  destroy: vi.fn(async () => null),
}));
vi.mock("../../host/fs", async () => (await import("./hostFs.fixture")).fakeHostFs);
vi.mock("../../host/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/bridge")>()),
  hostPresent: () => true,
}));
vi.mock("../../host/windows", () => ({
  getCurrentWindow: () => ({
    onCloseRequested: async (h: () => Promise<void>) => {
      win.closeHandler = h;
      return () => (win.closeHandler = null);
    },
    destroy: win.destroy,
  }),
}));

import { LocalFiles } from "./files";
import { LoadSettled, loadPersistedData } from "./load";
import { installCloseRequestFlush } from "./closeFlush";
import { holdEditUntilFlush, startSettingsSaver, type SettingsSaver } from "./saver";
import { buildSettingsFile } from "./settingsFile";

let saver: SettingsSaver;
// each case is a fresh run of the page
let files: LocalFiles;
const startSaver = () => startSettingsSaver(useAppStore, files);
const load = () => loadPersistedData(useAppStore, { files, settled: new LoadSettled() });
const st = () => useAppStore.getState();
const writesOf = (name: string) => fakeFsState.calls.filter((c) => c === `write zelmora/${name}.tmp`).length;
const savedSettings = () => JSON.parse(readFixture("zelmora/settings.json") ?? "null");
const savedTemplates = () => JSON.parse(readFixture("zelmora/templates.json") ?? "null");

async function closeRequest(): Promise<void> {
  expect(win.closeHandler).not.toBeNull();
  await win.closeHandler!();
}

beforeEach(async () => {
  vi.useFakeTimers();
  fakeFsState.root = mkdtempSync(join(tmpdir(), "zlm-saver-"));
  fakeFsState.writeDelayMs = 0;
  fakeFsState.calls = [];
  files = new LocalFiles();
  useAppStore.setState(initialFields());
  vi.stubGlobal("window", new EventTarget());
  win.destroy.mockClear();
  saver = startSaver();
  await installCloseRequestFlush(saver);
  await load(); // no files: loaded, nothing replaced
  await vi.advanceTimersByTimeAsync(1000);
  fakeFsState.calls = [];
});
afterEach(async () => {
  // what the case left owed is written before its folder goes
  await saver.stop();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  rmSync(fakeFsState.root, { recursive: true, force: true });
});

describe("debounce", () => {
  it("three theme changes within 400 ms write the settings once, 400 ms after the last", async () => {
    st().setTheme("light");
    await vi.advanceTimersByTimeAsync(150);
    st().setTheme("stage");
    await vi.advanceTimersByTimeAsync(150);
    st().setTheme("light");
    await vi.advanceTimersByTimeAsync(399);
    expect(writesOf("settings.json")).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(writesOf("settings.json")).toBe(1);
    expect(savedSettings().theme).toBe("light");
  });

  it("media lists are written 800 ms after their last change", async () => {
    useAppStore.setState({ mediaFolders: [{ id: "folder-1", name: "F", isOpen: true }] });
    await vi.advanceTimersByTimeAsync(799);
    expect(writesOf("media.json")).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(JSON.parse(readFixture("zelmora/media.json")!).folders).toHaveLength(1);
    expect(writesOf("settings.json")).toBe(0);
  });

  it("fields that are not settings are never written", async () => {
    useAppStore.setState({ libraryWidth: 300, searchQuery: "x", selectedSongId: "s1" });
    await vi.advanceTimersByTimeAsync(2000);
    expect(fakeFsState.calls).toEqual([]);
  });
});

describe("the settings file", () => {
  it("has its keys in order, no account playlists, and no templates once they have their own file", async () => {
    const device: Playlist = { id: "pl-d", name: "d", items: [], cloud: false, updatedAt: 1 };
    const account: Playlist = { id: "pl-a", name: "a", items: [], cloud: true, updatedAt: 1 };
    useAppStore.setState({ playlists: [device, account] });
    await vi.advanceTimersByTimeAsync(400);
    const saved = savedSettings();
    expect(Object.keys(saved)).toEqual(Object.keys(buildSettingsFile(st(), true)));
    expect(Object.keys(saved)).toEqual([
      "version",
      "templates",
      "outputPresets",
      "playlists",
      "theme",
      "fontSize",
      "appMode",
      "uiZoom",
      "transitionType",
      "slideChunkSize",
      "activePresetId",
      "fontAutoScale",
      "showBibleReference",
      "bibleRefFormat",
      "bibleRefPosition",
      "bibleRefLayout",
      "bibleWordChunk",
      "numberJump",
      "remoteEnabled",
      "defaultsVersion",
    ]);
    expect(saved.playlists.map((p: Playlist) => p.id)).toEqual(["pl-d"]);
    expect(saved.templates).toEqual([]); // the first save wrote templates.json
    expect(savedTemplates().templates.map((t: { id: string }) => t.id)).toEqual(["tpl-dark"]);
    expect(saved.defaultsVersion).toBe(1);
  });

  it("templates kept in an older settings file move to their own file after the load", async () => {
    saver.stop();
    files = new LocalFiles();
    useAppStore.setState(initialFields());
    saver = startSaver();
    const tpl = { id: "tpl-7", name: "x", defaultImageUrl: "", layers: [] };
    writeFixture("zelmora/settings.json", JSON.stringify({ version: 1, templates: [tpl], theme: "light" }));
    await load();
    await vi.advanceTimersByTimeAsync(400);
    expect(savedTemplates()).toEqual({ version: 1, templates: [tpl] });
    expect(savedSettings().templates).toEqual([]);
    expect(savedSettings().theme).toBe("light");
  });
});

describe("a failed templates write", () => {
  const blockTemplates = () => mkdirSync(join(fakeFsState.root, "zelmora/templates.json.tmp"));
  const unblockTemplates = () => rmSync(join(fakeFsState.root, "zelmora/templates.json.tmp"), { recursive: true });

  beforeEach(async () => {
    st().setTheme("light");
    await vi.advanceTimersByTimeAsync(400); // the templates now live in their own file
    blockTemplates();
    st().updateTemplate("tpl-dark", { name: "edited" });
    await vi.advanceTimersByTimeAsync(400);
    expect(savedTemplates().templates[0].name).toBe("داكن كلاسيك");
    unblockTemplates();
  });

  it("is tried again with the next settings change", async () => {
    st().setTheme("stage");
    await vi.advanceTimersByTimeAsync(400);
    expect(savedTemplates().templates[0].name).toBe("edited");
  });

  it("is tried again when the window closes", async () => {
    await closeRequest();
    expect(savedTemplates().templates[0].name).toBe("edited");
  });
});

describe("before the load", () => {
  it("nothing is written while the persisted data have not loaded (four failed loads)", async () => {
    saver.stop();
    useAppStore.setState(initialFields());
    saver = startSaver();
    st().setTheme("light");
    useAppStore.setState({ mediaFolders: [{ id: "folder-1", name: "F", isOpen: true }] });
    await vi.advanceTimersByTimeAsync(2000);
    await closeRequest();
    expect(fakeFsState.calls).toEqual([]);
    expect(win.destroy).toHaveBeenCalledTimes(1);
  });
  it("a zoom stepped while the files were read is written once they have loaded", async () => {
    saver.stop();
    useAppStore.setState(initialFields());
    saver = startSaver();
    const reading = load(); // no files: the load changes no setting itself
    st().stepUiZoom(1);
    const stepped = st().uiZoom;
    await reading;
    await vi.advanceTimersByTimeAsync(399);
    expect(writesOf("settings.json")).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(writesOf("settings.json")).toBe(1);
    expect(savedSettings().uiZoom).toBe(stepped);
    expect(stepped).not.toBe("auto");
  });
});

describe("close request", () => {
  it("a change 100 ms before the close is written before the window closes", async () => {
    let themeAtDestroy: string | undefined;
    win.destroy.mockImplementation(async () => {
      themeAtDestroy = savedSettings()?.theme;
      return null;
    });
    st().setTheme("stage");
    useAppStore.setState({ mediaFolders: [{ id: "folder-1", name: "F", isOpen: true }] });
    await vi.advanceTimersByTimeAsync(100);
    await closeRequest();
    expect(themeAtDestroy).toBe("stage");
    expect(readFixture("zelmora/media.json")).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(writesOf("settings.json")).toBe(1); // the cancelled timer does not write again
  });

  it("waits for a write already in flight before closing", async () => {
    fakeFsState.writeDelayMs = 50;
    st().setTheme("light");
    await vi.advanceTimersByTimeAsync(400); // the save starts; its write takes 50 ms
    const closing = closeRequest();
    await vi.advanceTimersByTimeAsync(10);
    expect(win.destroy).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(100);
    await closing;
    expect(win.destroy).toHaveBeenCalledTimes(1);
    expect(savedSettings().theme).toBe("light");
  });

  it("with nothing pending only the account flush runs, and its failure does not keep the window open", async () => {
    saver.stop();
    saver = startSaver();
    const account = vi.fn(async () => {
      throw new Error("offline");
    });
    await installCloseRequestFlush(saver, account);
    await closeRequest();
    expect(account).toHaveBeenCalledTimes(1);
    expect(fakeFsState.calls).toEqual([]);
    expect(win.destroy).toHaveBeenCalledTimes(1);
  });
});

describe("the stop", () => {
  it("writes the setting and the media list still owed, settles once they are on disk, and writes nothing after", async () => {
    fakeFsState.writeDelayMs = 50;
    st().setTheme("stage");
    useAppStore.setState({ mediaFolders: [{ id: "folder-1", name: "F", isOpen: true }] });
    let settled = false;
    const stopping = saver.stop().then(() => (settled = true));
    // a change after the stop is not the run's to write
    st().setTheme("light");
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    await stopping;
    expect([savedSettings()?.theme, JSON.parse(readFixture("zelmora/media.json") ?? "null")?.folders?.length]).toEqual([
      "stage",
      1,
    ]);
    await vi.advanceTimersByTimeAsync(2000);
    expect([writesOf("settings.json"), writesOf("media.json"), savedSettings()?.theme]).toEqual([1, 1, "stage"]);
  });
});

describe("template editor", () => {
  const editTemplate = (name: string) => st().updateTemplate("tpl-dark", { name });

  it("template edits are not written while the editor is open; closing it writes both files at once", async () => {
    st().setEditingTemplate("tpl-dark");
    editTemplate("edited");
    await vi.advanceTimersByTimeAsync(2000);
    expect(fakeFsState.calls).toEqual([]);
    st().setEditingTemplate(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(savedTemplates().templates[0].name).toBe("edited");
    expect(writesOf("settings.json")).toBe(1);
  });

  it("a setting changed just before the editor opens is written on close with the editor still open", async () => {
    st().setTheme("light");
    await vi.advanceTimersByTimeAsync(100);
    st().setEditingTemplate("tpl-dark");
    await vi.advanceTimersByTimeAsync(1000);
    expect(writesOf("settings.json")).toBe(0); // opening the editor cancelled that save
    await closeRequest();
    expect(savedSettings().theme).toBe("light");
  });

  it("the same change is written when the editor closes", async () => {
    st().setTheme("light");
    await vi.advanceTimersByTimeAsync(100);
    st().setEditingTemplate("tpl-dark");
    st().setEditingTemplate(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(savedSettings().theme).toBe("light");
  });

  it("closing the program with the editor open keeps the editor's template edits", async () => {
    st().setEditingTemplate("tpl-dark");
    editTemplate("half-done");
    await closeRequest();
    expect(savedTemplates().templates[0].name).toBe("half-done");
  });

  it("an edit held in an open field is committed before the close flush writes, once", async () => {
    st().setEditingTemplate("tpl-dark");
    const commit = vi.fn(() => editTemplate("typed, not yet blurred"));
    const release = holdEditUntilFlush(commit);
    await closeRequest();
    expect(commit).toHaveBeenCalledTimes(1);
    expect(savedTemplates().templates[0].name).toBe("typed, not yet blurred");
    release();
    await saver.flush();
    expect(commit).toHaveBeenCalledTimes(1);
  });

  it("a settings change while the editor is open is written after 400 ms without the editor's edits", async () => {
    st().setTheme("light");
    await vi.advanceTimersByTimeAsync(400); // the templates now live in their own file
    st().setEditingTemplate("tpl-dark");
    editTemplate("draft");
    st().setTheme("stage");
    await vi.advanceTimersByTimeAsync(400);
    expect(savedSettings().theme).toBe("stage");
    expect(savedTemplates().templates[0].name).toBe("داكن كلاسيك");
  });
});
