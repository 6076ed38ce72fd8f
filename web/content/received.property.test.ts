// Property tests of what the program reads from outside its own stored settings: the song
// database (built-in, downloaded or cached), scene files, enciphered files and the phones'
// commands. None may throw out of its reader or hand the store what its types do not allow.
import fc from "fast-check";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { encryptToText, encryptData, decryptToText } from "./encrypted";
import { songsFromDb } from "./songs";
import { initialFields, useAppStore } from "./store";
import { storeProblems } from "./storeShapes";
import { buildSceneSetup, importSceneSetup, parseSceneSetup, scenePatch } from "./persistence/sceneFile";
import { keptSongFields, realSongs } from "./persistence/songs.fixture";
import { AccountSync } from "../services/sync/engine";
import { fakeCloud, fakeFiles } from "../services/sync/sync.fixture";
import { setBuiltinSongs } from "./store";
import { wholeTemplates } from "./templates.fixture";

const RUNS = Number(process.env.FUZZ_RUNS ?? 40);
const opts = (seed: number) => ({ seed, numRuns: RUNS, endOnFailure: true });
const LONG = Math.max(20_000, RUNS * 200);

const songProblems = (songs: unknown[]) =>
  songs.flatMap((s, i) => {
    const o = s as Record<string, unknown>;
    const bad: string[] = [];
    if (typeof o.id !== "string" || o.id === "") bad.push(`${i}.id`);
    if (typeof o.title !== "string") bad.push(`${i}.title`);
    if (!Array.isArray(o.slides) || o.slides.length === 0) bad.push(`${i}.slides`);
    else
      for (const sl of o.slides as Record<string, unknown>[])
        if (typeof sl.id !== "string" || typeof sl.content !== "string") bad.push(`${i}.slide`);
    return bad;
  });

const record = fc.record(
  {
    id: fc.oneof(fc.string(), fc.constant("s1"), fc.integer(), fc.constant(null)),
    title: fc.oneof(fc.string(), fc.integer(), fc.constant(null)),
    chorus: fc.oneof(fc.array(fc.oneof(fc.string(), fc.integer(), fc.constant(null))), fc.string()),
    verses: fc.oneof(
      fc.array(fc.oneof(fc.array(fc.oneof(fc.string(), fc.constant(null))), fc.string(), fc.constant(null))),
    ),
    chorusFirst: fc.oneof(fc.boolean(), fc.string()),
  },
  { requiredKeys: [] },
);

describe("the song database", () => {
  it("any records give songs the store can show, each id once", () => {
    fc.assert(
      fc.property(
        fc.oneof(
          fc.array(fc.oneof(record, fc.jsonValue({ maxDepth: 2 }))),
          fc.record({ version: fc.jsonValue(), songs: fc.array(record) }),
          fc.jsonValue({ maxDepth: 3 }),
        ),
        (db) => {
          const songs = songsFromDb(db as never);
          expect(songProblems(songs)).toEqual([]);
          expect(new Set(songs.map((s) => s.id)).size).toBe(songs.length);
          expect(JSON.stringify(songsFromDb(db as never))).toBe(JSON.stringify(songs));
        },
      ),
      opts(11),
    );
  });

  // Ids of their own ("s-…"), so that a damaged record's place-id ("db-n") never meets one.
  const validRecords = fc.uniqueArray(
    fc.record({
      id: fc.string({ minLength: 1, maxLength: 6 }).map((x) => `s-${x}`),
      title: fc.string({ minLength: 1, maxLength: 10 }).filter((t) => t.trim() !== ""),
      verses: fc.array(fc.array(fc.string({ maxLength: 10 }), { minLength: 1, maxLength: 3 }), {
        minLength: 1,
        maxLength: 3,
      }),
    }),
    { selector: (r) => r.id, minLength: 1, maxLength: 6 },
  );
  const shown = (r: { id: string; title: string; verses: string[][] }) => [r.id, r.title.trim(), r.verses.flat()];
  const read = (songs: ReturnType<typeof songsFromDb>) =>
    songs.map((x) => [x.id, x.title, x.slides.map((l) => l.content)]);

  it("valid records come through whole, in order, bare or under a version", () => {
    fc.assert(
      fc.property(validRecords, fc.boolean(), (records, wrapped) => {
        const songs = songsFromDb((wrapped ? { version: 3, songs: records } : records) as never);
        expect(read(songs)).toEqual(records.map(shown));
      }),
      opts(15),
    );
  });

  it("one damaged record leaves every other record whole", () => {
    fc.assert(
      fc.property(validRecords, fc.nat(), fc.oneof(record, fc.jsonValue({ maxDepth: 2 })), (records, at, junk) => {
        const claimed = (junk as { id?: unknown } | null)?.id;
        if (records.some((r) => r.id === claimed)) return; // it would rightly take that id's place
        const i = at % records.length;
        const db = records.map((r, j) => (j === i ? junk : r));
        const songs = songsFromDb(db as never);
        const others = records.filter((_, j) => j !== i).map(shown);
        expect(read(songs).filter((x) => others.some((o) => o[0] === x[0]))).toEqual(others);
      }),
      opts(16),
    );
  });
});

