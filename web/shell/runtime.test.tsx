// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SupabaseClient } from "@supabase/supabase-js";
import type { OutputPreset } from "../content/model";
import { DEFAULT_PRESET } from "../content/store";
import { freshStore, song } from "../content/store/store.fixture";
import { useAppUpdates } from "../account/updates/context";
import { useSystemFonts } from "../editor/systemFonts";
import { RemoteScreenChannel, useRemoteScreenChannel } from "../output/remoteScreen/channel";
import { useSongsDb } from "../services/songsDbContext";
import { useAccountSync } from "../services/sync/context";
import { AccountSync } from "../services/sync/engine";
import { fakeCloud, fakeFiles } from "../services/sync/sync.fixture";

// The host's listeners are kept, so a test can tell that every one was let go.
const host = vi.hoisted(() => ({ present: false, listening: new Set<{ event: string }>() }));
vi.mock("../host/bridge", async (orig) => ({
  ...(await orig<typeof import("../host/bridge")>()),
  hostPresent: () => host.present,
  invoke: async () => null,
  listen: async (event: string) => {
    const entry = { event };
    host.listening.add(entry);
    return () => void host.listening.delete(entry);
  },
}));
vi.mock("../render/videoStill", () => ({ captureVideoStill: async () => null }));

const { ConsoleRuntime, ConsoleServices } = await import("./runtime");
const { storeSubscriberCount } = await import("../content/store");

/** The page's own event listeners (window and document) added and not yet removed. */
function followPageListeners() {
  const live: [EventTarget, string, unknown][] = [];
  for (const target of [window, document] as EventTarget[]) {
    const add = target.addEventListener.bind(target);
    const remove = target.removeEventListener.bind(target);
    vi.spyOn(target, "addEventListener").mockImplementation((type, fn, options) => {
      live.push([target, type, fn]);
      add(type, fn, options);
    });
    vi.spyOn(target, "removeEventListener").mockImplementation((type, fn, options) => {
      const at = live.findIndex(([t, ty, f]) => t === target && ty === type && f === fn);
      if (at >= 0) live.splice(at, 1);
      remove(type, fn, options);
    });
  }
  return live;
}

/** A realtime client whose channels join at once and keep what they were sent. */
function fakeRealtime() {
  const joined: { sent: string[] }[] = [];
  const removed: unknown[] = [];
  const client = {
    channel: () => {
      const ch = {
        sent: [] as string[],
        on: () => ch,
        subscribe: (cb: (s: string) => void) => {
          queueMicrotask(() => cb("SUBSCRIBED"));
          return ch;
        },
        track: async () => "ok",
        send: async (m: { event: string }) => {
          ch.sent.push(m.event);
          return "ok";
        },
        presenceState: () => ({}),
      };
      joined.push(ch);
      return ch;
    },
    removeChannel: async (ch: unknown) => {
      removed.push(ch);
      return "ok";
    },
  } as unknown as SupabaseClient;
  return { client, joined, removed, frames: () => joined.flatMap((c) => c.sent.filter((e) => e === "slide")) };
}

const remotePreset = (isLive: boolean): OutputPreset => ({
  ...DEFAULT_PRESET,
  id: "pr-web",
  screenTarget: "remote-screen",
  isLive,
});

/** A runtime of fakes: a boot that only records, a sync over files in memory, a fake realtime. */
function fakeRuntime() {
  const booted: string[] = [];
  const files = fakeFiles({ "local_songs.json": { version: 1, songs: [song("mine", ["سطر"], { isCustom: true })] } });
  const realtime = fakeRealtime();
  const runtime = new ConsoleRuntime({
    boot: {
      startSongsLoad: async () => void booted.push("songs"),
      start: () => void booted.push("start"),
      stop: () => void booted.push("stop"),
    },
    sync: new AccountSync({ files: files.files, backend: fakeCloud().backend }),
    remoteScreen: new RemoteScreenChannel(async () => realtime.client),
  });
  return { runtime, booted, files, realtime };
}

const settle = async () => {
  for (let i = 0; i < 3; i++) await vi.advanceTimersByTimeAsync(0);
};

