import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Song } from "../../content/model";
import { freshStore, song } from "../../content/store/store.fixture";
import { AccountSync } from "./engine";
import { classifySaveError, saveToAccount, SAVE_ERROR_MESSAGES } from "./saveToAccount";
import { fakeCloud, fakeFiles } from "./sync.fixture";

const store = freshStore();
let sync: AccountSync | null = null;

beforeEach(() => {
  vi.useFakeTimers({ now: 5_000_000 });
  sync = null;
  freshStore();
  store.getState().loadSongsData([song("s1", ["one"])]);
});

afterEach(() => {
  sync?.stop();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const device = (id: string): Song => song(id, [`text ${id}`], { isCustom: true, cloud: false, updatedAt: 1 });
const kinds = () =>
  Object.fromEntries(
    store
      .getState()
      .songs.filter((s) => s.isCustom)
      .map((s) => [s.id, s.cloud ? "account" : "device"]),
  );

async function signedIn() {
  const files = fakeFiles({ "local_songs.json": { version: 1, songs: [device("song-a"), device("song-b")] } });
  const cloud = fakeCloud({ session: "u1" });
  sync = new AccountSync({ files: files.files, backend: cloud.backend });
  sync.start();
  await vi.advanceTimersByTimeAsync(1000);
  store.getState().setAuth(true, "مستخدم");
  store.setState({
    playlists: [
      {
        id: "pl-1",
        name: "القداس",
        cloud: false,
        updatedAt: 1,
        items: [
          { id: "pi-1", songId: "song-a", title: "a" },
          { id: "pi-2", songId: "s1", title: "built-in" },
          { id: "pi-3", songId: "song-b", title: "b" },
        ],
      },
    ],
  });
  return { files, cloud };
}

describe("saveToAccount", () => {
  it("signed out: asks for sign-in to create and answers nothing to show", async () => {
    expect(await saveToAccount(sync, "song", "song-a")).toBeNull();
    expect(store.getState().signInRequest).toBe("create");
  });

  it("a playlist uploads its device songs first; a quota refusal on the second keeps the playlist on the device", async () => {
    const { cloud, files } = await signedIn();
    let n = 0;
    cloud.fail["upsert songs"] = () => (++n === 2 ? new Error('quota "songs" exceeded (50 max)') : null);
    const message = await saveToAccount(sync, "playlist", "pl-1");
    expect(message).toBe("وصلت للحد الأقصى في حسابك — احذف بعض العناصر أولاً");
    expect(cloud.upserted("songs")).toEqual([["song-a"], ["song-b"]]);
    expect(cloud.upserted("playlists")).toEqual([]);
    expect(kinds()).toEqual({ "song-a": "account", "song-b": "device" });
    expect(store.getState().playlists[0].cloud).toBe(false);
    await vi.advanceTimersByTimeAsync(2000);
    // nothing is uploaded again behind the user's back: song-a is known to be in the cloud
    expect(cloud.upserted("songs")).toEqual([["song-a"], ["song-b"]]);
    expect(files.json("local_songs.json").songs.map((s: Song) => s.id)).toEqual(["song-b"]);
  });

  it("a playlist whose songs all upload becomes an account playlist", async () => {
    const { cloud } = await signedIn();
    expect(await saveToAccount(sync, "playlist", "pl-1")).toBeNull();
    expect(cloud.upserted("playlists")).toEqual([["pl-1"]]);
    expect(store.getState().playlists[0]).toMatchObject({ cloud: true, updatedAt: Date.now() });
    expect(kinds()).toEqual({ "song-a": "account", "song-b": "account" });
    await vi.advanceTimersByTimeAsync(5000);
    expect(cloud.upserted("playlists")).toEqual([["pl-1"]]);
  });

  it("an expired session asks for sign-in again", async () => {
    const { cloud } = await signedIn();
    store.getState().requestSignIn(null);
    cloud.fail["upsert songs"] = () => ({ message: "JWT expired", status: 401 });
    expect(await saveToAccount(sync, "song", "song-a")).toBe(SAVE_ERROR_MESSAGES.session);
    expect(store.getState().signInRequest).toBe("create");
  });
});

describe("classifySaveError", () => {
  it.each([
    [new TypeError("Failed to fetch"), "offline"],
    [{ message: "NetworkError when attempting to fetch resource." }, "offline"],
    [{ message: "playlists quota exceeded (20 max)" }, "quota"],
    [{ message: "x", status: 401 }, "session"],
    [{ message: "invalid JWT" }, "session"],
    [{ message: "", code: "PGRST301" }, "session"],
    [{ message: "duplicate key" }, "server"],
    [null, "server"],
  ])("%o → %s", (error, kind) => {
    expect(classifySaveError(error)).toBe(kind);
  });

  it("the browser reporting itself offline wins", () => {
    vi.stubGlobal("navigator", { onLine: false });
    expect(classifySaveError({ message: "quota" })).toBe("offline");
  });
});
