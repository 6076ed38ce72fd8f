// @vitest-environment jsdom
// A view throws right after a setting changed and a device song was saved: the crash screen's
// restart finds both written by the host, and the next page reads them back.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../content/store";
import { freshStore, song } from "../content/store/store.fixture";
import { fakeFsState, readFixture, writeFixture } from "../content/persistence/hostFs.fixture";

vi.mock("../host/fs", async (orig) => ({
  ...(await orig<typeof import("../host/fs")>()),
  ...(await import("../content/persistence/hostFs.fixture")).fakeHostFs,
}));
vi.mock("../host/bridge", async (orig) => ({
  ...(await orig<typeof import("../host/bridge")>()),
  hostPresent: () => true,
  invoke: async () => null,
  listen: async () => () => {},
}));
vi.mock("../render/videoStill", () => ({ captureVideoStill: async () => null }));
// The console's views: one that fails once a light theme is set.
const view = vi.hoisted(() => ({ armed: false }));
vi.mock("./AppFrame", async () => {
  const { useAppStore } = await import("../content/store");
  return {
    AppFrame: () => {
      const theme = useAppStore((s) => s.theme);
      if (view.armed && theme === "light") throw new Error("a view failed");
      return <div data-testid="console" />;
    },
  };
});

const { AppErrorBoundary, CrashScreen, RESTART_WRITES_WAIT_MS } = await import("./CrashScreen");
const { ConsoleRoot } = await import("./roots");
const { ConsoleRuntime } = await import("./runtime");
const { AccountSync } = await import("../services/sync/engine");
const { RemoteScreenChannel } = await import("../output/remoteScreen/channel");
const { LocalFiles } = await import("../content/persistence/files");
const { LoadSettled, loadPersistedData } = await import("../content/persistence/load");

const st = () => useAppStore.getState();
const deviceSongIds = () =>
  st()
    .songs.filter((s) => s.isCustom && !s.cloud)
    .map((s) => s.id)
    .sort();

/** Waits for a condition on real timers; the test's own time limit is the ceiling. */
async function until(ok: () => boolean): Promise<void> {
  while (!ok()) await new Promise((resolve) => setTimeout(resolve, 10));
}

/** A console page over the files: a runtime of the real saver and sync, a boot that only loads. */
function consolePage(files: InstanceType<typeof LocalFiles>) {
  const runtime = new ConsoleRuntime({
    boot: {
      startSongsLoad: async () => {},
      start: () => void loadPersistedData(useAppStore, { files, settled: new LoadSettled() }),
      stop: () => {},
    },
    sync: new AccountSync(),
    remoteScreen: new RemoteScreenChannel(async () => {
      throw new Error("offline");
    }),
  });
  render(
    <AppErrorBoundary isOutputPage={false} beforeRestart={() => runtime.dispose()}>
      <ConsoleRoot runtime={runtime} />
    </AppErrorBoundary>,
  );
  return runtime;
}

const roots: string[] = [];
beforeEach(() => {
  fakeFsState.root = mkdtempSync(join(tmpdir(), "zlm-crash-"));
  roots.push(fakeFsState.root);
  fakeFsState.calls = [];
  fakeFsState.writeDelayMs = 0;
  view.armed = false;
  localStorage.clear();
  freshStore();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  for (const root of roots.splice(0)) rmSync(root, { recursive: true, force: true });
});

/** Runs `body` with the page's reload counted (and `onReload` run at it) instead of done. */
async function countingReloads(
  body: (reloads: () => number) => Promise<void>,
  onReload: () => void = () => {},
): Promise<void> {
  const location = window.location;
  let count = 0;
  const reload = () => {
    count++;
    onReload();
  };
  Object.defineProperty(window, "location", { configurable: true, value: { ...location, reload } });
  try {
    await body(() => count);
  } finally {
    Object.defineProperty(window, "location", { configurable: true, value: location });
  }
}

describe("the crash screen's restart", () => {
  it.each([
    ["settle", false],
    ["never settle", true],
  ])("reloads once the owed writes %s, bounded by its ceiling", async (_, hung) => {
    vi.useFakeTimers();
    try {
      await countingReloads(async (reloads) => {
        let settle!: () => void;
        const owed = new Promise<void>((resolve) => (settle = resolve));
        render(<CrashScreen error={new Error("x")} beforeRestart={() => owed} />);
        fireEvent.click(screen.getByText("إعادة التشغيل"));
        await vi.advanceTimersByTimeAsync(RESTART_WRITES_WAIT_MS - 1);
        expect(reloads()).toBe(0);
        if (!hung) {
          settle();
          await vi.advanceTimersByTimeAsync(0);
          // reloaded, and the ceiling's timer is not left behind
          expect([reloads(), vi.getTimerCount()]).toEqual([1, 0]);
        }
        await vi.advanceTimersByTimeAsync(1);
        expect(reloads()).toBe(1);
        // once only
        await vi.advanceTimersByTimeAsync(RESTART_WRITES_WAIT_MS);
        expect(reloads()).toBe(1);
      });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a view that throws", () => {
  it("loses neither the setting nor the device song changed just before: the restart finds both written", async () => {
    writeFixture("zelmora/local_songs.json", JSON.stringify({ version: 1, songs: [song("old", ["سطر"])] }));
    // the page's saver writes through its own files, as the console does
    const { localFiles } = await import("../content/persistence/files");
    const runtime = consolePage(localFiles);
    await until(() => st().persistedLoaded && deviceSongIds().includes("old"));
    expect(screen.getByTestId("console")).toBeTruthy();

    // the host takes its time with each write
    fakeFsState.writeDelayMs = 50;
    view.armed = true;
    // the page's report of the error React rethrows is not this test's output
    const quiet = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener("error", quiet);
    act(() => {
      st().saveSong(song("mine", ["كلمة"], { isCustom: true }));
      st().setTheme("light");
    });
    window.removeEventListener("error", quiet);
    expect(screen.getByTestId("crash-screen")).toBeTruthy();
    expect(runtime.life).toBe("disposed");

    // what the reload finds is what the host holds when it is asked for
    const next = mkdtempSync(join(tmpdir(), "zlm-crash-next-"));
    roots.push(next);
    await countingReloads(
      async (reloads) => {
        fireEvent.click(screen.getByText("إعادة التشغيل"));
        await until(() => reloads() > 0);
      },
      () => cpSync(fakeFsState.root, next, { recursive: true }),
    );
    cleanup();

    // the next page, over what was on disk at the reload
    fakeFsState.root = next;
    fakeFsState.writeDelayMs = 0;
    view.armed = false;
    freshStore();
    expect(JSON.parse(readFixture("zelmora/settings.json") ?? "null")?.theme).toBe("light");
    consolePage(new LocalFiles());
    await until(() => st().persistedLoaded && deviceSongIds().includes("old"));
    expect([st().theme, deviceSongIds()]).toEqual(["light", ["mine", "old"]]);
  }, 60_000);
});
