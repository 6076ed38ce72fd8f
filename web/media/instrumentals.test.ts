import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeFsState, fakeHostFs, readFixture, writeFixture } from "../content/persistence/hostFs.fixture";

vi.mock("../host/bridge", async (orig) => ({ ...(await orig<object>()), hostPresent: () => true }));
vi.mock("../host/fs", async () => (await import("../content/persistence/hostFs.fixture")).fakeHostFs);
const cloud = vi.hoisted(() => ({
  answer: null as null | { url: string; headers: Record<string, string> } | { error: string },
}));
vi.mock("../services/cloud/dataServer", () => ({
  getInstrumentalAudioUrl: async () => cloud.answer ?? { error: "unavailable" },
}));

import { decryptData, decryptDataAsync, encryptData, encryptDataAsync } from "../content/encrypted";
import { useAppStore } from "../content/store";
import { freshStore, song } from "../content/store/store.fixture";
import { SNACK_EVENT } from "../notice/snack";
import {
  INSTRUMENTALS_INDEX_PATH,
  OfflineTracks,
  readInstrumentalsIndex,
  streamInstrumental,
  TEXTS,
  trackFileOf,
} from "./instrumentals";

// ---- a track server the tests start: /full/<n>, /short/<announced>/<sent>, /stall/<n>, /missing,
// and /signed/<n>, which answers only a request whose Authorization header carries TOKEN
const TOKEN = "session-token-123";
let server: Server;
let base = "";
const AUDIO = (n: number) => Buffer.from(Array.from({ length: n }, (_, i) => (i * 31 + 7) & 0xff));
beforeAll(async () => {
  server = createServer((req, res: ServerResponse) => {
    const [, kind, a, b] = (req.url ?? "").split("/");
    if (kind === "signed" && req.headers.authorization !== `Bearer ${TOKEN}`) {
      res.writeHead(401).end();
    } else if (kind === "full" || kind === "signed") {
      const body = AUDIO(Number(a));
      res.writeHead(200, { "Content-Type": "audio/mpeg", "Content-Length": body.length });
      res.end(body);
    } else if (kind === "short") {
      res.writeHead(200, { "Content-Type": "audio/mpeg", "Content-Length": Number(a) });
      res.write(AUDIO(Number(b)), () => res.socket?.destroy());
    } else if (kind === "stall") {
      res.writeHead(200, { "Content-Type": "audio/mpeg", "Content-Length": Number(a) * 2 });
      res.write(AUDIO(Number(a))); // and nothing more
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", () => r()));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => {
  server.closeAllConnections();
  server.close();
});

let root = "";
let tracks: OfflineTracks;
const snacks: string[] = [];
const onSnack = (e: Event) => snacks.push((e as CustomEvent).detail.text);
beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), "zlm-instr-"));
  fakeFsState.root = root;
  fakeFsState.calls = [];
  // each case is a page of its own
  tracks = new OfflineTracks();
  freshStore();
  cloud.answer = null;
  snacks.length = 0;
  const page = new EventTarget();
  vi.stubGlobal("window", page);
  page.addEventListener(SNACK_EVENT, onSnack);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  rmSync(root, { recursive: true, force: true });
});

const withTrack = (id: string, remoteUrl: string, extra = {}) =>
  useAppStore.setState({
    songs: [
      ...useAppStore.getState().songs,
      song(id, ["x"], { instrumental: { remoteUrl, downloadable: true, durationSec: 90, ...extra } }),
    ],
  });

