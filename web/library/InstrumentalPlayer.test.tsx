// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const io = vi.hoisted(() => ({
  cached: new Map<string, string>(),
  download: vi.fn(async () => false),
  address: vi.fn(
    async () => ({ error: "unavailable" }) as { url: string; headers: Record<string, string> } | { error: string },
  ),
  stream: vi.fn(async (_audio: { url: string; headers: Record<string, string> }) => null as string | null),
}));
vi.mock("../media/instrumentals", async (orig) => {
  const real = await orig<typeof import("../media/instrumentals")>();
  // the page's offline tracks, answering from the test's cache and download
  const offlineTracks = new real.OfflineTracks();
  offlineTracks.loadCachedInstrumental = async (id: string) => io.cached.get(id) ?? null;
  offlineTracks.downloadInstrumental = io.download;
  return { ...real, offlineTracks, streamInstrumental: io.stream };
});
vi.mock("../services/cloud/dataServer", () => ({ getInstrumentalAudioUrl: io.address }));

import { freshStore, song } from "../content/store/store.fixture";
import { SNACK_EVENT } from "../notice/snack";
import { OWN_SOURCE_TRIES, PLAYER_TEXTS } from "../media/useTrackPlayer";
import { InstrumentalPlayer } from "./InstrumentalPlayer";

let store: ReturnType<typeof freshStore>;
const snacks: string[] = [];
const onSnack = (e: Event) => snacks.push((e as CustomEvent).detail.text);
let played: string[] = [];
const revoked: string[] = [];

beforeEach(() => {
  store = freshStore();
  io.cached.clear();
  io.download.mockReset().mockResolvedValue(false);
  io.address.mockReset().mockResolvedValue({ error: "unavailable" });
  io.stream.mockReset().mockImplementation(async ({ url }) => `blob:stream-of-${url}`);
  snacks.length = 0;
  played = [];
  revoked.length = 0;
  window.addEventListener(SNACK_EVENT, onSnack);
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
    played.push(this.getAttribute("src") ?? "");
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  URL.revokeObjectURL = (u: string) => void revoked.push(u);
});
afterEach(() => {
  cleanup();
  window.removeEventListener(SNACK_EVENT, onSnack);
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const select = (id: string, instrumental: object) => {
  act(() => {
    store.setState({ songs: [song(id, ["x"], { instrumental: instrumental as never }), song("plain", ["y"])] });
    store.getState().selectSong(id);
  });
};
const play = async () => {
  await act(async () => {
    fireEvent.click(screen.getByTestId("instrumental-play"));
  });
};

describe("InstrumentalPlayer", () => {
  it("a downloaded track plays from the cache without asking the network", async () => {
    io.cached.set("s1", "blob:cached-s1");
    select("s1", { storagePath: "s1.mp3", downloadable: true, durationSec: 75 });
    render(<InstrumentalPlayer />);
    await act(async () => {});
    await play();
    expect(played).toEqual(["blob:cached-s1"]);
    expect(io.address).not.toHaveBeenCalled();
    expect(screen.getByTestId("instrumental-player").textContent).toContain("1:15");
  });

  // The platform's media source fails a fresh object address now and then and loads it on the
  // next try; an address on the network is not tried again.
  it.each([
    {
      name: "a cached track refused twice starts on the third try",
      cached: true,
      refusals: 2,
      plays: 3,
      state: "playing",
    },
    {
      name: "a cached track refused every time stops after its tries",
      cached: true,
      refusals: OWN_SOURCE_TRIES,
      plays: OWN_SOURCE_TRIES,
      state: "stopped",
    },
    {
      name: "a network address refused once is not tried again",
      cached: false,
      refusals: 1,
      plays: 1,
      state: "stopped",
    },
  ])("$name", async ({ cached, refusals, plays, state }) => {
    if (cached) io.cached.set("s1", "blob:cached-s1");
    select("s1", cached ? { storagePath: "s1.mp3", downloadable: true } : { remoteUrl: "https://x/a.mp3" });
    let refused = 0;
    vi.mocked(HTMLMediaElement.prototype.play).mockImplementation(function (this: HTMLMediaElement) {
      played.push(this.getAttribute("src") ?? "");
      if (refused++ < refusals)
        return Promise.reject(new DOMException("The operation is not supported.", "NotSupportedError"));
      return Promise.resolve();
    });
    render(<InstrumentalPlayer />);
    await act(async () => {});
    vi.mocked(HTMLMediaElement.prototype.load).mockClear();
    await play();
    expect(played).toEqual(Array(plays).fill(cached ? "blob:cached-s1" : "https://x/a.mp3"));
    expect(HTMLMediaElement.prototype.load).toHaveBeenCalledTimes(plays - 1);
    expect(screen.getByTestId("instrumental-play").dataset.state).toBe(state);
  });

  it("offline, a server track that was never downloaded says so and does not start", async () => {
    vi.stubGlobal("navigator", { ...navigator, onLine: false });
    select("s1", { storagePath: "s1.mp3", downloadable: true });
    render(<InstrumentalPlayer />);
    await act(async () => {});
    await play();
    expect(played).toEqual([]);
    expect(snacks).toEqual([`${PLAYER_TEXTS.firstPlay} يحتاج اتصالاً بالإنترنت`]);
    expect(screen.getByTestId("instrumental-play").dataset.state).toBe("stopped");
  });

  it("a failed download streams for a signed-in user and asks a signed-out one to sign in", async () => {
    select("s1", { storagePath: "s1.mp3", downloadable: true });
    render(<InstrumentalPlayer />);
    await act(async () => {});
    io.address.mockResolvedValue({ error: "auth-required" });
    await play();
    expect(io.download).toHaveBeenCalledWith("s1", true);
    expect(played).toEqual([]);
    act(() => store.setState({ isSignedIn: true }));
    const audio = { url: "https://data.example/audio.php?f=s1.mp3", headers: { Authorization: "Bearer t" } };
    io.address.mockResolvedValue(audio);
    await play();
    expect(snacks).toContain(PLAYER_TEXTS.streamInstead);
    // an audio element sends no header: the track is fetched with it and played from memory
    expect(io.stream).toHaveBeenCalledWith(audio);
    expect(played).toEqual([`blob:stream-of-${audio.url}`]);
  });

  it("keeps the previous track for a song without one, and gives back the cached address it drops", async () => {
    io.cached.set("s1", "blob:cached-s1");
    io.cached.set("s2", "blob:cached-s2");
    select("s1", { remoteUrl: "https://x/a.mp3", downloadable: true });
    render(<InstrumentalPlayer />);
    await act(async () => {});
    act(() => store.getState().selectSong("plain"));
    expect(screen.getByTestId("instrumental-player").textContent).toContain(store.getState().songs[0].title);
    act(() => {
      store.setState({
        songs: [...store.getState().songs, song("s2", ["z"], { instrumental: { remoteUrl: "https://x/b.mp3" } })],
      });
      store.getState().selectSong("s2");
    });
    await act(async () => {});
    expect(revoked).toContain("blob:cached-s1");
    fireEvent.click(screen.getByTitle("إغلاق"));
    expect(screen.queryByTestId("instrumental-player")).toBeNull();
    expect(revoked).toContain("blob:cached-s2");
  });
});
