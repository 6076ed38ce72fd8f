// Property tests of the readers of stored files: whatever a file holds, the load never throws,
// hands the store only what its types allow, gives the same result for the same file, and
// writes nothing but the copy it keeps of a file it cannot parse.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import fc from "fast-check";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialFields, useAppStore } from "../store";
import { storeProblems } from "../storeShapes";
import { fakeFsState, writeFixture } from "./hostFs.fixture";

vi.mock("../../host/fs", async () => (await import("./hostFs.fixture")).fakeHostFs);
vi.mock("../../host/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/bridge")>()),
  hostPresent: () => true,
  invoke: vi.fn(async () => []),
}));

import { LocalFiles, UnreadableFileError, whenWritesSettled } from "./files";
import { AccountSync } from "../../services/sync/engine";
import { fakeCloud } from "../../services/sync/sync.fixture";
import { setBuiltinSongs } from "../store";
import { keptSongFields, realSongs } from "./songs.fixture";
import { LoadSettled, loadPersistedData, type LoadParts } from "./load";
import { buildSettingsFile } from "./settingsFile";
import { wholeTemplates } from "../templates.fixture";

/** Runs per property; FUZZ_RUNS makes a longer search. Seeds are fixed so CI is repeatable. */
const RUNS = Number(process.env.FUZZ_RUNS ?? 40);
const opts = (seed: number) => ({ seed, numRuns: RUNS, endOnFailure: true });
const LONG = Math.max(20_000, RUNS * 200);

const SETTINGS = "zelmora/settings.json";
const TEMPLATES = "zelmora/templates.json";
const MEDIA = "zelmora/media.json";

// A fresh run of the page over a fresh folder. The account sync reads its songs through the
// page's files: those reads keep nothing of a run.
let run: Required<LoadParts>;
function fresh() {
  fakeFsState.root = mkdtempSync(join(tmpdir(), "zlm-fuzz-"));
  fakeFsState.calls = [];
  run = { files: new LocalFiles(), settled: new LoadSettled() };
  useAppStore.setState(initialFields());
}

