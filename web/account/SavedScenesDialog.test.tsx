// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OutputPreset, Playlist, Template } from "../content/model";
import { fakeFsState, readFixture } from "../content/persistence/hostFs.fixture";
import { LocalFiles } from "../content/persistence";
import { SCENE_WRITE_FAILED, sceneFilesDeps, type SceneFileDeps } from "../content/persistence/sceneFile";
import { freshStore } from "../content/store/store.fixture";
import { markOffline, markOnline } from "../notice/online";
import { subscribeSnacks } from "../notice/snack";

const cloud = vi.hoisted(() => ({
  rows: [] as { id: string; name: string; createdAt: string; updatedAt: string }[],
  data: {} as Record<string, unknown>,
  renamed: [] as [string, string][],
  fetched: [] as string[],
  deleteAnswer: true as boolean | Error,
  listCalls: 0,
}));
vi.mock("../host/fs", async () => (await import("../content/persistence/hostFs.fixture")).fakeHostFs);
vi.mock("../host/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/bridge")>()),
  hostPresent: () => true,
  invoke: vi.fn(),
}));
vi.mock("../services/cloud", () => ({
  listSceneSetups: async () => {
    cloud.listCalls += 1;
    return cloud.rows;
  },
  renameSceneSetup: async (id: string, name: string) => {
    cloud.renamed.push([id, name]);
    return true;
  },
  deleteSceneSetup: async () => {
    if (cloud.deleteAnswer instanceof Error) throw cloud.deleteAnswer;
    return cloud.deleteAnswer;
  },
  fetchSceneSetupData: async (id: string) => {
    cloud.fetched.push(id);
    return cloud.data[id] ?? null;
  },
}));

import { applySavedScene, formatSavedAt, SavedScenesDialog } from "./SavedScenesDialog";

const store = freshStore();
const preset = (id: string, extra: Partial<OutputPreset> = {}): OutputPreset => ({
  id,
  name: id,
  screenTarget: "none",
  templateId: "tpl-dark",
  layerVisibility: {},
  isLive: false,
  ...extra,
});
const playlist = (id: string, cloudFlag: boolean): Playlist => ({
  id,
  name: id,
  items: [],
  cloud: cloudFlag,
  updatedAt: 1,
});

beforeEach(() => {
  fakeFsState.root = mkdtempSync(join(tmpdir(), "zlm-saved-scene-"));
  freshStore();
  store.setState({ persistedLoaded: true });
  cloud.rows = [];
  cloud.data = {};
  cloud.renamed = [];
  cloud.fetched = [];
  cloud.deleteAnswer = true;
  cloud.listCalls = 0;
  markOnline();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  rmSync(fakeFsState.root, { recursive: true, force: true });
});

/** Deps that record each write of the settings, with the store as it stood at that moment. */
function recordingWrites(answer = true) {
  const writes: { record: Record<string, unknown>; templates: Template[] | null; themeThen: string }[] = [];
  const snacks: string[] = [];
  const deps: Partial<SceneFileDeps> = {
    loadSettings: async () => ({ version: 1, laterKey: "kept" }),
    templatesInOwnFile: () => true,
    writeSettings: async (record, templates) => {
      writes.push({ record, templates, themeThen: store.getState().theme });
      return answer;
    },
    snack: (text) => snacks.push(text),
  };
  return { writes, snacks, deps };
}

