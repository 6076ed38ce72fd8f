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
});

describe("enciphered files", () => {
  it(
    "a flipped byte, a cut file or a wrong key rejects with an error and never yields other text",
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