describe("the account's song rows", () => {
  /** The store's songs after a sign-in whose cloud holds these rows' data. */
  async function songsFromRows(rows: unknown[]) {
    useAppStore.setState(initialFields());
    setBuiltinSongs([]);
    const cloud = fakeCloud({ session: "u1", stored: "u1" });
    rows.forEach((row, n) => cloud.rows.songs.set(`row-${n}`, row as never));
    const sync = new AccountSync({ files: fakeFiles().files, backend: cloud.backend });
    sync.start();
    try {
      for (let i = 0; i < 3; i++) await sync.runInQueue(async () => {});
      return JSON.parse(JSON.stringify(useAppStore.getState().songs)) as Record<string, unknown>[];
    } finally {
      sync.stop();
    }
  }

  const mutation = fc.record({
    where: fc.nat(),
    field: fc.constantFrom("id", "title", "tags", "slides", "updatedAt", "instrumental", "editedBuiltin"),
    value: fc.oneof(
      fc.constant(undefined),
      fc.constantFrom(null, "", 0, true, [], {}, [null], [{}], ["x", 1]),
      fc.jsonValue({ maxDepth: 2 }),
    ),
  });

  it("a near-valid row of every shape gives a song with its valid fields kept", async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(mutation, { maxLength: 3 }), async (changes) => {
        const rows = realSongs();
        for (const { where, field, value } of changes) {
          const row = rows[where % rows.length];
          if (value === undefined) delete row[field];
          else row[field] = value;
        }
        const songs = await songsFromRows(rows);
        expect(storeProblems({ songs: songs as never })).toEqual([]);
        expect(keptSongFields(rows, songs)).toEqual([]);
      }),
      opts(15),
    );
  });
});

describe("enciphered files", () => {
  it(
    "a flipped byte, a cut file or a wrong key rejects or yields text other than the original",
    async () => {
      const plain = JSON.stringify({ songs: [{ id: "s1", title: "الرب راعي", verses: [["لا يعوزني شيء"]] }] });
      const texts = [await encryptToText(plain), encryptData(plain)];
      await fc.assert(
        fc.asyncProperty(
          fc.constantFrom(0, 1),
          fc.nat(),
          fc.nat(),
          fc.constantFrom("flip", "cut", "key"),
          async (w, at, bit, how) => {
            const good = texts[w];
            const prefix = good.startsWith("GZ1:") ? "GZ1:" : "";
            const body = good.slice(prefix.length);
            let bad: string;
            if (how === "cut") bad = prefix + body.slice(0, at % body.length);
            else if (how === "key") bad = prefix + encryptData(plain + " ").slice(0, body.length);
            else {
              const i = at % body.length;
              const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
              const c = alphabet[(alphabet.indexOf(body[i]) + 1 + (bit % 63)) % 64] ?? "A";
              bad = prefix + body.slice(0, i) + c + body.slice(i + 1);
            }
            let out: string | null = null;
            try {
              out = await decryptToText(bad);
            } catch (e) {
              expect(e).toBeInstanceOf(Error);
              return;
            }
            // Whatever the padding check lets through is never taken for the original.
            const same = (t: string) => t.replace(/=+$/, ""); // base64 padding carries no bytes
            if (same(bad) !== same(good)) expect(out).not.toBe(plain);
          },
        ),
        opts(12),
      );
    },
    LONG,
  );
});

describe("enciphered files round trip", () => {
  it(
    "any text enciphered either way deciphers to the same text",
    async () => {
      await fc.assert(
        fc.asyncProperty(fc.string({ unit: "grapheme", maxLength: 200 }), fc.boolean(), async (plain, zipped) => {
          const file = zipped ? await encryptToText(plain) : encryptData(plain);
          expect(await decryptToText(file)).toBe(plain);
        }),
        opts(17),
      );
    },
    LONG,
  );
});