describe("download", () => {
  it("caches a whole track enciphered, indexed with its digest; it loads back as the same bytes", async () => {
    withTrack("s1", `${base}/full/100000`);
    expect(await tracks.downloadInstrumental("s1")).toBe(true);
    const index = await readInstrumentalsIndex();
    expect(index.s1).toMatchObject({ songId: "s1", file: trackFileOf("s1"), bytes: 100000, durationSec: 90 });
    expect(index.s1.sha256).toMatch(/^[0-9a-f]{64}$/);
    expect(tracks.cachedIds().has("s1")).toBe(true);
    const stored = readFixture(trackFileOf("s1"))!;
    expect(decryptData(stored)).toBe(AUDIO(100000).toString("base64"));
    const url = await tracks.loadCachedInstrumental("s1");
    const back = Buffer.from(await (await fetch(url!)).arrayBuffer());
    expect(back.equals(AUDIO(100000))).toBe(true);
  });

  it("a body cut off before its announced length leaves no entry", async () => {
    withTrack("s1", `${base}/short/5000000/4000000`);
    expect(await tracks.downloadInstrumental("s1")).toBe(false);
    expect(await readInstrumentalsIndex()).toEqual({});
    expect(tracks.cachedIds().has("s1")).toBe(false);
    expect(snacks).toEqual([TEXTS.failed]);
  });

  it("a stalled download is given up after 20 s without a byte, and can be downloaded again", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    withTrack("s1", `${base}/stall/1000`);
    const pending = tracks.downloadInstrumental("s1");
    await vi.waitFor(() => expect(vi.getTimerCount()).toBeGreaterThan(0));
    await vi.advanceTimersByTimeAsync(20_000);
    expect(await pending).toBe(false);
    vi.useRealTimers();
    useAppStore.setState({
      songs: [song("s1", ["x"], { instrumental: { remoteUrl: `${base}/full/10`, downloadable: true } })],
    });
    expect(await tracks.downloadInstrumental("s1")).toBe(true);
  });

  it("two downloads finishing together both end up in the index", async () => {
    withTrack("s1", `${base}/full/300000`);
    withTrack("s2", `${base}/full/300001`);
    expect(await Promise.all([tracks.downloadInstrumental("s1"), tracks.downloadInstrumental("s2")])).toEqual([
      true,
      true,
    ]);
    expect(Object.keys(await readInstrumentalsIndex()).sort()).toEqual(["s1", "s2"]);
  });

  it("a second request for a song already downloading answers false", async () => {
    withTrack("s1", `${base}/full/200000`);
    const first = tracks.downloadInstrumental("s1");
    expect(await tracks.downloadInstrumental("s1")).toBe(false);
    expect(await first).toBe(true);
  });

  it("a stored track asks for its address; signed out it asks for a sign-in, else says it failed", async () => {
    withTrack("s1", "", { storagePath: "s1.mp3" });
    cloud.answer = { error: "auth-required" };
    expect(await tracks.downloadInstrumental("s1")).toBe(false);
    expect(useAppStore.getState().signInRequest).toBe("download");
    cloud.answer = { error: "unavailable" };
    expect(await tracks.downloadInstrumental("s1")).toBe(false);
    expect(snacks).toEqual([TEXTS.unavailable]);
    cloud.answer = { url: `${base}/signed/50`, headers: {} };
    expect(await tracks.downloadInstrumental("s1")).toBe(false);
    // the token travels in the header the address came with
    cloud.answer = { url: `${base}/signed/50`, headers: { Authorization: `Bearer ${TOKEN}` } };
    expect(await tracks.downloadInstrumental("s1")).toBe(true);
  });

  it("offline: silent says nothing, otherwise the offline snack", async () => {
    withTrack("s1", `${base}/full/10`);
    vi.stubGlobal("navigator", { onLine: false });
    expect(await tracks.downloadInstrumental("s1", true)).toBe(false);
    expect(snacks).toEqual([]);
    expect(await tracks.downloadInstrumental("s1")).toBe(false);
    expect(snacks).toEqual(["تحميل الموسيقى يحتاج اتصالاً بالإنترنت"]);
  });
});

