import { mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { COMPRESSED_TEXT_PREFIX, decryptToText, encryptToText } from "../encrypted";
import { SNACK_EVENT, type SnackMessage } from "../../notice/snack";
import { fakeFsState, fakeHostFs, readFixture, writeFixture } from "./hostFs.fixture";

vi.mock("../../host/fs", async () => (await import("./hostFs.fixture")).fakeHostFs);
// small bounds, so the cases need no megabytes
vi.mock("../songs", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../songs")>()),
  SONG_DB_MAX_DOWNLOAD_BYTES: 4_000,
  SONG_DB_MAX_TEXT_BYTES: 2_000,
}));
vi.mock("../../host/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/bridge")>()),
  hostPresent: () => true,
}));

import { LocalFiles, SONGS_VERSION_EVENT, UnreadableFileError } from "./files";

let files: LocalFiles;
let snacks: SnackMessage[];
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  fakeFsState.root = mkdtempSync(join(tmpdir(), "zlm-persist-"));
  fakeFsState.writeDelayMs = 0;
  fakeFsState.calls = [];
  fakeFsState.maxInFlight.clear();
  files = new LocalFiles();
  const win = new EventTarget();
  vi.stubGlobal("window", win);
  snacks = [];
  win.addEventListener(SNACK_EVENT, (e) => snacks.push((e as CustomEvent<SnackMessage>).detail));
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  rmSync(fakeFsState.root, { recursive: true, force: true });
});

const folderFiles = () => readdirSync(join(fakeFsState.root, "zelmora")).sort();