describe("applying a saved setup", () => {
  it("brings presets back as saved (live ones live), 0 lines per slide, and keeps the active preset when none is saved", async () => {
    store.setState({ activePresetId: "pr-main", slideChunkSize: 4, playlists: [playlist("pl-acc", true)] });
    const ok = await applySavedScene({
      templates: [{ id: "tpl-x", name: "x", layers: [{ id: "bg", type: "background" }] }],
      outputPresets: [preset("pr-main"), preset("pr-side", { isLive: true, transitionType: "bogus" as never })],
      playlists: [playlist("pl-acc", false), playlist("pl-saved", false)],
      settings: { theme: "light", slideChunkSize: 0, transitionType: "fade" },
    });
    expect(ok).toBe(true);
    const s = store.getState();
    expect(s.outputPresets.map((p) => [p.id, p.isLive, p.transitionType])).toEqual([
      ["pr-main", false, undefined],
      ["pr-side", true, "rise"],
    ]);
    expect(s).toMatchObject({ theme: "light", slideChunkSize: 0, transitionType: "fade", activePresetId: "pr-main" });
    expect(s.templates.map((t) => t.id)).toEqual(["tpl-x"]);
    // the account's own playlist stays; the saved entry with its id is dropped
    expect(s.playlists.map((p) => `${p.id}:${p.cloud}`)).toEqual(["pl-saved:false", "pl-acc:true"]);
  });

  it("a foreign row aiming two presets at one exclusive screen keeps the first there, the others at nothing", async () => {
    const ok = await applySavedScene({
      outputPresets: [
        preset("pr-a", { screenTarget: "remote-screen", isLive: true }),
        preset("pr-b", { screenTarget: "remote-screen", isLive: true }),
        preset("pr-c", { screenTarget: "current-screen" }),
        preset("pr-d", { screenTarget: "current-screen" }),
        preset("pr-e", { screenTarget: "external-window" }),
        preset("pr-f", { screenTarget: "external-window" }),
      ],
    });
    expect(ok).toBe(true);
    expect(store.getState().outputPresets.map((p) => [p.id, p.screenTarget, p.isLive])).toEqual([
      ["pr-a", "remote-screen", true],
      ["pr-b", "none", true],
      ["pr-c", "current-screen", false],
      ["pr-d", "none", false],
      ["pr-e", "external-window", false],
      ["pr-f", "external-window", false],
    ]);
  });

  it("writes the settings and the templates as one pair first, then changes the store; a failed write changes nothing", async () => {
    const data = {
      templates: [{ id: "tpl-x", name: "x", layers: [{ id: "bg", type: "background" }] }],
      outputPresets: [preset("pr-main"), preset("pr-side")],
      playlists: [playlist("pl-saved", false)],
      settings: { theme: "light" },
    };
    store.setState({ theme: "dark", playlists: [playlist("pl-acc", true)] });
    const failing = recordingWrites(false);
    expect(await applySavedScene(data, failing.deps)).toBe(false);
    expect(failing.snacks).toEqual([SCENE_WRITE_FAILED]);
    expect(store.getState().theme).toBe("dark");

    const { writes, deps } = recordingWrites();
    expect(await applySavedScene(data, deps)).toBe(true);
    expect(writes).toHaveLength(1);
    const [{ record, templates, themeThen }] = writes;
    // written before the store took the scene, the file's other keys kept
    expect(themeThen).toBe("dark");
    expect(templates?.map((x) => x.id)).toEqual(["tpl-x"]);
    expect(record).toMatchObject({ laterKey: "kept", theme: "light" });
    expect((record.outputPresets as OutputPreset[]).map((p) => p.id)).toEqual(["pr-main", "pr-side"]);
    // the file holds the device playlists the store ends with, not the account's
    expect((record.playlists as Playlist[]).map((p) => p.id)).toEqual(["pl-saved"]);
    expect(store.getState().theme).toBe("light");
    expect(store.getState().playlists.map((p) => p.id)).toEqual(["pl-saved", "pl-acc"]);
  });

  it("on the console's own files: both files new and no pair left behind", async () => {
    const ok = await applySavedScene(
      {
        templates: [{ id: "tpl-x", name: "x", layers: [{ id: "bg", type: "background" }] }],
        outputPresets: [preset("pr-main")],
        settings: { theme: "light" },
      },
      // a run whose templates have their own file, as the page's do once it has written them
      { ...sceneFilesDeps(new LocalFiles()), templatesInOwnFile: () => true },
    );
    expect(ok).toBe(true);
    expect(JSON.parse(readFixture("zelmora/settings.json")!).theme).toBe("light");
    expect(JSON.parse(readFixture("zelmora/templates.json")!).templates.map((x: Template) => x.id)).toEqual(["tpl-x"]);
    expect(readFixture("zelmora/settings_and_templates.json")).toBeNull();
    expect(fakeFsState.calls).toContain("write zelmora/settings_and_templates.json.tmp");
  });

  it.each([
    { name: "a preset without an id", data: { outputPresets: [{ name: "x", screenTarget: "none" }] } },
    { name: "a layer of an unknown kind", data: { templates: [{ id: "t", layers: [{ id: "l", type: "hologram" }] }] } },
    { name: "a theme that does not exist", data: { settings: { theme: "neon" } } },
    { name: "a text instead of a setup", data: "templates" },
  ])("changes nothing for $name", async ({ data }) => {
    const before = store.getState();
    const { writes, deps } = recordingWrites();
    expect(await applySavedScene(data, deps)).toBe(false);
    expect(writes).toEqual([]);
    const after = store.getState();
    expect(after.outputPresets).toBe(before.outputPresets);
    expect(after.templates).toBe(before.templates);
    expect(after.theme).toBe(before.theme);
  });

  it.each([
    ["2026-03-05T10:00:00Z", /٢٠٢٦|2026/],
    ["not a date", /^not a date$/],
  ])("the date %s shows as %s", (text, shown) => {
    expect(formatSavedAt(text)).toMatch(shown);
  });
});