describe("scene files", () => {
  beforeEach(() => useAppStore.setState(initialFields()));

  const real = () => JSON.parse(JSON.stringify(buildSceneSetup(useAppStore.getState(), new Date(0))));

  it("any file is either refused or gives store fields of the right shape", () => {
    fc.assert(
      fc.property(
        fc.oneof(
          fc.jsonValue({ maxDepth: 4 }).map((v) => JSON.stringify(v)),
          fc
            .jsonValue({ maxDepth: 3 })
            .map((v) => JSON.stringify({ ...real(), templates: [{ id: "t", layers: [v] }] })),
          fc
            .record({
              k: fc.constantFrom("templates", "outputPresets", "playlists", "settings"),
              v: fc.jsonValue({ maxDepth: 3 }),
            })
            .map(({ k, v }) => JSON.stringify({ ...real(), [k]: v })),
          fc.string(),
        ),
        (text) => {
          const check = parseSceneSetup(text);
          if (!check.ok) return;
          const patch = scenePatch(check.scene, useAppStore.getState());
          expect(storeProblems({ ...patch, playlists: check.scene.playlists })).toEqual([]);
        },
      ),
      opts(13),
    );
  });

  it("a file the program exported gives back its whole templates, its presets, playlists and settings", () => {
    fc.assert(
      fc.property(
        fc.record({
          theme: fc.constantFrom("dark", "light", "stage"),
          slideChunkSize: fc.nat(8),
          templates: wholeTemplates(),
          presetNames: fc.array(fc.string({ maxLength: 10 }), { minLength: 1, maxLength: 3 }),
          playlists: fc.array(fc.record({ name: fc.string({ maxLength: 10 }), updatedAt: fc.nat() }), { maxLength: 3 }),
          active: fc.nat(),
        }),
        (g) => {
          const base = initialFields();
          const templates = g.templates;
          const outputPresets = g.presetNames.map((name, i) => ({
            ...base.outputPresets[0],
            id: `pr-${i}`,
            name,
            screenTarget: "none" as const,
            templateId: templates[i % templates.length].id,
          }));
          const playlists = g.playlists.map((p, i) => ({ id: `pl-${i}`, items: [], cloud: false, ...p }));
          const activePresetId = outputPresets[g.active % outputPresets.length].id;
          useAppStore.setState({
            theme: g.theme,
            slideChunkSize: g.slideChunkSize,
            templates,
            outputPresets,
            playlists,
            activePresetId,
          });
          const check = parseSceneSetup(JSON.stringify(buildSceneSetup(useAppStore.getState(), new Date(0))));
          if (!check.ok) throw new Error(`refused: ${check.reason} ${check.detail ?? ""}`);
          useAppStore.setState(initialFields());
          const patch = scenePatch(check.scene, useAppStore.getState());
          // every layer whole: its kind's fields, the ones left out still left out
          expect(patch.templates).toEqual(templates);
          expect(patch.outputPresets?.map((p) => [p.id, p.name, p.templateId])).toEqual(
            outputPresets.map((p) => [p.id, p.name, p.templateId]),
          );
          expect(check.scene.playlists?.map((p) => [p.id, p.name, p.updatedAt])).toEqual(
            playlists.map((p) => [p.id, p.name, p.updatedAt]),
          );
          expect([patch.theme, patch.slideChunkSize, patch.activePresetId]).toEqual([
            g.theme,
            g.slideChunkSize,
            activePresetId,
          ]);
        },
      ),
      opts(18),
    );
  });

  it("a refused file changes nothing on disk or in the store", async () => {
    await fc.assert(
      fc.asyncProperty(fc.jsonValue({ maxDepth: 3 }), async (v) => {
        const text = JSON.stringify(v);
        if (parseSceneSetup(text).ok) return;
        const before = JSON.stringify(useAppStore.getState());
        const writeSettings = vi.fn(async () => true);
        const done = await importSceneSetup({
          hasHost: () => true,
          openDialog: async () => "/tmp/x.zlmsn",
          readText: async () => text,
          writeSettings,
          loadSettings: async () => ({}),
          snack: () => {},
        });
        expect(done).toBe(false);
        expect(writeSettings).not.toHaveBeenCalled();
        expect(JSON.stringify(useAppStore.getState())).toBe(before);
      }),
      opts(14),
    );
  });
});

describe("what damaged received data used to give", () => {
  it.each([
    ["a null record", [null, { id: "s1", title: "t", verses: [["a"]] }], ["s1"]],
    ["a number for a title", [{ id: "s1", title: 7, verses: [["a"]] }], ["s1"]],
    ["a verse that is not a list", [{ id: "s1", title: "t", verses: ["a", ["b"]] }], ["s1"]],
    [
      "twins",
      [
        { id: "s1", title: "a", verses: [] },
        { id: "s1", title: "b", verses: [] },
      ],
      ["s1"],
    ],
    ["no id", [{ title: "t", verses: [["a"]] }], ["db-0"]],
  ])("song database: %s", (_what, db, ids) => {
    const songs = songsFromDb(db as never);
    expect(songs.map((s) => s.id)).toEqual(ids);
    expect(songProblems(songs)).toEqual([]);
  });

  it("a scene whose layer has a field of the wrong type keeps the layer without that field", () => {
    useAppStore.setState(initialFields());
    const text = JSON.stringify({
      version: 1,
      templates: [{ id: "t", name: "n", layers: [{ id: "l", type: "text", fontSize: "huge", x: "1", y: 3 }] }],
      playlists: [{ id: "p", items: [] }],
    });
    const check = parseSceneSetup(text);
    if (!check.ok) throw new Error(check.reason);
    const layer = check.scene.templates?.[0].layers[0];
    expect([layer?.fontSize, layer?.x, layer?.y, layer?.visible]).toEqual([undefined, undefined, 3, true]);
    expect(check.scene.playlists).toEqual([{ id: "p", name: "", items: [], updatedAt: 0, cloud: false }]);
  });
});