describe("reading", () => {
  it("a missing file is absent at once: one read, one existence question, no pause", async () => {
    vi.useFakeTimers();
    await expect(files.loadSettings()).resolves.toBeNull();
    expect(fakeFsState.calls).toEqual(["read zelmora/settings.json", "exists zelmora/settings.json"]);
  });

  it("a file that exists but cannot be read fails after three attempts and both pauses", async () => {
    vi.useFakeTimers();
    mkdirSync(join(fakeFsState.root, "zelmora/settings.json"), { recursive: true });
    const load = files.loadSettings();
    const outcome = load.then(
      () => null,
      (e: unknown) => e,
    );
    await vi.advanceTimersByTimeAsync(450);
    const err = await outcome;
    expect(err).toBeInstanceOf(UnreadableFileError);
    expect(err).toMatchObject({
      name: "UnreadableFileError",
      path: "zelmora/settings.json",
      message: "could not read zelmora/settings.json: Is a directory (os error 21)",
    });
    expect(fakeFsState.calls.filter((c) => c.startsWith("read"))).toHaveLength(3);
  });

  it("a failed read whose existence question also fails is retried, never taken as absent", async () => {
    vi.useFakeTimers();
    writeFixture("zelmora/settings.json", '{"theme":"light"}');
    vi.spyOn(fakeHostFs, "readTextFile").mockRejectedValue("Resource busy (os error 16)");
    vi.spyOn(fakeHostFs, "exists").mockRejectedValue("Resource busy (os error 16)");
    const outcome = files.loadSettings().then(
      () => null,
      (e: unknown) => e,
    );
    await vi.advanceTimersByTimeAsync(450);
    expect(await outcome).toBeInstanceOf(UnreadableFileError);
    expect(fakeHostFs.readTextFile).toHaveBeenCalledTimes(3);
  });

  it("a corrupt media file gives empty lists and exactly one copy of its bytes", async () => {
    const bad = '{"version":1,"files":[{"id":"f1"';
    writeFixture("zelmora/media.json", bad);
    await expect(files.loadMedia()).resolves.toEqual({ files: [], folders: [] });
    const copies = folderFiles().filter((n) => /^media\.corrupt-\d+\.json$/.test(n));
    expect(copies).toHaveLength(1);
    expect(readFixture(`zelmora/${copies[0]}`)).toBe(bad);
    expect(readFixture("zelmora/media.json")).toBe(bad);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toBe(
      `[persistence] zelmora/media.json was corrupt; kept a copy as zelmora/${copies[0]}`,
    );
    expect(snacks).toEqual([]);
  });

  it.each([
    ["settings", "zelmora/settings.json", () => files.loadSettings(), null, "settings"],
    ["local songs", "zelmora/local_songs.json", () => files.loadLocalSongs(), [], "local_songs"],
  ])("a corrupt %s file tells the operator which copy was kept", async (_, path, load, empty, stem) => {
    writeFixture(path, "{not json");
    await expect(load()).resolves.toEqual(empty);
    const copy = folderFiles().find((n) => n.startsWith(`${stem}.corrupt-`));
    expect(copy).toBeDefined();
    expect(snacks).toHaveLength(1);
    expect(snacks[0].kind).toBe("error");
    expect(snacks[0].text).toContain(copy);
  });

  // A direct write after a refused rename, killed halfway: the file holds half the new text, the
  // temporary file beside it the whole of it.
  it.each([
    [
      "settings",
      "zelmora/settings.json",
      '{"version":1,"uiZoom":1.25}',
      () => files.loadSettings(),
      { version: 1, uiZoom: 1.25 },
    ],
    [
      "local songs",
      "zelmora/local_songs.json",
      '{"version":1,"songs":[{"id":"a"},{"id":"b"}]}',
      () => files.loadLocalSongs(),
      [{ id: "a" }, { id: "b" }],
    ],
    [
      "custom songs",
      "zelmora/custom_songs.json",
      '{"ownerId":"u1","songs":[],"deletedIds":["x"]}',
      () => files.loadCustomSongs(),
      { ownerId: "u1", songs: [], deletedIds: ["x"] },
    ],
  ])(
    "a %s file cut short after a refused rename is read from its whole temporary file",
    async (_, path, text, load, want) => {
      writeFixture(`${path}.tmp`, text);
      writeFixture(path, text.slice(0, Math.floor(text.length / 2)));
      await expect(load()).resolves.toEqual(want);
      expect(folderFiles().filter((n) => n.includes(".corrupt-"))).toEqual([]);
      expect(snacks).toEqual([]);
    },
  );

  it("a torn file beside a torn temporary file is still copied aside as corrupt", async () => {
    writeFixture("zelmora/settings.json.tmp", '{"version":1,"uiZ');
    writeFixture("zelmora/settings.json", '{"version":1,"ui');
    await expect(files.loadSettings()).resolves.toBeNull();
    expect(folderFiles().filter((n) => n.startsWith("settings.corrupt-"))).toHaveLength(1);
  });

  it("local songs: absent is null, a file without a list is empty", async () => {
    await expect(files.loadLocalSongs()).resolves.toBeNull();
    writeFixture("zelmora/local_songs.json", '{"version":1}');
    await expect(files.loadLocalSongs()).resolves.toEqual([]);
  });

  it("legacy custom songs fill in what is missing", async () => {
    await expect(files.loadCustomSongs()).resolves.toEqual({ ownerId: null, songs: [], deletedIds: [] });
    writeFixture("zelmora/custom_songs.json", '{"ownerId":"u1","songs":[{"id":"song-1"}]}');
    await expect(files.loadCustomSongs()).resolves.toEqual({
      ownerId: "u1",
      songs: [{ id: "song-1" }],
      deletedIds: [],
    });
  });
});

