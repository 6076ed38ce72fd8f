// @vitest-environment jsdom
// Account sync over the page's real cloud client, down to its fetch: the backend goes away while
// the sign-in's read of the songs or its first push is in flight, in the three ways a request
// ends then (never answered, refused, cut in the middle of its answer). An edit and a delete made
// meanwhile stay as made, and reach the backend on the engine's own retries once it is back.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Song } from "../../content/model";
import { song } from "../../content/store/store.fixture";
import { fakeFiles } from "./sync.fixture";

vi.mock("../../notice/snack", () => ({ showSnack: vi.fn() }));

const URL_BASE = "http://127.0.0.1:54321";
const OWNER = "u1";
type Ending = "stalled" | "refused" | "cut mid-body";
type Target = "GET" | "POST";

/** The backend's rows and a log of the requests that reached it. */
interface Backend {
  up: boolean;
  rows: Map<string, Song>;
  seen: string[];
  /** how the next song request of that method ends, once */
  next: Ending | null;
  target: Target;
}

const loadFailed = () => new TypeError("Load failed");

/** A fetch as the page's engine has it: aborts reject, a stopped backend refuses, REST answers. */
function backendFetch(b: Backend) {
  return vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input instanceof Request ? input.url : input));
    const method = (init.method ?? "GET").toUpperCase();
    const signal = init.signal;
    const aborted = () =>
      new Promise<never>((_, reject) => {
        if (signal?.aborted) reject(new DOMException("Fetch is aborted", "AbortError"));
        signal?.addEventListener("abort", () => reject(new DOMException("Fetch is aborted", "AbortError")));
      });
    if (!b.up) throw loadFailed();
    b.seen.push(`${method} ${url.pathname}`);
    const json = (status: number, body: unknown) =>
      new Response(body === null ? null : JSON.stringify(body), {
        status,
        headers: { "Content-Type": "application/json" },
      });
    if (url.pathname === "/rest/v1/user_songs") {
      const ending = method === b.target ? b.next : null;
      if (ending) b.next = null;
      if (ending === "stalled") return aborted();
      if (ending === "refused") throw loadFailed();
      if (ending === "cut mid-body") {
        const body = new ReadableStream<Uint8Array>({
          start(c) {
            c.enqueue(new TextEncoder().encode('[{"id":'));
            setTimeout(() => c.error(loadFailed()), 50);
          },
        });
        return new Response(body, { status: 201, headers: { "Content-Type": "application/json" } });
      }
      if (method === "GET")
        return json(
          200,
          [...b.rows.values()].map((data) => ({ data })),
        );
      if (method === "POST") {
        for (const row of JSON.parse(String(init.body)) as { id: string; data: Song }[]) b.rows.set(row.id, row.data);
        return json(201, null);
      }
      if (method === "DELETE") {
        const ids = /^in\.\((.*)\)$/.exec(url.searchParams.get("id") ?? "")?.[1]?.split(",") ?? [];
        for (const id of ids) b.rows.delete(id.replace(/^"|"$/g, ""));
        return json(204, null);
      }
    }
    if (url.pathname === "/rest/v1/user_playlists" && method === "GET") return json(200, []);
    return json(200, null);
  });
}

function storeSession() {
  const now = Math.floor(Date.now() / 1000);
  const session = {
    access_token: "a.b.c",
    refresh_token: "r",
    token_type: "bearer",
    expires_in: 3600,
    expires_at: now + 3600,
    user: { id: OWNER, aud: "authenticated", email: "mina@example.com", app_metadata: {}, user_metadata: {} },
  };
  localStorage.setItem("sb-127-auth-token", JSON.stringify(session));
}

const custom = (id: string, title: string, updatedAt: number): Song =>
  song(id, [`text ${id}`], { isCustom: true, cloud: true, title, updatedAt });

let stop: (() => void) | null = null;

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers({
    now: 1_800_000_000_000,
    toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"],
  });
  localStorage.clear();
  window.__ZLM__ = {
    label: "main",
    platform: "linux",
    fileBase: "",
    services: { cloudBackendUrl: URL_BASE, cloudPublishableKey: "sb_publishable_test" },
  } as never;
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  stop?.();
  stop = null;
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const tick = (ms = 0) => vi.advanceTimersByTimeAsync(ms);

const CASES: [string, Target, Ending][] = [];
for (const [what, target] of [
  ["read", "GET"],
  ["first push", "POST"],
] as const)
  for (const ending of ["stalled", "refused", "cut mid-body"] as const) CASES.push([what, target, ending]);

describe("the backend away under the sign-in's requests", () => {
  it.each(CASES)(
    "the %s (%s) %s: the edit and the delete made meanwhile stay, and reach the backend once it is back",
    async (_what, target, ending) => {
      const b: Backend = { up: true, rows: new Map(), seen: [], next: ending, target };
      // the account's rows, and a cached song the cloud lacks: the sign-in pushes it
      b.rows.set("kept", custom("kept", "before", 10));
      b.rows.set("gone", custom("gone", "to delete", 10));
      const files = fakeFiles({
        "account_songs.json": {
          ownerId: OWNER,
          items: [custom("kept", "before", 10), custom("gone", "to delete", 10), custom("cached", "cached", 20)],
          deletedIds: [],
        },
        "account_playlists.json": { ownerId: OWNER, items: [], deletedIds: [] },
      });
      vi.stubGlobal("fetch", backendFetch(b));
      storeSession();
      // this test's module instances: the store the engine writes
      const store = (await import("../../content/store/store.fixture")).freshStore();
      const { AccountSync } = await import("./engine");
      const { cloudSyncBackend } = await import("../online");
      await (await import("../cloud")).loadCloudModule(); // the client chunk, as a page has it by now
      const sync = new AccountSync({ files: files.files, backend: cloudSyncBackend });
      sync.start();
      stop = () => sync.stop();

      // the request comes, and the backend goes while it is out; the edit and the delete meanwhile
      const request = `${target} /rest/v1/user_songs`;
      for (let i = 0; i < 100 && !b.seen.includes(request); i++) await tick(10);
      expect(b.seen).toContain(request);
      b.up = false;
      const kept = store.getState().songs.find((s) => s.id === "kept")!;
      store.getState().saveSong({ ...kept, title: "edited", updatedAt: 50 });
      store.getState().deleteSong("gone");
      const shown = () =>
        store
          .getState()
          .songs.filter((s) => s.isCustom)
          .map((s) => s.title)
          .sort();
      await tick(60_000);
      expect(shown()).toEqual(["cached", "edited"]);
      expect(files.json("account_songs.json").deletedIds).toEqual(["gone"]);
      expect(b.rows.get("kept")?.title).toBe("before");

      b.up = true;
      const from = b.seen.length;
      // the engine's own retries (a failed read: its five-minute pass)
      for (let i = 0; i < 700 && (b.rows.has("gone") || b.rows.get("kept")?.title !== "edited"); i++) await tick(1000);
      expect(b.seen.slice(from)).toContain("DELETE /rest/v1/user_songs");
      expect([b.rows.get("kept")?.title, b.rows.has("gone"), b.rows.has("cached")]).toEqual(["edited", false, true]);
      expect(shown()).toEqual(["cached", "edited"]);
      expect(sync.state.name).toBe("synced");
    },
    60_000,
  );
});
