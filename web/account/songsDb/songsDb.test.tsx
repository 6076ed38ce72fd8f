// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Blob as NodeBlob } from "node:buffer";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeFsState, readFixture } from "../../content/persistence/hostFs.fixture";
import * as files from "../../content/persistence/files";
import { freshStore } from "../../content/store/store.fixture";
import { provideDataServer, type DataServer } from "../../services/dataServerPort";
import { SongsDbUpdateDialog } from "./SongsDbUpdateDialog";
import { SongsDbEditions } from "../../services/songsDb";

vi.mock("../../host/fs", async () => (await import("../../content/persistence/hostFs.fixture")).fakeHostFs);
vi.mock("../../host/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/bridge")>()),
  hostPresent: () => true,
}));

const store = freshStore();
let nextId = 1;
const record = (title: string) => ({ id: `s${nextId++}`, title, verses: [[`${title} text`]] });
let events = 0;
const countEvent = () => events++;

function server(published: string | null, db: unknown, extra: Partial<DataServer> = {}) {
  const calls = { downloads: 0 };
  const s: DataServer = {
    url: "http://127.0.0.1:9",
    fetchSongsDbVersion: async () => (published ? { version: published, updatedAt: "" } : null),
    downloadSongsDb: async () => {
      calls.downloads++;
      return db;
    },
    fetchInstrumentalsManifest: async () => ({ tracks: [] }),
    ...extra,
  };
  provideDataServer(s);
  return calls;
}

/** The version request of the dialog, answered by a fake fetch. */
function versionAnswer(answer: (() => Response) | "network") {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => {
      if (answer === "network") throw new TypeError("Failed to fetch");
      return answer();
    }),
  );
}
const json =
  (body: unknown, status = 200) =>
  () =>
    new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

async function storeVersion(v: string) {
  await files.saveSongsDb([record("old")]);
  await files.saveSongsVersion(v);
}

beforeEach(async () => {
  // the enciphered file is gzipped through a blob stream, which the page engine has and jsdom lacks
  vi.stubGlobal("Blob", NodeBlob);
  fakeFsState.root = mkdtempSync(join(tmpdir(), "zlm-songsdb-"));
  freshStore();
  store.getState().loadSongsData([]);
  events = 0;
  window.addEventListener(files.SONGS_VERSION_EVENT, countEvent);
});

