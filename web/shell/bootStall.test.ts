// A song load that never ends holds the Bible and the liturgy library only for a while.
import { afterEach, describe, expect, it, onTestFinished, vi } from "vitest";

const calls: string[] = [];

vi.mock("../content/encrypted", async (orig) => ({
  ...(await orig<typeof import("../content/encrypted")>()),
  prefetchEncrypted: vi.fn((url: string) => {
    calls.push(`prefetch ${url}`);
    return () => new Promise(() => {});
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

describe("console start with songs that never come", { timeout: 120_000 }, () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("starts the Bible and the liturgy after the longest wait", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const boot = await import("./boot");
    const start = new boot.ConsoleBoot();
    onTestFinished(() => start.stop());
    start.start();
    await settle();
    expect(calls).toContain("cached songs read");
    vi.advanceTimersByTime(boot.SONGS_FIRST_WAIT_MS - 1);
    await settle();
    expect(calls).not.toContain("bible");
    vi.advanceTimersByTime(1);
    await settle();
    expect(calls).toContain("bible");
    expect(calls).toContain("liturgy");
  });
});