describe("writing", () => {
  it("each file has its form and no temporary file is left", async () => {
    await files.saveSettings({ version: 1, theme: "light" });
    expect(await files.saveTemplates([{ id: "tpl-dark" }])).toBe(true);
    await files.saveLocalSongs([{ id: "song-1" }]);
    await files.saveAccountCache("playlists", { ownerId: "u", items: [], deletedIds: [] });
    await files.saveSongsVersion(7);
    expect(readFixture("zelmora/settings.json")).toBe('{\n  "version": 1,\n  "theme": "light"\n}');
    expect(readFixture("zelmora/templates.json")).toBe('{"version":1,"templates":[{"id":"tpl-dark"}]}');
    expect(readFixture("zelmora/local_songs.json")).toBe(
      JSON.stringify({ version: 1, songs: [{ id: "song-1" }] }, null, 2),
    );
    expect(readFixture("zelmora/account_playlists.json")).toBe('{"ownerId":"u","items":[],"deletedIds":[]}');
    expect(readFixture("zelmora/songs_version.json")).toBe('{"version":7}');
    expect(folderFiles().some((n) => n.endsWith(".tmp"))).toBe(false);
    expect(files.templatesInOwnFile()).toBe(true);
  });

  it("saveMedia keeps links and local files, drops in-memory pictures and the missing mark", async () => {
    const page = [{ id: "pg-1-0", index: 0, label: "الصورة" }];
    await files.saveMedia(
      [
        { id: "a", name: "A", type: "video", url: "HTTPS://example.org/v.mp4", pages: page },
        {
          id: "b",
          name: "B",
          type: "image",
          path: "/home/u/b.png",
          url: "http://127.0.0.1:1/t/file/home/u/b.png",
          pages: page,
          missing: true,
        },
        { id: "c", name: "C", type: "image", url: "data:image/png;base64,AAAA", pages: page },
      ],
      [{ id: "folder-1", name: "F", isOpen: true }],
    );
    const text = readFixture("zelmora/media.json")!;
    expect(text.startsWith('{\n  "version": 1,')).toBe(true);
    const saved = JSON.parse(text);
    expect(saved.files.map((f: { id: string }) => f.id)).toEqual(["a", "b"]);
    expect(saved.files[1]).not.toHaveProperty("missing");
    expect(saved.files[1].path).toBe("/home/u/b.png");
    expect(saved.folders).toEqual([{ id: "folder-1", name: "F", isOpen: true }]);
    await expect(files.loadMedia()).resolves.toEqual({ files: saved.files, folders: saved.folders });
  });

  it("a failing write tells the operator once per file, and saveTemplates answers false", async () => {
    // a folder in the temporary file's place makes every write of these files fail
    mkdirSync(join(fakeFsState.root, "zelmora/settings.json.tmp"), { recursive: true });
    mkdirSync(join(fakeFsState.root, "zelmora/templates.json.tmp"), { recursive: true });
    await files.saveSettings({ version: 1 });
    await files.saveSettings({ version: 1 });
    expect(await files.saveTemplates([])).toBe(false);
    expect(files.templatesInOwnFile()).toBe(false);
    expect(snacks.map((s) => s.kind)).toEqual(["error", "error"]);
    expect(snacks[0].text).toContain("الإعدادات");
    expect(snacks[1].text).toContain("القوالب");
  });

  it("a failing rename falls back to writing the file itself", async () => {
    mkdirSync(join(fakeFsState.root, "zelmora/media.json"), { recursive: true });
    writeFixture("zelmora/media.json/keep", "x"); // a non-empty folder: rename and direct write both fail
    await files.saveMedia([], []);
    expect(fakeFsState.calls).toContain("write zelmora/media.json");
    expect(snacks).toHaveLength(1);
  });

  it("writes of one path never overlap and land in call order", async () => {
    fakeFsState.writeDelayMs = 5;
    await Promise.all([1, 2, 3].map((n) => files.saveSettings({ n })));
    expect(fakeFsState.maxInFlight.get("zelmora/settings.json.tmp")).toBe(1);
    expect(JSON.parse(readFixture("zelmora/settings.json")!)).toEqual({ n: 3 });
  });

  it("saveSongsVersion announces the change once per call, even when the write fails", async () => {
    const seen = vi.fn();
    window.addEventListener(SONGS_VERSION_EVENT, seen);
    await files.saveSongsVersion(3);
    mkdirSync(join(fakeFsState.root, "zelmora/songs_version.json.tmp"));
    await files.saveSongsVersion(4);
    expect(seen).toHaveBeenCalledTimes(2);
  });

  it("resetAllData removes the four files, keeps the others and the own-file flag goes", async () => {
    for (const name of [
      "settings",
      "templates",
      "custom_songs",
      "media",
      "settings_and_templates",
      "local_songs",
      "account_songs",
      "songs_version",
    ]) {
      writeFixture(`zelmora/${name}.json`, "{}");
    }
    await files.saveTemplates([]);
    await files.resetAllData();
    expect(folderFiles()).toEqual(["account_songs.json", "local_songs.json", "songs_version.json"]);
    expect(files.templatesInOwnFile()).toBe(false);
    await expect(files.resetAllData()).resolves.toBeUndefined(); // nothing left to delete
  });
});

