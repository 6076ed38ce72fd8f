// The start's order: the songs first (begun before the console's first render and taken over by
// the boot), the Bible and the liturgy library once the songs are in. (bootStall.test.ts: songs
// that never come.)
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";

const calls: string[] = [];
let releaseSongs: (db: unknown) => void = () => {};

vi.mock("../content/encrypted", async (orig) => ({
  ...(await orig<typeof import("../content/encrypted")>()),
  prefetchEncrypted: vi.fn((url: string) => {
    calls.push(`prefetch ${url}`);
    const db = new Promise((r) => (releaseSongs = r));
    return () => db;
  }),
  fetchEncrypted: vi.fn(async (url: string) => {
    calls.push(`fetch ${url}`);
    return { tracks: [] };
  }),
}));
vi.mock("../content/persistence", async (orig) => ({
  ...(await orig<typeof import("../content/persistence")>()),
  loadSongsDb: vi.fn(async () => {
    calls.push("cached songs read");
    return null;
  }),
  loadPersistedData: vi.fn(async () => {}),
}));
vi.mock("../content/bible", async (orig) => ({
  ...(await orig<typeof import("../content/bible")>()),
  loadBibleVersion: vi.fn(async () => {
    calls.push("bible");
    return [];
  }),
}));
vi.mock("../content/liturgy", async (orig) => ({
  ...(await orig<typeof import("../content/liturgy")>()),
  loadLiturgyTree: vi.fn(async () => {
    calls.push("liturgy");
    return [];
  }),
}));

const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

const db = { version: 3, songs: [{ id: "s1", title: "ترنيمة", verses: [["سطر"]] }] };

describe("console start order", { timeout: 120_000 }, () => {
  beforeEach(() => {
    calls.length = 0;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("takes over the song load begun before the first render, then loads the Bible and the liturgy", async () => {
    const boot = await import("./boot");
    const { useAppStore } = await import("../content/store");
    const start = new boot.ConsoleBoot();
    onTestFinished(() => start.stop());
    void start.startSongsLoad();
    start.start();
    await settle();
    // one read of the cached database and one built-in fetch, though both starts asked
    expect(calls.filter((c) => c === "cached songs read")).toHaveLength(1);
    expect(calls.filter((c) => c.startsWith("prefetch"))).toEqual(["prefetch /data-enc/zelmoDB.json.enc"]);
    expect(calls).not.toContain("bible");
    expect(calls).not.toContain("liturgy");
    releaseSongs(db);
    await settle();
    expect(useAppStore.getState().songs.map((s) => s.id)).toContain("s1");
    expect(calls.filter((c) => c === "bible" || c === "liturgy").sort()).toEqual(["bible", "liturgy"]);
  });
});