describe("the index and damaged tracks", () => {
  it("a torn index write leaves the earlier index and its entries in place", async () => {
    withTrack("s1", `${base}/full/10`);
    withTrack("s2", `${base}/full/20`);
    await tracks.downloadInstrumental("s1");
    const write = vi.spyOn(fakeHostFs, "writeTextFile");
    write.mockImplementation(async (path: string, contents: string) => {
      // the disk fills up half way through the temporary file
      writeFileSync(join(root, path), contents.slice(0, contents.length >> 1));
      if (path.endsWith(".tmp")) throw "No space left on device (os error 28)";
      return null;
    });
    await tracks.updateInstrumentalsIndex((i) => {
      i.s2 = { ...i.s1, songId: "s2" };
    });
    write.mockRestore();
    expect(Object.keys(JSON.parse(readFixture(INSTRUMENTALS_INDEX_PATH)!))).toContain("s1");
    expect(await tracks.downloadInstrumental("s2")).toBe(true);
    expect(Object.keys(await readInstrumentalsIndex()).sort()).toEqual(["s1", "s2"]);
  });

  const damages: Array<[string, (file: string) => void]> = [
    ["tampered (digest differs)", (f) => writeFixture(f, encryptData(AUDIO(99).toString("base64")))],
    ["undecipherable", (f) => writeFixture(f, "U2FsdGVkX1+garbage")],
    ["missing", (f) => rmSync(join(root, f))],
  ];
  it.each(damages)("a %s track is gone with its entry and its offline mark", async (_n, damage) => {
    withTrack("s1", `${base}/full/1000`);
    await tracks.downloadInstrumental("s1");
    damage(trackFileOf("s1"));
    expect(await tracks.loadCachedInstrumental("s1")).toBeNull();
    expect(await readInstrumentalsIndex()).toEqual({});
    expect(tracks.cachedIds().has("s1")).toBe(false);
    expect(readFixture(trackFileOf("s1"))).toBeNull();
  });
});

describe("index entries that name another file", () => {
  const SETTINGS = "zelmora/settings.json";
  const outside = [
    "zelmora/instrumentals/../settings.json",
    "zelmora/instrumentals/../../zelmora/settings.json",
    "../settings.json",
    SETTINGS,
    "/etc/passwd",
    "zelmora/instrumentals\\..\\settings.json",
    "zelmora/instrumentals/sub/../../settings.json",
  ];
  it.each(outside)("an entry naming %s leaves that file; the entry goes", async (file) => {
    writeFixture(SETTINGS, '{"theme":"dark"}');
    for (const drop of [() => tracks.removeCachedInstrumental("s1"), () => tracks.loadCachedInstrumental("s1")]) {
      writeFixture(INSTRUMENTALS_INDEX_PATH, JSON.stringify({ s1: { songId: "s1", file, bytes: 1, sha256: "" } }));
      fakeFsState.calls = [];
      await drop();
      expect(
        fakeFsState.calls.filter(
          (c) => c.startsWith("remove ") || (c.startsWith("read ") && !c.endsWith(INSTRUMENTALS_INDEX_PATH)),
        ),
      ).toEqual([]);
      expect(readFixture(SETTINGS)).toBe('{"theme":"dark"}');
      expect(await readInstrumentalsIndex()).toEqual({});
    }
  });

  it("a song whose id is not a file name is not cached, and no file outside the cache is written", async () => {
    withTrack("../settings", `${base}/full/10`);
    expect(await tracks.downloadInstrumental("../settings")).toBe(false);
    expect(fakeFsState.calls.filter((c) => c.startsWith("write ") && !c.includes(INSTRUMENTALS_INDEX_PATH))).toEqual(
      [],
    );
  });

  it("an entry inside the cache is removed with its file", async () => {
    withTrack("s1", `${base}/full/10`);
    await tracks.downloadInstrumental("s1");
    await tracks.removeCachedInstrumental("s1");
    expect(readFixture(trackFileOf("s1"))).toBeNull();
    expect(await readInstrumentalsIndex()).toEqual({});
  });
});

describe("streaming", () => {
  it("a track that is not kept offline is fetched with its header and played from memory", async () => {
    const url = await streamInstrumental({ url: `${base}/signed/64`, headers: { Authorization: `Bearer ${TOKEN}` } });
    expect(url).toMatch(/^blob:/);
    expect(Buffer.from(await (await fetch(url!)).arrayBuffer())).toEqual(AUDIO(64));
    expect(await streamInstrumental({ url: `${base}/signed/64`, headers: {} })).toBeNull();
  });
});

describe("containers", () => {
  it("the native and the script cipher read each other's containers", async () => {
    const text = "UklGRiQAAABXQVZFZm10IBAAAAABAAEA" + "ب".repeat(1000);
    expect(decryptData(await encryptDataAsync(text))).toBe(text);
    expect(await decryptDataAsync(encryptData(text))).toBe(text);
    expect(await encryptDataAsync(text)).toMatch(/^U2FsdGVkX1/);
  });
});