describe("settings and templates written as one change", () => {
  const OLD = { settings: { version: 1, theme: "dark" }, templates: [{ id: "tpl-old" }] };
  const NEW = { settings: { version: 1, theme: "light" }, templates: [{ id: "tpl-new" }] };
  const onDisk = () => ({
    settings: JSON.parse(readFixture("zelmora/settings.json")!),
    templates: JSON.parse(readFixture("zelmora/templates.json")!).templates,
  });
  const FILE_STEPS = ["writeTextFile", "rename", "remove"] as const;

  /** Starts the write of NEW over OLD and stops the program at its `stop`-th file step (from 1),
   *  as a kill would: a text write keeps half its bytes, and nothing after it happens. */
  async function killedAt(stop: number): Promise<boolean> {
    writeFixture("zelmora/settings.json", JSON.stringify(OLD.settings));
    writeFixture("zelmora/templates.json", JSON.stringify({ version: 1, templates: OLD.templates }));
    let steps = 0;
    let reached!: () => void;
    const stopped = new Promise<void>((r) => (reached = r));
    for (const name of FILE_STEPS) {
      const real = fakeHostFs[name] as (...a: string[]) => Promise<null>;
      const step = async (...args: string[]): Promise<null> => {
        if (++steps < stop) return real(...args);
        if (name === "writeTextFile") writeFixture(args[0], args[1].slice(0, args[1].length / 2));
        reached();
        return new Promise<null>(() => {});
      };
      (vi.spyOn(fakeHostFs, name) as unknown as { mockImplementation(f: typeof step): void }).mockImplementation(step);
    }
    const done = files.saveSettingsAndTemplates(NEW.settings, NEW.templates);
    const finished = await Promise.race([done.then(() => true), stopped.then(() => false)]);
    // the next start: a fresh run over the same folder
    vi.restoreAllMocks();
    files = new LocalFiles();
    await files.finishPairedWrite();
    return finished;
  }

  // the steps: the pair's text and rename, the templates' text and rename, the settings' text
  // and rename, the pair's removal
  it.each([
    [1, OLD],
    [2, OLD],
    [3, NEW],
    [4, NEW],
    [5, NEW],
    [6, NEW],
    [7, NEW],
  ])("a kill at step %i leaves the whole old or the whole new pair on the next start", async (stop, expected) => {
    expect(await killedAt(stop)).toBe(false);
    expect(onDisk()).toEqual(expected);
    expect(folderFiles()).not.toContain("settings_and_templates.json");
  });

  it("without a kill both files are new and no pair is left; the next start changes nothing", async () => {
    expect(await killedAt(8)).toBe(true);
    expect(onDisk()).toEqual(NEW);
    expect(folderFiles()).toEqual(["settings.json", "templates.json"]);
  });

  it("a templates write that fails leaves the old pair and nothing to complete", async () => {
    writeFixture("zelmora/settings.json", JSON.stringify(OLD.settings));
    writeFixture("zelmora/templates.json", JSON.stringify({ version: 1, templates: OLD.templates }));
    mkdirSync(join(fakeFsState.root, "zelmora/templates.json.tmp"));
    expect(await files.saveSettingsAndTemplates(NEW.settings, NEW.templates)).toBe(false);
    rmSync(join(fakeFsState.root, "zelmora/templates.json.tmp"), { recursive: true });
    await files.finishPairedWrite();
    expect(onDisk()).toEqual(OLD);
  });

  it("a settings write that fails is completed by the next start", async () => {
    writeFixture("zelmora/settings.json", JSON.stringify(OLD.settings));
    mkdirSync(join(fakeFsState.root, "zelmora/settings.json.tmp"), { recursive: true });
    expect(await files.saveSettingsAndTemplates(NEW.settings, NEW.templates)).toBe(false);
    rmSync(join(fakeFsState.root, "zelmora/settings.json.tmp"), { recursive: true });
    files = new LocalFiles();
    await files.finishPairedWrite();
    expect(onDisk()).toEqual(NEW);
    expect(folderFiles()).toEqual(["settings.json", "templates.json"]);
  });
});