describe("SavedScenesDialog", () => {
  it("with no saved copies shows 0 and the empty line", async () => {
    render(<SavedScenesDialog onClose={() => {}} />);
    await act(async () => {});
    expect(screen.getByTestId("saved-scenes-count").textContent).toBe("0 إعداد محفوظ");
    expect(screen.getByText("لا توجد إعدادات محفوظة")).toBeTruthy();
  });

  it("renames without reloading; a name of spaces cannot be saved; one question at a time", async () => {
    cloud.rows = [{ id: "sc-1", name: "الأحد", createdAt: "", updatedAt: "2026-01-02T00:00:00Z" }];
    render(<SavedScenesDialog onClose={() => {}} />);
    await act(async () => {});
    const row = document.querySelector('[data-scene-id="sc-1"]') as HTMLElement;
    fireEvent.click(within(row).getByTitle("تغيير الاسم"));
    expect(screen.getByTestId("saved-scenes-question").getAttribute("data-kind")).toBe("rename");
    const input = screen.getByPlaceholderText("اسم الإعداد");
    fireEvent.change(input, { target: { value: "   " } });
    expect((screen.getByText("حفظ") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(input, { target: { value: " الجمعة " } });
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    expect(cloud.renamed).toEqual([["sc-1", "الجمعة"]]);
    expect(screen.queryByTestId("saved-scenes-question")).toBeNull();
    expect(row.textContent).toContain("الجمعة");
  });

  it("importing a damaged row closes the question and leaves the console as it was", async () => {
    cloud.rows = [{ id: "sc-bad", name: "تالف", createdAt: "", updatedAt: "" }];
    cloud.data["sc-bad"] = { outputPresets: [{ id: "../../x", name: 1 }] };
    const onClose = vi.fn();
    const before = store.getState().outputPresets;
    render(<SavedScenesDialog onClose={onClose} />);
    await act(async () => {});
    fireEvent.click(document.querySelector('[data-scene-id="sc-bad"]')!);
    expect(screen.getByText("استيراد الإعداد")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText("استيراد")));
    expect(screen.queryByTestId("saved-scenes-question")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(store.getState().outputPresets).toBe(before);
  });

  it("importing a good row applies it and closes the dialog", async () => {
    cloud.rows = [{ id: "sc-ok", name: "جيد", createdAt: "", updatedAt: "" }];
    cloud.data["sc-ok"] = { settings: { theme: "stage" } };
    const onClose = vi.fn();
    render(<SavedScenesDialog onClose={onClose} />);
    await act(async () => {});
    fireEvent.click(document.querySelector('[data-scene-id="sc-ok"]')!);
    await act(async () => fireEvent.click(screen.getByText("استيراد")));
    expect(store.getState().theme).toBe("stage");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("offline: the list is not asked for, and an import keeps its question open and fetches nothing", async () => {
    cloud.rows = [{ id: "sc-1", name: "الأحد", createdAt: "", updatedAt: "" }];
    const snacks: string[] = [];
    const stop = subscribeSnacks((m) => snacks.push(m.text));
    markOffline();
    const onClose = vi.fn();
    render(<SavedScenesDialog onClose={onClose} />);
    await act(async () => {});
    expect(cloud.listCalls).toBe(0);
    expect(snacks).toEqual(["عرض الإعدادات المحفوظة يحتاج اتصالاً بالإنترنت"]);
    expect(screen.getByTestId("saved-scenes-count").textContent).toBe("0 إعداد محفوظ");

    // online again, a fresh opening lists the row; the connection drops before the import
    cleanup();
    markOnline();
    cloud.data["sc-1"] = { settings: { theme: "stage" } };
    render(<SavedScenesDialog onClose={onClose} />);
    await act(async () => {});
    fireEvent.click(document.querySelector('[data-scene-id="sc-1"]')!);
    markOffline();
    await act(async () => fireEvent.click(screen.getByText("استيراد")));
    expect(snacks.at(-1)).toBe("استيراد الإعداد يحتاج اتصالاً بالإنترنت");
    expect(screen.getByTestId("saved-scenes-question").getAttribute("data-kind")).toBe("import");
    expect(cloud.fetched).toEqual([]);
    expect(store.getState().theme).not.toBe("stage");
    expect(onClose).not.toHaveBeenCalled();
    stop();
  });

  it.each([
    { answer: true, left: [] as string[] },
    { answer: false, left: ["sc-1"] },
    { answer: new Error("network"), left: ["sc-1"] },
  ])("a delete answered $answer leaves $left and closes the question", async ({ answer, left }) => {
    cloud.rows = [{ id: "sc-1", name: "الأحد", createdAt: "", updatedAt: "" }];
    cloud.deleteAnswer = answer;
    render(<SavedScenesDialog onClose={() => {}} />);
    await act(async () => {});
    const row = document.querySelector('[data-scene-id="sc-1"]') as HTMLElement;
    fireEvent.click(within(row).getByTitle("حذف"));
    const question = screen.getByTestId("saved-scenes-question");
    expect(question.getAttribute("data-kind")).toBe("delete");
    expect(question.textContent).toContain('هل أنت متأكد من حذف "الأحد"؟ لا يمكن التراجع.');
    await act(async () => fireEvent.click(within(question).getByText("حذف")));
    expect(screen.queryByTestId("saved-scenes-question")).toBeNull();
    expect([...document.querySelectorAll("[data-scene-id]")].map((e) => e.getAttribute("data-scene-id"))).toEqual(left);
  });
});