beforeEach(() => {
  vi.stubGlobal("window", new EventTarget());
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const persisted = () => {
  const s = useAppStore.getState();
  return {
    templates: s.templates,
    outputPresets: s.outputPresets,
    playlists: s.playlists,
    mediaFiles: s.mediaFiles,
    mediaFolders: s.mediaFolders,
    theme: s.theme,
    fontSize: s.fontSize,
    appMode: s.appMode,
    slideChunkSize: s.slideChunkSize,
    bibleWordChunk: s.bibleWordChunk,
    fontAutoScale: s.fontAutoScale,
    showBibleReference: s.showBibleReference,
    remoteEnabled: s.remoteEnabled,
    activePresetId: s.activePresetId,
  };
};

/** Loads the three files from these texts on a fresh store; what the store then holds. */
async function loadFrom(files: Record<string, string>) {
  fresh();
  try {
    for (const [path, text] of Object.entries(files)) writeFixture(path, text);
    let error: unknown = null;
    try {
      await loadPersistedData(useAppStore, run);
    } catch (e) {
      error = e;
    }
    const writes = fakeFsState.calls.filter((c) => c.startsWith("write ") || c.startsWith("rename "));
    const after = Object.fromEntries(
      Object.keys(files).map((p) => [p, readFileSync(join(fakeFsState.root, p), "utf8")] as const),
    );
    return { error, state: persisted(), writes, after };
  } finally {
    rmSync(fakeFsState.root, { recursive: true, force: true });
  }
}

async function holdsTheProperties(files: Record<string, string>) {
  const a = await loadFrom(files);
  // A file that exists but cannot be read rejects on purpose; nothing else may escape.
  if (a.error !== null) expect(a.error).toBeInstanceOf(UnreadableFileError);
  expect(storeProblems(a.state)).toEqual([]);
  for (const [path, text] of Object.entries(files)) expect(a.after[path]).toBe(text);
  for (const w of a.writes) expect(w).toMatch(/\.corrupt-\d+\.json(\.tmp)?$/);
  const b = await loadFrom(files);
  expect(JSON.stringify(b.state)).toBe(JSON.stringify(a.state));
}

// ---- inputs --------------------------------------------------------------------------------

const WEIRD_IDS = ["&", "#x", "a?b", "../../etc", "a/b", "..", "\ud800", "x\udfff", "", " ", "pr-main"];

/** A real settings file of today's program, with a few of everything. */
function realSettings(): Record<string, unknown> {
  const s = initialFields();
  const file = buildSettingsFile(
    {
      ...s,
      playlists: [
        { id: "pl-1", name: "قداس", cloud: false, updatedAt: 5, items: [{ id: "i1", songId: "s1", title: "ت" }] },
      ],
    },
    true,
  ) as unknown as Record<string, unknown>;
  return JSON.parse(JSON.stringify(file));
}
const realTemplates = () => ({ version: 1, templates: JSON.parse(JSON.stringify(initialFields().templates)) });
const realMedia = () => ({
  version: 1,
  files: [
    {
      id: "f1",
      name: "صورة.jpg",
      type: "image",
      path: "/m/a.jpg",
      url: "x",
      pages: [{ id: "p", index: 0, label: "l" }],
    },
    { id: "f2", name: "deck.pptx", type: "ppt", path: "/m/d.pptx", url: "y", pages: [], folderId: "d1" },
  ],
  folders: [{ id: "d1", name: "ملفات", isOpen: true }],
});

/** Every place in a JSON tree, as the list of keys that leads there. */
function places(v: unknown, at: (string | number)[] = [], out: (string | number)[][] = []): (string | number)[][] {
  out.push(at);
  if (Array.isArray(v)) v.forEach((x, i) => places(x, [...at, i], out));
  else if (v && typeof v === "object") for (const k of Object.keys(v)) places((v as never)[k], [...at, k], out);
  return out;
}

type Mutation =
  | { kind: "remove" }
  | { kind: "replace"; value: unknown }
  | { kind: "huge" }
  | { kind: "deep" }
  | { kind: "twin" }
  | { kind: "weird-id"; id: string };

const mutation: fc.Arbitrary<Mutation> = fc.oneof(
  fc.constant({ kind: "remove" as const }),
  fc.record({ kind: fc.constant("replace" as const), value: fc.jsonValue({ maxDepth: 3 }) }),
  fc.record({
    kind: fc.constant("replace" as const),
    value: fc.constantFrom(0, -1, 1e308, -0.5, "", true, null, [], {}),
  }),
  fc.constant({ kind: "huge" as const }),
  fc.constant({ kind: "deep" as const }),
  fc.constant({ kind: "twin" as const }),
  fc.record({ kind: fc.constant("weird-id" as const), id: fc.constantFrom(...WEIRD_IDS) }),
);

const DEEP = (() => {
  let v: unknown = 1;
  for (let i = 0; i < 2000; i++) v = [v];
  return v;
})();

/** The tree with one mutation at one place (a copy). */
function mutate(tree: unknown, where: number, m: Mutation): unknown {
  const copy = JSON.parse(JSON.stringify(tree));
  const all = places(copy).filter((p) => p.length > 0);
  if (all.length === 0) return copy;
  const path = all[where % all.length];
  // a JSON tree walked by key
  let parent: any = copy;
  for (const k of path.slice(0, -1)) parent = parent[k];
  const key = path[path.length - 1];
  switch (m.kind) {
    case "remove":
      if (Array.isArray(parent)) parent.splice(key as number, 1);
      else delete parent[key];
      break;
    case "replace":
      parent[key] = m.value;
      break;
    case "huge":
      parent[key] = "ب".repeat(200_000);
      break;
    case "deep":
      parent[key] = DEEP;
      break;
    case "twin":
      if (Array.isArray(parent)) parent.push(JSON.parse(JSON.stringify(parent[key as number])));
      else parent[`${String(key)}2`] = parent[key];
      break;
    case "weird-id": {
      const target = parent[key];
      if (target && typeof target === "object" && !Array.isArray(target)) target.id = m.id;
      else parent[key] = m.id;
      break;
    }
  }
  return copy;
}

// JSON lets an overlong number through as Infinity, and lone surrogates as escapes.
const text = (v: unknown) => JSON.stringify(v).replace(/1e\+308/g, "1e999");

// ---- properties ------------------------------------------------------------------------------

describe("stored files", () => {
  it(
    "any JSON in any of the three files",
    async () => {
      await fc.assert(
        fc.asyncProperty(
          fc.constantFrom(SETTINGS, TEMPLATES, MEDIA),
          fc.jsonValue({ maxDepth: 4 }),
          async (path, value) => holdsTheProperties({ [path]: JSON.stringify(value) }),
        ),
        opts(1),
      );
    },
    LONG,
  );

  it(
    "a real settings file with one thing changed",
    async () => {
      const real = realSettings();
      await fc.assert(
        fc.asyncProperty(fc.nat(), mutation, async (where, m) =>
          holdsTheProperties({ [SETTINGS]: text(mutate(real, where, m)) }),
        ),
        opts(2),
      );
    },
    LONG,
  );

  it(
    "real templates and media files with one thing changed",
    async () => {
      const templates = realTemplates();
      const media = realMedia();
      await fc.assert(
        fc.asyncProperty(fc.nat(), mutation, fc.boolean(), async (where, m, inTemplates) =>
          holdsTheProperties(
            inTemplates
              ? { [TEMPLATES]: text(mutate(templates, where, m)), [MEDIA]: text(media) }
              : { [TEMPLATES]: text(templates), [MEDIA]: text(mutate(media, where, m)) },
          ),
        ),
        opts(3),
      );
    },
    LONG,
  );

  it(
    "whole templates of every layer kind come through the load whole, from their own file or the settings",
    async () => {
      await fc.assert(
        fc.asyncProperty(wholeTemplates(), fc.boolean(), async (templates, own) => {
          const file: Record<string, string> = own
            ? { [TEMPLATES]: text({ version: 1, templates }) }
            : { [SETTINGS]: text({ ...realSettings(), templates }) };
          const a = await loadFrom(file);
          expect(a.error).toBeNull();
          expect(a.state.templates).toEqual(templates);
        }),
        opts(19),
      );
    },
    LONG,
  );

  it(
    "text that is not JSON at all, cut files and a 10 MB string",
    async () => {
      const real = JSON.stringify(realSettings());
      const cases = [
        real.slice(0, real.length >> 1),
        "\u0000\u0001garbage",
        "{".repeat(100_000),
        JSON.stringify({ ...realSettings(), theme: "x".repeat(10 * 1024 * 1024) }),
        real.replace('"theme"', '"theme":1e999,"x"'),
      ];
      for (const t of cases) await holdsTheProperties({ [SETTINGS]: t });
    },
    LONG,
  );
});

// ---- song files ------------------------------------------------------------------------------

const LOCAL_SONGS = "zelmora/local_songs.json";
const ACCOUNT_SONGS = "zelmora/account_songs.json";
const OWNER = "u1";

/** Starts account sync on these files, the account stored but offline; the store's songs. */
async function songsFrom(files: Record<string, string>) {
  fresh();
  setBuiltinSongs([]);
  let sync: AccountSync | null = null;
  try {
    for (const [path, text] of Object.entries(files)) writeFixture(path, text);
    sync = new AccountSync({ backend: fakeCloud({ stored: OWNER }).backend });
    sync.start();
    // the device file and the account cache are read by the first tasks of the queue
    for (let i = 0; i < 3; i++) await sync.runInQueue(async () => {});
    return JSON.parse(JSON.stringify(useAppStore.getState().songs)) as Record<string, unknown>[];
  } finally {
    sync?.stop();
    await whenWritesSettled();
    rmSync(fakeFsState.root, { recursive: true, force: true });
  }
}

const songFile = (path: string, songs: unknown) =>
  path === LOCAL_SONGS ? { version: 1, songs } : { ownerId: OWNER, items: songs, deletedIds: [] };

async function songsHoldTheProperties(path: string, file: unknown) {
  const songs = await songsFrom({ [path]: text(file) });
  expect(storeProblems({ songs: songs as never })).toEqual([]);
  // as the reader sees the file: an overlong number is Infinity there
  const stored = JSON.parse(text(file)) as { songs?: unknown; items?: unknown };
  const list = path === LOCAL_SONGS ? stored.songs : stored.items;
  expect(keptSongFields(Array.isArray(list) ? list : [], songs)).toEqual([]);
  expect(JSON.stringify(await songsFrom({ [path]: text(file) }))).toBe(JSON.stringify(songs));
}

describe("song files", () => {
  it(
    "any JSON in the device file or the account cache",
    async () => {
      await fc.assert(
        fc.asyncProperty(
          fc.constantFrom(LOCAL_SONGS, ACCOUNT_SONGS),
          fc.oneof(fc.jsonValue({ maxDepth: 4 }), fc.array(fc.jsonValue({ maxDepth: 3 }))),
          async (path, value) => {
            const songs = await songsFrom({
              [path]: JSON.stringify(Array.isArray(value) ? songFile(path, value) : value),
            });
            expect(storeProblems({ songs: songs as never })).toEqual([]);
          },
        ),
        opts(4),
      );
    },
    LONG,
  );

  it(
    "a near-valid song of every shape loads with its valid fields kept",
    async () => {
      await fc.assert(
        fc.asyncProperty(fc.constantFrom(LOCAL_SONGS, ACCOUNT_SONGS), fc.nat(), mutation, async (path, where, m) =>
          songsHoldTheProperties(path, songFile(path, mutate(realSongs(), where, m))),
        ),
        opts(5),
      );
    },
    LONG,
  );
});

// ---- found faults, each as a fixture ----------------------------------------------------------

describe("what damaged files used to hand the store", () => {
  const cases: [string, Record<string, string>, (s: ReturnType<typeof persisted>) => unknown, unknown][] = [
    ["a theme of another version", { [SETTINGS]: '{"theme":"sepia"}' }, (s) => s.theme, "dark"],
    [
      "a negative line count",
      { [SETTINGS]: '{"slideChunkSize":-3}' },
      (s) => s.slideChunkSize,
      initialFields().slideChunkSize,
    ],
    ["a fractional word count", { [SETTINGS]: '{"bibleWordChunk":2.5}' }, (s) => s.bibleWordChunk, 0],
    [
      "a preset without an id, and one whose id is not a label",
      { [SETTINGS]: '{"outputPresets":[{"name":"x"},{"id":"a/b","name":"y","screenTarget":"none"},{"id":"p2"}]}' },
      (s) => s.outputPresets.map((p) => [p.id, p.name, p.screenTarget, p.templateId]),
      [["p2", "p2", "none", null]],
    ],
    [
      "a playlist without an id or name",
      { [SETTINGS]: '{"playlists":[{"items":[]},{"id":"pl","items":[]}]}' },
      (s) => s.playlists.map((p) => [p.id, p.name, p.updatedAt]),
      [["pl", "", 0]],
    ],
    [
      "templates with a broken layer and a twin",
      {
        [TEMPLATES]:
          '{"templates":[{"id":"t","layers":[null,{"id":"l","type":"text","fontSize":"big","x":5},{"id":"q","type":"fog"}]},{"id":"t","layers":[]},7]}',
      },
      (s) => s.templates.map((t) => [t.id, t.name, t.layers.map((l) => [l.id, l.fontSize, l.x, l.visible])]),
      [["t", "", [["l", undefined, 5, true]]]],
    ],
    [
      "media records without a type or address",
      {
        [MEDIA]:
          '{"files":[{"id":"a","name":"a.jpg"},{"id":"b","type":"image","url":"u","pages":"p"},null],"folders":[{"name":"x"},{"id":"d","name":"n"}]}',
      },
      (s) => [s.mediaFiles.map((f) => [f.id, f.pages]), s.mediaFolders.map((f) => [f.id, f.isOpen])],
      [[["b", []]], [["d", false]]],
    ],
    [
      "a playlist item whose frozen song has no tags",
      {
        [SETTINGS]:
          '{"playlists":[{"id":"pl","items":[{"id":"i","songId":"bible-1-1","title":"t","song":{"id":"bible-1-1","title":"t","slides":[{"id":"v","content":"c"}]}}]}]}',
      },
      (s) => s.playlists[0]?.items[0]?.song?.tags,
      ["ترانيم"],
    ],
  ];
  it.each(cases)("%s", async (_what, files, pick, want) => {
    const r = await loadFrom(files);
    expect(r.error).toBeNull();
    expect(pick(r.state)).toEqual(want);
  });

  const song = (extra: Record<string, unknown>) => ({
    id: "song-1",
    title: "ت",
    slides: [{ id: "a", content: "ب" }],
    ...extra,
  });
  it.each([
    ["a device song without tags", LOCAL_SONGS, song({}), ["ترانيم"]],
    ["a device song whose tags are null", LOCAL_SONGS, song({ tags: null }), ["ترانيم"]],
    ["an account song without tags", ACCOUNT_SONGS, song({}), ["ترانيم"]],
    ["an account song whose tags are null", ACCOUNT_SONGS, song({ tags: null }), ["ترانيم"]],
    ["a song with a number among its tags", LOCAL_SONGS, song({ tags: ["عيد", 3] }), ["عيد"]],
  ])("%s is listed as a song", async (_what, path, record, tags) => {
    const songs = await songsFrom({ [path]: JSON.stringify(songFile(path, [record, { title: "no id" }])) });
    expect(songs.map((s) => [s.id, s.title, s.tags, s.slides])).toEqual([["song-1", "ت", tags, record.slides]]);
  });
});

// ---- what was valid stays ------------------------------------------------------------------------

describe("valid files come through whole", () => {
  const name = fc.string({ maxLength: 12 });
  const ids = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}-${i}`);
  /** A store of today's program with generated settings, names, playlists and media. */
  const store = fc
    .record({
      theme: fc.constantFrom("dark", "light", "stage"),
      fontSize: fc.constantFrom("sm", "md", "lg"),
      appMode: fc.constantFrom("advanced", "simple"),
      slideChunkSize: fc.nat(8),
      bibleWordChunk: fc.nat(40),
      fontAutoScale: fc.boolean(),
      showBibleReference: fc.boolean(),
      remoteEnabled: fc.boolean(),
      presetNames: fc.array(name, { minLength: 1, maxLength: 4 }),
      templateNames: fc.array(name, { minLength: 1, maxLength: 3 }),
      playlists: fc.array(
        fc.record({
          name,
          updatedAt: fc.nat(),
          items: fc.array(fc.record({ songId: name, title: name }), { maxLength: 3 }),
        }),
        { maxLength: 4 },
      ),
      mediaNames: fc.array(name, { maxLength: 4 }),
      active: fc.nat(),
    })
    .map((g) => {
      const base = initialFields();
      const template = base.templates[0];
      const templates = g.templateNames.map((n, i) => ({ ...template, id: `tpl-${i}`, name: n }));
      const presetBase = base.outputPresets[0];
      const outputPresets = g.presetNames.map((n, i) => ({
        ...presetBase,
        id: `pr-${i}`,
        name: n,
        screenTarget: "none",
        templateId: templates[i % templates.length].id,
      }));
      const playlists = g.playlists.map((p, i) => ({
        id: `pl-${i}`,
        name: p.name,
        cloud: false,
        updatedAt: p.updatedAt,
        items: p.items.map((it, j) => ({ id: `it-${i}-${j}`, ...it })),
      }));
      const mediaFiles = ids("f", g.mediaNames.length).map((id, i) => ({
        id,
        name: g.mediaNames[i],
        type: "image",
        path: `/m/${id}.jpg`,
        url: `u-${id}`,
        pages: [],
      }));
      return {
        ...base,
        theme: g.theme,
        fontSize: g.fontSize,
        appMode: g.appMode,
        slideChunkSize: g.slideChunkSize,
        bibleWordChunk: g.bibleWordChunk,
        fontAutoScale: g.fontAutoScale,
        showBibleReference: g.showBibleReference,
        remoteEnabled: g.remoteEnabled,
        templates,
        outputPresets,
        activePresetId: outputPresets[g.active % outputPresets.length].id,
        playlists,
        mediaFiles,
        mediaFolders: [],
      } as unknown as ReturnType<typeof initialFields>;
    });

  it(
    "settings, templates and media written by the program load back to the same values",
    async () => {
      await fc.assert(
        fc.asyncProperty(store, async (s) => {
          const r = await loadFrom({
            [SETTINGS]: text(buildSettingsFile(s, true)),
            [TEMPLATES]: text({ version: 1, templates: s.templates }),
            [MEDIA]: text({ version: 1, files: s.mediaFiles, folders: [] }),
          });
          expect(r.error).toBeNull();
          const got = r.state;
          for (const k of [
            "theme",
            "fontSize",
            "appMode",
            "slideChunkSize",
            "bibleWordChunk",
            "fontAutoScale",
            "showBibleReference",
            "remoteEnabled",
            "activePresetId",
          ] as const)
            expect([k, got[k]]).toEqual([k, s[k]]);
          expect(got.templates.map((t) => [t.id, t.name, t.layers.length])).toEqual(
            s.templates.map((t) => [t.id, t.name, t.layers.length]),
          );
          expect(got.outputPresets.map((p) => [p.id, p.name, p.templateId])).toEqual(
            s.outputPresets.map((p) => [p.id, p.name, p.templateId]),
          );
          expect(got.playlists.map((p) => [p.id, p.name, p.updatedAt, p.items])).toEqual(
            s.playlists.map((p) => [p.id, p.name, p.updatedAt, p.items]),
          );
          expect(got.mediaFiles.map((f) => [f.id, f.name, f.path])).toEqual(
            s.mediaFiles.map((f) => [f.id, f.name, f.path]),
          );
          expect(r.writes).toEqual([]);
        }),
        opts(5),
      );
    },
    LONG,
  );

  it(
    "one playlist, preset or media record damaged leaves the other records of its list as they were",
    async () => {
      await fc.assert(
        fc.asyncProperty(
          store,
          fc.constantFrom("playlists", "outputPresets", "files"),
          fc.nat(),
          fc.jsonValue({ maxDepth: 2 }),
          async (s, list, at, junk) => {
            const settings = JSON.parse(text(buildSettingsFile(s, true))) as Record<string, unknown[]>;
            const media = { version: 1, files: JSON.parse(JSON.stringify(s.mediaFiles)) as unknown[], folders: [] };
            const target = list === "files" ? media.files : settings[list];
            if (target.length === 0) return;
            const i = at % target.length;
            // junk that claims another record's id would rightly take that record's place
            const claimed = (junk as { id?: unknown } | null)?.id;
            if (target.some((x) => (x as { id: unknown }).id === claimed)) return;
            target[i] = junk;
            const r = await loadFrom({
              [SETTINGS]: text(settings),
              [TEMPLATES]: text({ version: 1, templates: s.templates }),
              [MEDIA]: text(media),
            });
            const before = (list === "files" ? s.mediaFiles : s[list]) as { id: string; name: string }[];
            const after = (list === "files" ? r.state.mediaFiles : r.state[list]) as { id: string; name: string }[];
            const others = before.filter((_, j) => j !== i).map((x) => [x.id, x.name]);
            for (const [id, n] of others)
              expect([id, after.some((x) => x.id === id && x.name === n)]).toEqual([id, true]);
          },
        ),
        opts(6),
      );
    },
    LONG,
  );
});