describe("templates file", () => {
  it.each([
    ["absent", null, null, false],
    ["corrupt", "[", null, false],
    ["without a list", '{"version":1}', null, false],
    ["with an empty list", '{"version":1,"templates":[]}', [], true],
  ])("%s", async (_, text, result, ownFile) => {
    if (text !== null) writeFixture("zelmora/templates.json", text);
    await expect(files.loadTemplates()).resolves.toEqual(result);
    expect(files.templatesInOwnFile()).toBe(ownFile);
  });
});

describe("song database", () => {
  const db = { version: 12, songs: [{ id: "s1", title: "ترنيمة" }] };

  it("a plain-JSON database is returned and rewritten enciphered", async () => {
    writeFixture("zelmora/songs_db.json", `  ${JSON.stringify(db)}`);
    await expect(files.loadSongsDb()).resolves.toEqual(db);
    await files.whenWritesSettled();
    const text = readFixture("zelmora/songs_db.json")!;
    expect(text.startsWith(COMPRESSED_TEXT_PREFIX)).toBe(true);
    expect(JSON.parse(await decryptToText(text))).toEqual(db);
    await expect(files.loadSongsDb()).resolves.toEqual(db);
  });

  it("the load's rewrite never lands over a newer database saved right after it", async () => {
    writeFixture("zelmora/songs_db.json", JSON.stringify(db));
    const newer = { version: 13, songs: [] };
    await files.loadSongsDb();
    await files.saveSongsDb(newer);
    await files.whenWritesSettled();
    expect(JSON.parse(await decryptToText(readFixture("zelmora/songs_db.json")!))).toEqual(newer);
  });

  it.each([
    ["absent", null, null],
    ["not enciphered text", "GZ1:garbage", null],
    ["usable", "good", 12],
  ])("the stored version counts only with a usable database: %s", async (_, dbText, version) => {
    writeFixture("zelmora/songs_version.json", '{"version":12}');
    if (dbText === "good") await files.saveSongsDb(db);
    else if (dbText !== null) writeFixture("zelmora/songs_db.json", dbText);
    files = new LocalFiles(); // a new run
    await expect(files.loadSongsVersion()).resolves.toBe(version);
    expect(folderFiles().some((n) => n.includes("corrupt"))).toBe(false);
  });

  // An edition larger than a song database can be (here: the bounds above) is moved aside at
  // the load, so no later start pays for it again, and its version no longer counts.
  const many = (n: number) =>
    JSON.stringify({ version: 12, songs: Array.from({ length: n }, (_, i) => ({ id: `s${i}` })) });
  it.each([
    ["unpacks past the text bound", () => encryptToText(many(200))],
    ["is stored past the download bound", async () => "U2FsdGVkX1" + "A".repeat(5_000)],
    ["is plain JSON past the text bound", async () => many(200)],
  ])("a stored edition that %s is set aside", async (_, make) => {
    const text = await make();
    writeFixture("zelmora/songs_db.json", text);
    writeFixture("zelmora/songs_version.json", '{"version":12}');
    await expect(files.loadSongsDb()).resolves.toBeNull();
    await files.whenWritesSettled();
    const copies = folderFiles().filter((n) => /^songs_db\.corrupt-\d+\.json$/.test(n));
    expect(copies).toHaveLength(1);
    expect(readFixture(`zelmora/${copies[0]}`)).toBe(text);
    expect(folderFiles()).not.toContain("songs_db.json");
    expect(warn).toHaveBeenCalledWith(
      `[persistence] zelmora/songs_db.json is larger than a song database can be; kept it as zelmora/${copies[0]}`,
    );
    await expect(files.loadSongsVersion()).resolves.toBeNull();
    // the next start finds nothing to pay for
    files = new LocalFiles();
    await expect(files.loadSongsDb()).resolves.toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it("an unparsable version file counts as absent, without a copy", async () => {
    await files.saveSongsDb(db);
    writeFixture("zelmora/songs_version.json", "{");
    await expect(files.loadSongsVersion()).resolves.toBeNull();
    expect(folderFiles()).toEqual(["songs_db.json", "songs_version.json"]);
  });
});
