import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { provideDataServer } from "./dataServerPort";
import { SongOpenCounter, SONG_OPENS_KEY } from "./songOpens";
import { SongOpenReporter, installId, INSTALL_ID_KEY, SONG_OPENS_SEEN_KEY, SONG_OPENS_SENT_KEY } from "./usage";

class MemoryStorage {
  map = new Map<string, string>();
  getItem = (k: string) => this.map.get(k) ?? null;
  setItem = (k: string, v: string) => void this.map.set(k, String(v));
  removeItem = (k: string) => void this.map.delete(k);
}

let storage: MemoryStorage;
let sent: { url: string; body: any }[];
let answer: () => Promise<Response>;
// each run of the console has a reporter and a counter of its own
let reporter = new SongOpenReporter();
let counter = new SongOpenCounter();

const DAY = 86_400_000;
const get = (k: string) => JSON.parse(storage.getItem(k) ?? "null");

beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
  sent = [];
  answer = async () => new Response(null, { status: 204 });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      sent.push({ url, body: JSON.parse(String(init.body)) });
      return answer();
    }),
  );
  provideDataServer({
    url: "http://127.0.0.1:9",
    fetchSongsDbVersion: async () => null,
    downloadSongsDb: async () => null,
    fetchInstrumentalsManifest: async () => ({ tracks: [] }),
  });
  counter = new SongOpenCounter();
  reporter = new SongOpenReporter();
});

afterEach(() => {
  reporter.stop();
  provideDataServer(null);
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("counting opens", () => {
  it.each([
    { opens: ["s12", "s12", "s12"], counts: { s12: 1 } },
    { opens: ["s12", "s13", "s12"], counts: { s12: 2, s13: 1 } },
    { opens: ["song-17", "liturgy-x", "s5"], counts: { s5: 1 } },
  ])("$opens within a minute count $counts", ({ opens, counts }) => {
    opens.forEach((id, i) => counter.count(id, 1_000 + i * 1_000));
    expect(get(SONG_OPENS_KEY)).toEqual(counts);
  });
});

describe("the report", () => {
  it("sends all counts with the install id and the first-time ids, then clears what was sent", async () => {
    storage.setItem(SONG_OPENS_KEY, JSON.stringify({ s1: 2, s2: 1 }));
    storage.setItem(SONG_OPENS_SEEN_KEY, JSON.stringify(["s2"]));
    await reporter.send(() => DAY + 5);
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe("http://127.0.0.1:9/track.php");
    expect(sent[0].body).toEqual({ installId: get(INSTALL_ID_KEY), opens: { s1: 2, s2: 1 }, firstTime: ["s1"] });
    expect(get(INSTALL_ID_KEY)).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(get(SONG_OPENS_KEY)).toEqual({});
    expect(get(SONG_OPENS_SEEN_KEY)).toEqual(["s2", "s1"]);
    expect(get(SONG_OPENS_SENT_KEY)).toBe(DAY + 5);
    // within the next 24 h nothing goes out
    storage.setItem(SONG_OPENS_KEY, JSON.stringify({ s1: 1 }));
    await reporter.send(() => 2 * DAY + 4);
    expect(sent).toHaveLength(1);
    await reporter.send(() => 2 * DAY + 5);
    expect(sent[1].body.firstTime).toEqual([]);
  });

  it("opens counted while the report is under way survive it", async () => {
    storage.setItem(SONG_OPENS_KEY, JSON.stringify({ s1: 2 }));
    let release!: () => void;
    answer = () => new Promise((r) => (release = () => r(new Response(null, { status: 200 }))));
    const report = reporter.send(() => DAY);
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    counter.count("s1", 10);
    counter.count("s3", 20);
    // a second trigger meanwhile sends nothing
    await reporter.send(() => DAY);
    release();
    await report;
    expect(sent).toHaveLength(1);
    expect(get(SONG_OPENS_KEY)).toEqual({ s1: 1, s3: 1 });
  });

  it.each([
    { status: 429, sentAt: DAY, counts: { s1: 2 } },
    { status: 500, sentAt: null, counts: { s1: 2 } },
  ])("an answer $status keeps the counts", async ({ status, sentAt, counts }) => {
    storage.setItem(SONG_OPENS_KEY, JSON.stringify({ s1: 2 }));
    answer = async () => new Response(null, { status });
    await reporter.send(() => DAY);
    expect(get(SONG_OPENS_KEY)).toEqual(counts);
    expect(get(SONG_OPENS_SENT_KEY)).toBe(sentAt);
    expect(get(SONG_OPENS_SEEN_KEY)).toBeNull();
  });

  it("a hung request ends with the default time-out, so later reports still go out", async () => {
    vi.useFakeTimers({ now: DAY });
    storage.setItem(SONG_OPENS_KEY, JSON.stringify({ s1: 1 }));
    vi.stubGlobal(
      "fetch",
      vi.fn(
        (url: string, init: RequestInit) =>
          new Promise((_, reject) => {
            sent.push({ url, body: JSON.parse(String(init.body)) });
            init.signal?.addEventListener("abort", () => reject(init.signal!.reason));
          }),
      ),
    );
    const first = reporter.send();
    await vi.advanceTimersByTimeAsync(20_000);
    await first;
    const second = reporter.send();
    expect(sent).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(20_000);
    await second;
  });

  it("reports 60 s after the start and hourly after that", async () => {
    vi.useFakeTimers({ now: DAY });
    storage.setItem(SONG_OPENS_KEY, JSON.stringify({ s1: 1 }));
    answer = async () => new Response(null, { status: 500 });
    reporter = new SongOpenReporter();
    reporter.start();
    const stop = () => reporter.stop();
    await vi.advanceTimersByTimeAsync(59_999);
    expect(sent).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(sent).toHaveLength(2);
    stop();
    await vi.advanceTimersByTimeAsync(3 * 3_600_000);
    expect(sent).toHaveLength(2);
  });

  it("a test run's pace replaces the first delay and the hourly check", async () => {
    vi.useFakeTimers({ now: DAY });
    storage.setItem(SONG_OPENS_KEY, JSON.stringify({ s1: 1 }));
    answer = async () => new Response(null, { status: 500 });
    reporter = new SongOpenReporter(500);
    reporter.start();
    const stop = () => reporter.stop();
    await vi.advanceTimersByTimeAsync(499);
    expect(sent).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(sent).toHaveLength(3);
    stop();
  });

  it("the install id stays the same once stored", () => {
    const id = installId();
    expect(installId()).toBe(id);
  });
});
