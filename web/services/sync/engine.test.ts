import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Playlist, Song } from "../../content/model";
import { freshStore, song } from "../../content/store/store.fixture";
import { showSnack } from "../../notice/snack";
import {
  AccountSync,
  FIRST_PUSH_DELAY_MS,
  FLUSH_PUSH_LIMIT_MS,
  LOCAL_SAVE_DELAY_MS,
  PUSH_BACKOFF_MAX_MS,
  PUSH_DELAY_MS,
  RESYNC_INTERVAL_MS,
} from "./engine";
import { fakeCloud, fakeFiles, type FakeCloud, type FakeFiles } from "./sync.fixture";

vi.mock("../../notice/snack", () => ({ showSnack: vi.fn() }));

const store = freshStore();
const BUILTIN = [song("s1", ["builtin one"]), song("s2", ["builtin two"])];

// each run of the console has an engine of its own
let sync: AccountSync | null = null;

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  freshStore();
  store.getState().loadSongsData(BUILTIN);
});

afterEach(() => {
  sync?.stop();
  sync = null;
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const tick = (ms = 0) => vi.advanceTimersByTimeAsync(ms);

function start(files: FakeFiles, cloud: FakeCloud | null = null) {
  sync = new AccountSync({ files: files.files, backend: cloud?.backend ?? null });
  sync.start();
}

const engine = () => sync!;

const custom = (id: string, extra: Partial<Song> = {}): Song => song(id, [`text ${id}`], { isCustom: true, ...extra });
const playlist = (id: string, extra: Partial<Playlist> = {}): Playlist => ({
  id,
  name: `list ${id}`,
  items: [],
  cloud: true,
  updatedAt: 0,
  ...extra,
});
const customIds = () =>
  store
    .getState()
    .songs.filter((s) => s.isCustom)
    .map((s) => `${s.id}:${s.cloud ? "account" : "device"}`);
const playlistIds = () => store.getState().playlists.map((p) => `${p.id}:${p.cloud ? "account" : "device"}`);
const ids = (list: { id: string }[] | undefined) => (list ?? []).map((x) => x.id);

function restart(files: FakeFiles, cloud: FakeCloud | null = null) {
  sync?.stop();
  freshStore();
  store.getState().loadSongsData(BUILTIN);
  start(files, cloud);
}

describe("device songs without an account", () => {
  it("a new song saved while signed out is in local_songs.json after 300 ms and back after a restart", async () => {
    const files = fakeFiles();
    start(files);
    await tick();
    store.getState().saveSong(custom("song-1", { title: "جديدة" }));
    await tick(299);
    expect(files.json("local_songs.json")?.songs ?? []).toEqual([]);
    await tick(1);
    expect(ids(files.json("local_songs.json").songs)).toEqual(["song-1"]);

    restart(files);
    await tick();
    expect(customIds()).toEqual(["song-1:device"]);
    expect(store.getState().songs.find((s) => s.id === "song-1")?.title).toBe("جديدة");
    expect(files.texts.has("account_songs.json")).toBe(false);
  });

  it.each([
    { ownerId: null, device: ["song-a", "song-b"], seeded: undefined },
    { ownerId: "user-a", device: [], seeded: { items: ["song-a", "song-b"], deletedIds: ["song-gone"] } },
  ])("takes over custom_songs.json once (owner $ownerId)", async ({ ownerId, device, seeded }) => {
    const files = fakeFiles({
      "custom_songs.json": { ownerId, songs: [custom("song-a"), custom("song-b")], deletedIds: ["song-gone"] },
    });
    start(files);
    await tick();
    expect(customIds()).toEqual(device.map((id) => `${id}:device`));
    // written at once, before any local-save wait
    expect(ids(files.json("local_songs.json").songs)).toEqual(device);
    const cache = files.json("account_songs.json");
    if (seeded) {
      expect(cache.ownerId).toBe(ownerId);
      expect(ids(cache.items)).toEqual(seeded.items);
      expect(cache.items.every((s: Song) => s.cloud === true && s.isCustom === true)).toBe(true);
      expect(cache.deletedIds).toEqual(seeded.deletedIds);
    } else {
      expect(cache).toBeUndefined();
    }
  });

  it("does not seed over an account cache that already exists", async () => {
    const existing = { ownerId: "user-a", items: [custom("song-x", { cloud: true })], deletedIds: [] };
    const files = fakeFiles({
      "custom_songs.json": { ownerId: "user-a", songs: [custom("song-a")], deletedIds: [] },
      "account_songs.json": existing,
    });
    start(files);
    await tick(1000);
    expect(files.json("account_songs.json")).toEqual(existing);
  });

  it("an unreadable local_songs.json shows the notice and is never written this run", async () => {
    const files = fakeFiles({ "local_songs.json": { version: 1, songs: [custom("song-a")] } });
    files.unreadable.add("local_songs.json");
    vi.mocked(showSnack).mockClear();
    vi.spyOn(console, "error").mockImplementation(() => {});
    start(files);
    await tick();
    store.getState().saveSong(custom("song-new"));
    await tick(2000);
    expect(vi.mocked(showSnack).mock.calls).toEqual([
      ["تعذّر قراءة الترانيم المحفوظة على هذا الجهاز — أعد فتح البرنامج", "error"],
    ]);
    expect(files.writes).not.toContain("local_songs.json");
  });
});

describe("merging the cloud, the cache and the store", () => {
  function signedIn(cache: { songs?: Song[]; playlists?: Playlist[]; deletedSongs?: string[] } = {}) {
    const files = fakeFiles({
      "account_songs.json": { ownerId: "u1", items: cache.songs ?? [], deletedIds: cache.deletedSongs ?? [] },
      "account_playlists.json": { ownerId: "u1", items: cache.playlists ?? [], deletedIds: [] },
    });
    const cloud = fakeCloud({ session: "u1", stored: "u1" });
    return { files, cloud };
  }

  it("an equal updatedAt shows the cloud copy and uploads nothing for it", async () => {
    const { files, cloud } = signedIn({ songs: [custom("song-1", { cloud: true, updatedAt: 50, title: "cache" })] });
    cloud.rows.songs.set("song-1", custom("song-1", { cloud: true, updatedAt: 50, title: "cloud" }));
    start(files, cloud);
    await tick(5000);
    expect(store.getState().songs[0].title).toBe("cloud");
    expect(engine().state.name).toBe("synced");
    expect(cloud.upserted("songs")).toEqual([]);
    expect(cloud.removed("songs")).toEqual([]);
  });

  it("a playlist edited offline stays as edited and is pushed 500 ms after the pass", async () => {
    const edited = playlist("pl-1", { name: "edited here", updatedAt: 200 });
    const { files, cloud } = signedIn({ playlists: [edited] });
    cloud.rows.playlists.set("pl-1", playlist("pl-1", { name: "cloud", updatedAt: 100 }));
    start(files, cloud);
    await tick(0);
    expect(store.getState().playlists.map((p) => p.name)).toEqual(["edited here"]);
    await tick(499);
    expect(cloud.upserted("playlists")).toEqual([]);
    await tick(1);
    expect(cloud.upserted("playlists")).toEqual([["pl-1"]]);
    expect(cloud.rows.playlists.get("pl-1")?.name).toBe("edited here");
  });

  it("an account song deleted offline stays a tombstone until the cloud delete succeeds", async () => {
    const { files, cloud } = signedIn({ songs: [custom("song-1", { cloud: true, updatedAt: 10 })] });
    cloud.rows.songs.set("song-1", custom("song-1", { cloud: true, updatedAt: 10 }));
    cloud.session = null; // cache mode: the session cannot be restored
    start(files, cloud);
    await tick();
    expect(engine().state).toEqual({ name: "cache-shown", owner: "u1" });
    store.getState().deleteSong("song-1");
    await tick(300);
    expect(files.json("account_songs.json")).toMatchObject({ items: [], deletedIds: ["song-1"] });

    // back online; the first delete fails
    cloud.session = "u1";
    cloud.fail["remove songs"] = () => new Error("server error");
    vi.spyOn(console, "warn").mockImplementation(() => {});
    cloud.emit("TOKEN_REFRESHED", "u1");
    await tick(0);
    expect(customIds()).toEqual([]); // the cloud copy is not shown again
    await tick(500 + 300);
    expect(cloud.removed("songs")).toEqual([["song-1"]]);
    expect(files.json("account_songs.json").deletedIds).toEqual(["song-1"]);
    delete cloud.fail["remove songs"];
    await tick(1500 + 300);
    expect(cloud.removed("songs")).toEqual([["song-1"], ["song-1"]]);
    expect(cloud.rows.songs.has("song-1")).toBe(false);
    expect(files.json("account_songs.json").deletedIds).toEqual([]);
  });

  it("an item another computer deleted in the cloud but cached here is uploaded again", async () => {
    const { files, cloud } = signedIn({ songs: [custom("song-1", { cloud: true, updatedAt: 10 })] });
    start(files, cloud);
    await tick(0);
    expect(customIds()).toEqual(["song-1:account"]);
    await tick(500);
    expect(cloud.upserted("songs")).toEqual([["song-1"]]);
  });

  it.each(["timer", "online"])(
    "a cloud pass that failed is tried again by the %s; once synced the timer only pushes",
    async (road) => {
      const { files, cloud } = signedIn({ songs: [custom("song-c", { cloud: true, updatedAt: 30 })] });
      cloud.rows.songs.set("song-x", custom("song-x", { cloud: true, updatedAt: 40, title: "from the cloud" }));
      cloud.fail["list songs"] = () => new Error("server error");
      vi.spyOn(console, "warn").mockImplementation(() => {});
      // the page's window, as far as the engine listens to it
      const page = new EventTarget();
      if (road === "online") vi.stubGlobal("window", page);
      start(files, cloud);
      await tick(5000);
      expect(engine().state).toEqual({ name: "cache-shown", owner: "u1" });
      expect(customIds()).toEqual(["song-c:account"]);
      expect(cloud.upserted("songs")).toEqual([]);

      delete cloud.fail["list songs"];
      const lists = () => cloud.calls.filter((c) => c === "list songs").length;
      const before = lists();
      if (road === "timer") {
        await tick(RESYNC_INTERVAL_MS - 5000 - 1);
        expect(lists()).toBe(before);
        await tick(1);
      } else {
        page.dispatchEvent(new Event("online"));
      }
      await tick(0);
      expect(lists()).toBe(before + 1);
      expect(engine().state.name).toBe("synced");
      expect(customIds()).toEqual(["song-x:account", "song-c:account"]);
      await tick(500);
      expect(cloud.upserted("songs")).toEqual([["song-c"]]);

      // synced: the lists are not read again, a later edit goes up on the next timer even if the
      // push after it failed
      cloud.fail["upsert songs"] = () => new Error("server error");
      store.getState().saveSong({ ...store.getState().songs.find((x) => x.id === "song-x")!, title: "edited" });
      await tick(500);
      delete cloud.fail["upsert songs"];
      const pushes = cloud.upserted("songs").length;
      await tick(RESYNC_INTERVAL_MS);
      expect(lists()).toBe(before + 1);
      expect(cloud.upserted("songs").length).toBeGreaterThan(pushes);
      expect(cloud.rows.songs.get("song-x")?.title).toBe("edited");
    },
  );

  // Another computer edited the item after this one cached it: at the next sign-in here the
  // account's row is shown and cached, and nothing goes up over it; an edit made here after the
  // row's is the one kept and sent.
  it.each([
    { kind: "songs", cloudAt: 300, cacheAt: 100, shown: "cloud", upload: false },
    { kind: "songs", cloudAt: 100, cacheAt: 300, shown: "cache", upload: true },
    { kind: "playlists", cloudAt: 300, cacheAt: 100, shown: "cloud", upload: false },
    { kind: "playlists", cloudAt: 100, cacheAt: 300, shown: "cache", upload: true },
  ] as const)(
    "at sign-in the newer of the account's $kind row ($cloudAt) and the cached copy ($cacheAt) wins",
    async ({ kind, cloudAt, cacheAt, shown, upload }) => {
      const song = (name: string, updatedAt: number) => custom("item-1", { cloud: true, updatedAt, title: name });
      const list = (name: string, updatedAt: number) => playlist("item-1", { name, updatedAt });
      const make = kind === "songs" ? song : list;
      const files = fakeFiles({
        [`account_${kind}.json`]: { ownerId: "u1", items: [make("cache", cacheAt)], deletedIds: [] },
      });
      const cloud = fakeCloud();
      if (kind === "songs") cloud.rows.songs.set("item-1", song("cloud", cloudAt));
      else cloud.rows.playlists.set("item-1", list("cloud", cloudAt));
      const names = () =>
        kind === "songs"
          ? store
              .getState()
              .songs.filter((x) => x.id === "item-1")
              .map((x) => x.title)
          : store
              .getState()
              .playlists.filter((x) => x.id === "item-1")
              .map((x) => x.name);
      const cachedName = () => {
        const item = files.json(`account_${kind}.json`).items[0];
        return kind === "songs" ? item.title : item.name;
      };
      start(files, cloud);
      await tick(1000);
      // signed out: nothing of the account is shown
      expect(names()).toEqual([]);

      cloud.session = "u1";
      cloud.stored = "u1";
      cloud.emit("SIGNED_IN", "u1");
      await tick(0);
      expect(engine().state).toEqual({ name: "synced", owner: "u1" });
      expect(names()).toEqual([shown]);
      await tick(FIRST_PUSH_DELAY_MS + PUSH_DELAY_MS);
      expect(cachedName()).toBe(shown);
      expect(cloud.upserted(kind)).toEqual(upload ? [["item-1"]] : []);
      const row = kind === "songs" ? cloud.rows.songs.get("item-1")?.title : cloud.rows.playlists.get("item-1")?.name;
      expect(row).toBe(shown);
    },
  );

  it("orders the merged list newest first, the cloud's order breaking ties", async () => {
    const { files, cloud } = signedIn({ songs: [custom("song-c", { cloud: true, updatedAt: 30 })] });
    cloud.rows.songs.set("song-b", custom("song-b", { cloud: true, updatedAt: 20 }));
    cloud.rows.songs.set("song-a", custom("song-a", { cloud: true, updatedAt: 20 }));
    cloud.rows.songs.set("song-d", custom("song-d", { cloud: true, updatedAt: 40 }));
    start(files, cloud);
    await tick(0);
    expect(customIds()).toEqual(["song-d:account", "song-c:account", "song-b:account", "song-a:account"]);
  });
});

describe("owner changes", () => {
  it.each([
    ["the backend ends the session (a refused refresh)", true, false, true],
    ["the operator signs out", true, true, false],
    ["nobody was signed in", false, false, false],
  ])("a sign-out event when %s: the unsent song stays in the cache; told: %s", async (_, signedIn, asked, told) => {
    const files = fakeFiles();
    const cloud = fakeCloud({ session: "u1" });
    start(files, cloud);
    await tick(1000);
    store.getState().setAuth(signedIn, signedIn ? "مينا" : "");
    cloud.fail["upsert songs"] = () => new Error("offline");
    store.getState().saveSong(custom("song-new", { cloud: true, updatedAt: 2_000_000 }));
    await tick(400);
    vi.mocked(showSnack).mockClear();
    cloud.session = null;
    cloud.asked = asked;
    cloud.emit("SIGNED_OUT", null);
    await tick(2000);
    expect(store.getState().isSignedIn).toBe(false);
    expect(ids(files.json("account_songs.json")?.items)).toContain("song-new");
    expect(vi.mocked(showSnack).mock.calls).toEqual(told ? [["انتهت الجلسة — سجّل الدخول مرة أخرى", "error"]] : []);
  });

  it("a cloud list that answers after the sign-out leaves nothing in the store or the caches", async () => {
    const files = fakeFiles();
    const cloud = fakeCloud({ session: "u1" });
    cloud.rows.songs.set("song-late", custom("song-late", { cloud: true, updatedAt: 5 }));
    let release!: () => void;
    cloud.hold["list songs"] = new Promise<void>((r) => (release = r));
    start(files, cloud);
    await tick(0);
    expect(engine().state.name).toBe("cache-shown");
    cloud.session = null;
    cloud.emit("SIGNED_OUT", null);
    await tick(0);
    release();
    await tick(2000);
    expect(customIds()).toEqual([]);
    expect(store.getState().accountActive).toBe(false);
    // the late list never reached the store; the songs cache still holds only what the cache pass had
    expect(files.json("account_songs.json")).toEqual({ ownerId: "u1", items: [], deletedIds: [] });
  });

  it("stopped while the account's list is on its way, it sets no timer and pushes nothing when the list comes", async () => {
    const files = fakeFiles();
    const cloud = fakeCloud({ session: "u1" });
    cloud.rows.songs.set("song-late", custom("song-late", { cloud: true, updatedAt: 5 }));
    let release!: () => void;
    cloud.hold["list songs"] = new Promise<void>((r) => (release = r));
    start(files, cloud);
    await tick(0);
    expect(engine().state.name).toBe("cache-shown");
    await tick(1000);
    engine().stop();
    const calls = cloud.calls.length;
    release();
    await tick(0);
    expect(vi.getTimerCount()).toBe(0);
    await tick(RESYNC_INTERVAL_MS);
    expect(cloud.calls.slice(calls).filter((c) => !c.startsWith("list "))).toEqual([]);
  });

  it("signing in as B while A's items are held writes A's caches and removes them, pushing nothing", async () => {
    const files = fakeFiles();
    const cloud = fakeCloud({ session: "a" });
    cloud.rows.songs.set("song-a", custom("song-a", { cloud: true, updatedAt: 5 }));
    start(files, cloud);
    await tick(1000);
    expect(customIds()).toEqual(["song-a:account"]);
    // an edit of A's song that is not pushed yet
    store.getState().saveSong({ ...store.getState().songs[0], title: "A edited" });
    const before = cloud.calls.length;
    cloud.rows.songs.clear();
    cloud.rows.songs.set("song-b", custom("song-b", { cloud: true, updatedAt: 6 }));
    cloud.session = "b";
    cloud.emit("SIGNED_IN", "b");
    await tick(0);
    expect(customIds()).toEqual(["song-b:account"]);
    expect(cloud.calls.slice(before).filter((c) => c.startsWith("upsert") || c.startsWith("remove"))).toEqual([]);
    await tick(300);
    // B's cache now; A's edit reached A's cache before B replaced it
    expect(files.json("account_songs.json").ownerId).toBe("b");
    expect(files.writes.filter((w) => w === "account_songs.json").length).toBeGreaterThan(0);
  });

  it("A's cache keeps A's unpushed edit when B signs in", async () => {
    const files = fakeFiles();
    const cloud = fakeCloud({ session: "a" });
    start(files, cloud);
    await tick(1000);
    store.getState().saveSong(custom("song-new"));
    const snapshots: string[] = [];
    const save = files.files.saveAccountCache;
    files.files.saveAccountCache = async (kind, data) => {
      snapshots.push(JSON.stringify(data));
      return save(kind, data);
    };
    cloud.session = "b";
    cloud.emit("SIGNED_IN", "b");
    await tick(0);
    expect(snapshots.some((t) => t.includes('"ownerId":"a"') && t.includes("song-new"))).toBe(true);
    expect(customIds()).toEqual([]);
  });

  it("sign-out takes the account's items out; device songs stay and the same account sees its cache again", async () => {
    const files = fakeFiles({ "local_songs.json": { version: 1, songs: [custom("song-dev")] } });
    const cloud = fakeCloud({ session: "u1", stored: "u1" });
    cloud.rows.songs.set("song-acc", custom("song-acc", { cloud: true, updatedAt: 9 }));
    cloud.rows.playlists.set("pl-acc", playlist("pl-acc", { updatedAt: 9 }));
    store.setState({ playlists: [playlist("pl-dev", { cloud: false })] });
    start(files, cloud);
    await tick(1000);
    expect(customIds()).toEqual(["song-acc:account", "song-dev:device"]);
    cloud.session = null;
    cloud.stored = null;
    cloud.emit("SIGNED_OUT", null);
    await tick(0);
    expect(customIds()).toEqual(["song-dev:device"]);
    expect(playlistIds()).toEqual(["pl-dev:device"]);
    await tick(300);
    expect(ids(files.json("local_songs.json").songs)).toEqual(["song-dev"]);

    // signing in again: the cache shows before the cloud answers
    let release!: () => void;
    cloud.hold["list songs"] = new Promise<void>((r) => (release = r));
    cloud.session = "u1";
    cloud.emit("SIGNED_IN", "u1");
    await tick(0);
    expect(customIds()).toEqual(["song-acc:account", "song-dev:device"]);
    release();
    await tick(0);
    expect(cloud.calls).toContain("note platform");
  });
});

describe("faults of the engine", () => {
  it("a built-in song edited both here and in the account keeps both copies in their file and row", async () => {
    const device = { ...BUILTIN[0], isCustom: true, editedBuiltin: true, cloud: false, title: "device", updatedAt: 10 };
    const account = {
      ...BUILTIN[0],
      isCustom: true,
      editedBuiltin: true,
      cloud: true,
      title: "account",
      updatedAt: 20,
    };
    const files = fakeFiles({ "local_songs.json": { version: 1, songs: [device] } });
    const cloud = fakeCloud({ session: "u1" });
    cloud.rows.songs.set("s1", account);
    start(files, cloud);
    await tick(5000);
    // one copy is shown, the newer one
    expect(
      store
        .getState()
        .songs.filter((s) => s.id === "s1")
        .map((s) => s.title),
    ).toEqual(["account"]);
    // the device copy stays in the device file, the account row stays
    expect(files.json("local_songs.json").songs.map((s: Song) => s.title)).toEqual(["device"]);
    expect(cloud.removed("songs")).toEqual([]);
    expect(cloud.rows.songs.get("s1")?.title).toBe("account");
    // a sign-out shows the device copy again
    cloud.emit("SIGNED_OUT", null);
    await tick(0);
    expect(store.getState().songs.find((s) => s.id === "s1")?.title).toBe("device");
  });

  it("the hidden account copy is not deleted when the device copy is the newer one", async () => {
    const device = { ...BUILTIN[0], isCustom: true, editedBuiltin: true, cloud: false, title: "device", updatedAt: 30 };
    const account = {
      ...BUILTIN[0],
      isCustom: true,
      editedBuiltin: true,
      cloud: true,
      title: "account",
      updatedAt: 20,
    };
    const files = fakeFiles({ "local_songs.json": { version: 1, songs: [device] } });
    const cloud = fakeCloud({ session: "u1" });
    cloud.rows.songs.set("s1", account);
    start(files, cloud);
    await tick(5000);
    expect(store.getState().songs.find((s) => s.id === "s1")?.title).toBe("device");
    expect(cloud.removed("songs")).toEqual([]);
    expect(ids(files.json("account_songs.json").items)).toEqual(["s1"]);
    // the user's delete of the song is what removes a copy
    store.getState().deleteSong("s1");
    await tick(2000);
    expect(files.json("local_songs.json").songs).toEqual([]);
    expect(cloud.removed("songs")).toEqual([["s1"]]);
  });

  it("a failing push backs off from 1.5 s doubling to 5 minutes; a change starts again at 1.5 s", async () => {
    const files = fakeFiles();
    const cloud = fakeCloud({ session: "u1" });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    start(files, cloud);
    await tick(1000);
    cloud.fail["upsert songs"] = () => new Error("Failed to fetch");
    store.getState().saveSong(custom("song-1"));
    const attempts = () => cloud.upserted("songs").length;
    const at: number[] = [];
    const t0 = Date.now();
    for (let t = 0; t < 1_200_000; t += 100) {
      const n = attempts();
      await tick(100);
      if (attempts() > n) at.push(Date.now() - t0);
    }
    const gaps = at.slice(1).map((x, i) => Math.round((x - at[i]) / 100) * 100);
    expect(at[0]).toBe(1500);
    expect(gaps.slice(0, 6)).toEqual([1500, 3000, 6000, 12000, 24000, 48000]);
    expect(Math.max(...gaps)).toBe(PUSH_BACKOFF_MAX_MS);
    // a change resets the wait
    const n = attempts();
    store.getState().saveSong(custom("song-2"));
    await tick(1500);
    expect(attempts()).toBe(n + 1);
  });

  it("after a quota refusal the push waits for the next change", async () => {
    const files = fakeFiles();
    const cloud = fakeCloud({ session: "u1" });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    start(files, cloud);
    await tick(1000);
    cloud.fail["upsert playlists"] = () => new Error("playlists quota exceeded (20 max)");
    store.getState().createPlaylist("over");
    await tick(600_000);
    expect(cloud.upserted("playlists").length).toBe(1);
    store.getState().renamePlaylist(store.getState().playlists[0].id, "again");
    await tick(1500);
    expect(cloud.upserted("playlists").length).toBe(2);
  });

  it("an account cache that exists but cannot be read is never overwritten this run", async () => {
    const kept = { ownerId: "u1", items: [custom("song-off", { cloud: true })], deletedIds: [] };
    const files = fakeFiles({ "account_songs.json": kept });
    files.unreadable.add("account_songs.json");
    const cloud = fakeCloud({ session: "u1" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    start(files, cloud);
    await tick(1000);
    store.getState().saveSong(custom("song-1"));
    await tick(5000);
    cloud.emit("SIGNED_OUT", null);
    await tick(1000);
    expect(files.json("account_songs.json")).toEqual(kept);
    expect(files.writes).toContain("account_playlists.json");
    expect(warn.mock.calls.some((c) => String(c[0]).includes("account_songs.json"))).toBe(true);
  });
});

describe("writing the caches", () => {
  it("a kind whose list throws keeps none of the others from their cache", async () => {
    const files = fakeFiles();
    const cloud = fakeCloud({ session: "u1" });
    cloud.rows.playlists.set("pl-1", playlist("pl-1", { updatedAt: 3 }));
    start(files, cloud);
    await tick(1000);
    const kinds = engine() as unknown as { songsKind: { mine: () => Song[] } };
    kinds.songsKind.mine = () => {
      throw new Error("songs cannot be listed");
    };
    files.writes.length = 0;
    // the push of the songs fails as well; the caches were written before it
    await engine()
      .flush()
      .catch(() => undefined);
    expect(files.writes).toContain("account_playlists.json");
    expect(ids(files.json("account_playlists.json").items)).toEqual(["pl-1"]);
  });
});

describe("start and stop", () => {
  it("a stop writes the local save still owed, as the store stood at the stop, and settles once it is written", async () => {
    const files = fakeFiles();
    start(files);
    await tick();
    store.getState().saveSong(custom("song-1", { title: "جديدة" }));
    const stopping = engine().stop();
    // the next page's store: nothing of it goes to this run's file
    freshStore();
    await stopping;
    expect(ids(files.json("local_songs.json")?.songs)).toEqual(["song-1"]);
    const writes = files.writes.length;
    await tick(LOCAL_SAVE_DELAY_MS * 10);
    expect(files.writes.length).toBe(writes);
  });

  it("a second start does nothing, nor does a start after the stop", async () => {
    const files = fakeFiles({ "local_songs.json": { version: 1, songs: [custom("song-1")] } });
    const read = files.files.loadLocalSongs;
    let reads = 0;
    files.files.loadLocalSongs = () => (reads++, read());
    start(files);
    engine().start();
    await tick();
    expect(reads).toBe(1);
    store.getState().saveSong(custom("song-2"));
    await tick(LOCAL_SAVE_DELAY_MS);
    // one follower of the store, one save
    expect(files.writes.filter((w) => w === "local_songs.json")).toHaveLength(1);
    await engine().stop();
    engine().start();
    store.getState().saveSong(custom("song-3"));
    await tick(RESYNC_INTERVAL_MS);
    expect([reads, files.writes.filter((w) => w === "local_songs.json").length]).toEqual([1, 1]);
  });
});

describe("flush on close", () => {
  it("a hung push ends the flush after 2 s; the caches were written first", async () => {
    const files = fakeFiles();
    const cloud = fakeCloud({ session: "u1" });
    start(files, cloud);
    await tick(1000);
    cloud.hold["upsert songs"] = new Promise<void>(() => {});
    store.getState().saveSong(custom("song-1"));
    let done = false;
    void engine()
      .flush()
      .then(() => (done = true));
    await tick(0);
    expect(ids(files.json("account_songs.json").items)).toEqual(["song-1"]);
    await tick(FLUSH_PUSH_LIMIT_MS - 1);
    expect(done).toBe(false);
    expect(cloud.upserted("songs")).toEqual([["song-1"]]);
    await tick(1);
    expect(done).toBe(true);
  });
});