let made: { dispose(): void }[] = [];
beforeEach(() => {
  host.present = false;
  host.listening.clear();
  vi.useFakeTimers();
  localStorage.clear();
  freshStore();
});
afterEach(() => {
  for (const runtime of made.splice(0)) void runtime.dispose();
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the console runtime", () => {
  it("starts each service once however often it is asked, and disposes of them as one", async () => {
    const { runtime, booted, files, realtime } = fakeRuntime();
    made.push(runtime);
    const store = freshStore();
    runtime.start();
    runtime.start();
    await settle();
    expect(booted).toEqual(["start"]);
    // the sync has read this device's songs into the store
    expect(
      store
        .getState()
        .songs.filter((s) => s.isCustom)
        .map((s) => s.id),
    ).toEqual(["mine"]);
    // the ticker ticks while the timer runs
    store.getState().startTimer();
    await vi.advanceTimersByTimeAsync(3000);
    expect(store.getState().timerSeconds).toBe(3);
    // the feed sends the remote preset's frames on the runtime's channel
    store.setState({ outputPresets: [remotePreset(true)], liveSlide: { id: "a", content: "السلام لكم" } });
    await settle();
    await runtime.remoteScreen.idle();
    expect(realtime.frames()).toHaveLength(1);

    runtime.dispose();
    expect(booted).toEqual(["start", "stop"]);
    expect(realtime.removed).toEqual([realtime.joined[0]]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(store.getState().timerSeconds).toBe(3);
    const writes = files.writes.length;
    store.setState({ liveSlide: { id: "b", content: "نعمة ربنا" } });
    store.getState().saveSong(song("new", ["سطر"], { isCustom: true }));
    await vi.advanceTimersByTimeAsync(5000);
    await runtime.remoteScreen.idle();
    expect([realtime.joined.length, realtime.frames().length, files.writes.length]).toEqual([1, 1, writes]);
    // a disposed runtime does not start again
    runtime.start();
    expect(booted).toEqual(["start", "stop"]);
  });

  it("a disposed runtime leaves nothing of its services running: no follower of the store, no listener, no timer", async () => {
    // with a host, so the link interceptor and the close-request flush start too
    host.present = true;
    const page = followPageListeners();
    const { runtime, booted } = fakeRuntime();
    made.push(runtime);
    await settle();
    const footprint = () => ({
      store: storeSubscriberCount(),
      host: [...host.listening].map((l) => l.event).sort(),
      page: page.map(([t, type]) => `${t === window ? "window" : "document"} ${type}`).sort(),
      timers: vi.getTimerCount(),
    });
    const before = footprint();
    runtime.start();
    await settle();
    const running = footprint();
    // what the services follow while they run: each stop below must let its part go
    expect(running.store).toBeGreaterThan(before.store);
    expect(running.host).toEqual(
      expect.arrayContaining([
        "menu-cmd",
        "output-close-requested",
        "output-key",
        "remote-cmd",
        "remote-pin-guessing",
        "zlm://window-close-requested",
      ]),
    );
    expect(running.page).toEqual(expect.arrayContaining(["document click", "window online"]));
    expect(running.timers).toBeGreaterThan(before.timers);

    await runtime.dispose();
    await settle();
    expect(footprint()).toEqual(before);
    expect(booted).toEqual(["start", "stop"]);
  });

  it("lives new, running, disposed: disposing a new runtime, or twice, is harmless and it never starts after", async () => {
    const { runtime, booted } = fakeRuntime();
    made.push(runtime);
    expect(runtime.life).toBe("new");
    const first = runtime.dispose();
    expect([runtime.life, runtime.dispose()]).toEqual(["disposed", first]);
    await first;
    runtime.start();
    await settle();
    expect([runtime.life, booted]).toEqual(["disposed", []]);

    const other = fakeRuntime();
    made.push(other.runtime);
    other.runtime.start();
    expect(other.runtime.life).toBe("running");
    other.runtime.start();
    await other.runtime.dispose();
    await other.runtime.dispose();
    expect([other.runtime.life, other.booted]).toEqual(["disposed", ["start", "stop"]]);
  });

  it("its dispose settles once the device song owed to the file is written", async () => {
    const { runtime, files } = fakeRuntime();
    made.push(runtime);
    const store = freshStore();
    runtime.start();
    await settle();
    // the host takes its time with the write
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const write = files.files.saveLocalSongs;
    files.files.saveLocalSongs = async (songs) => {
      await held;
      await write(songs);
    };
    store.getState().saveSong(song("new", ["سطر"], { isCustom: true }));
    let written: string[] | null = null;
    const disposed = runtime.dispose().then(() => {
      written = (files.json("local_songs.json")?.songs ?? []).map((s: { id: string }) => s.id);
    });
    await settle();
    expect(written).toBeNull();
    release();
    await disposed;
    expect(written).toEqual(["new", "mine"]);
  });

  it("two runtimes share nothing: each has its own sync, channel and room's screens", async () => {
    const a = fakeRuntime();
    const b = fakeRuntime();
    made.push(a.runtime, b.runtime);
    expect(a.runtime.sync).not.toBe(b.runtime.sync);
    expect(a.runtime.remoteScreen).not.toBe(b.runtime.remoteScreen);
    expect(a.runtime.outputs).not.toBe(b.runtime.outputs);
    await a.runtime.remoteScreen.connect();
    expect([a.runtime.remoteScreen.isConnected(), b.runtime.remoteScreen.isConnected()]).toEqual([true, false]);
  });

  it("hands its services down to the views", () => {
    const { runtime } = fakeRuntime();
    made.push(runtime);
    const seen: unknown[] = [];
    function Probe() {
      seen.push(useAccountSync(), useRemoteScreenChannel(), useSystemFonts(), useAppUpdates(), useSongsDb());
      return null;
    }
    render(
      <ConsoleServices runtime={runtime}>
        <Probe />
      </ConsoleServices>,
    );
    expect(seen).toEqual([runtime.sync, runtime.remoteScreen, runtime.systemFonts, runtime.updates, runtime.songsDb]);
  });
});