afterEach(() => {
  cleanup();
  window.removeEventListener(files.SONGS_VERSION_EVENT, countEvent);
  provideDataServer(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  rmSync(fakeFsState.root, { recursive: true, force: true });
});

/** Lets file reads and promise chains run (real turns of the loop; timers stay as they are). */
async function settleUntil(cond: () => boolean) {
  for (let i = 0; i < 500 && !cond(); i++) await act(() => new Promise<void>((r) => setImmediate(r)));
  expect(cond()).toBe(true);
}

const titles = () => store.getState().songs.map((s) => s.title);
const storedVersion = () => JSON.parse(readFixture("zelmora/songs_version.json") ?? "null")?.version;

describe("the silent song-database check", () => {
  // each run of the console has a song database of its own
  let songsDb = new SongsDbEditions();
  beforeEach(() => (songsDb = new SongsDbEditions()));
  it.each([
    { name: "a bare list", db: [record("أ"), record("ب")], stored: "v2" },
    {
      name: "a database naming another version than the published one",
      db: { version: "own-7", songs: [record("أ")] },
      stored: "v2",
    },
  ])("stores $name under the published version, so the next check finds it current", async ({ db, stored }) => {
    const calls = server("v2", db);
    await songsDb.update();
    expect(titles()).toEqual(Array.isArray(db) ? ["أ", "ب"] : ["أ"]);
    expect(storedVersion()).toBe(stored);
    expect(events).toBe(1);
    expect(readFixture("zelmora/songs_db.json")).toMatch(/^GZ1:/);
    // an hour later: nothing is downloaded again
    await songsDb.update();
    expect(calls.downloads).toBe(1);
    expect(events).toBe(1);
  });

  it("downloads nothing when the stored version is the published one", async () => {
    await storeVersion("v3");
    events = 0;
    const calls = server("v3", [record("new")]);
    await songsDb.update();
    expect(calls.downloads).toBe(0);
    expect(titles()).toEqual([]);
  });

  it.each([
    { name: "nothing published", published: null, db: [record("x")] },
    { name: "a download that failed", published: "v4", db: null },
    { name: "a database without songs", published: "v4", db: { version: "v4", songs: [] } },
  ])("changes nothing for $name", async ({ published, db }) => {
    server(published, db);
    await songsDb.update();
    expect(titles()).toEqual([]);
    expect(readFixture("zelmora/songs_version.json")).toBeNull();
    expect(events).toBe(0);
  });
});

describe("SongsDbUpdateDialog", () => {
  const state = () => screen.getByTestId("songs-db-update").getAttribute("data-state");
  const line = () => screen.getByTestId("songs-db-update-line").textContent;

  it("an unreachable server is an error, an answer without a version is up to date", async () => {
    server("v1", [record("x")]);
    versionAnswer("network");
    render(<SongsDbUpdateDialog onClose={() => {}} />);
    await settleUntil(() => state() !== "checking");
    expect(state()).toBe("error");
    expect(line()).toBe("تعذّر الاتصال بالخادم — حاول بعد قليل");
    expect(screen.getByText("إغلاق")).toBeTruthy();
    cleanup();

    versionAnswer(json({ version: "v1" }, 503));
    render(<SongsDbUpdateDialog onClose={() => {}} />);
    await settleUntil(() => state() !== "checking");
    expect(state()).toBe("error");
    cleanup();

    versionAnswer(json({}));
    render(<SongsDbUpdateDialog onClose={() => {}} />);
    await settleUntil(() => state() !== "checking");
    expect(state()).toBe("success");
    expect(line()).toBe("تم التحديث بنجاح");
  });

  it("with the browser offline the error says there is no connection", async () => {
    server("v1", [record("x")]);
    versionAnswer("network");
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    render(<SongsDbUpdateDialog onClose={() => {}} />);
    await settleUntil(() => state() !== "checking");
    expect(state()).toBe("error");
    expect(line()).toBe("لا يوجد اتصال بالإنترنت");
    expect(screen.getByText("تعذّر الاتصال بالخادم. تحقق من اتصالك بالإنترنت.")).toBeTruthy();
  });

  it("eases towards 90 % while downloading, shows 100 % and succeeds 300 ms later", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval"] });
    let deliver!: (db: unknown) => void;
    server("v9", null, { downloadSongsDb: () => new Promise((r) => (deliver = r)) });
    versionAnswer(json({ version: "v9" }));
    render(<SongsDbUpdateDialog onClose={() => {}} />);
    await settleUntil(() => state() === "downloading");
    expect(line()).toBe("جارٍ التنزيل 0%");
    await act(async () => vi.advanceTimersByTime(120));
    expect(line()).toBe("جارٍ التنزيل 11%"); // 90 × 0.12 = 10.8
    await act(async () => vi.advanceTimersByTime(120 * 100));
    expect(line()).toBe("جارٍ التنزيل 90%");
    await act(async () => {
      deliver({ version: "v9", songs: [record("جديدة")] });
    });
    await settleUntil(() => line() === "جارٍ التنزيل 100%");
    expect(titles()).toEqual(["جديدة"]);
    await act(async () => vi.advanceTimersByTime(299));
    expect(state()).toBe("downloading");
    await act(async () => vi.advanceTimersByTime(1));
    expect(state()).toBe("success");
  });

  it("closed during the download, the edition is not applied", async () => {
    let deliver!: (db: unknown) => void;
    server("v9", null, { downloadSongsDb: () => new Promise((r) => (deliver = r)) });
    versionAnswer(json({ version: "v9" }));
    const onClose = vi.fn();
    render(<SongsDbUpdateDialog onClose={onClose} />);
    await settleUntil(() => state() === "downloading");
    fireEvent.click(screen.getByLabelText("إغلاق"));
    expect(onClose).toHaveBeenCalledTimes(1);
    cleanup();
    await act(async () => deliver({ version: "v9", songs: [record("جديدة")] }));
    for (let i = 0; i < 20; i++) await act(() => new Promise<void>((r) => setImmediate(r)));
    expect(titles()).toEqual([]);
    expect(readFixture("zelmora/songs_version.json")).toBeNull();
  });

  it("the stored version equal to the published one downloads nothing", async () => {
    await storeVersion("v5");
    const calls = server("v5", [record("x")]);
    versionAnswer(json({ version: "v5" }));
    render(<SongsDbUpdateDialog onClose={() => {}} />);
    await settleUntil(() => state() !== "checking");
    expect(state()).toBe("success");
    expect(calls.downloads).toBe(0);
  });
});
