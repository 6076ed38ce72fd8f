// The boot wires the store's services itself and refuses to start with one missing.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

beforeEach(() => {
  vi.resetModules();
});
afterEach(() => {
  vi.doUnmock("../media/slideCache");
  vi.unstubAllGlobals();
});

// Each case imports the boot afresh, which takes a few seconds on a busy machine.
describe("console boot services", { timeout: 120_000 }, () => {
  it("registers every store service by itself, with no import side effect needed", async () => {
    const store = await import("../content/store");
    expect(() => store.checkStoreServices()).toThrow(/loadPersistedData/);
    const boot = await import("./boot");
    const { SongOpenCounter } = await import("../services/songOpens");
    expect(() => boot.registerConsoleServices(new SongOpenCounter())).not.toThrow();
    expect(() => store.checkStoreServices()).not.toThrow();
  });

  it("a missing service stops the start, naming it, before any load begins", async () => {
    vi.doMock("../media/slideCache", async (importOriginal) => ({
      ...(await importOriginal<typeof import("../media/slideCache")>()),
      registerSlideCacheServices: () => {},
    }));
    const fetchSpy = vi.fn(() => Promise.reject(new Error("no network")));
    vi.stubGlobal("fetch", fetchSpy);
    const boot = await import("./boot");
    expect(() => new boot.ConsoleBoot().start()).toThrow(new Error("store service not registered: clearSlideCache"));
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it("names every service still missing", async () => {
    const { checkStoreServices, provideStoreServices } = await import("../content/store");
    provideStoreServices({ resetAllData: async () => {}, loadPersistedData: async () => {} });
    expect(() => checkStoreServices()).toThrow(
      "store service not registered: loadLiturgyEntry, loadLiturgyFile, availableMonitors, currentMonitor, clearSlideCache, loadBibleVersion, countSongOpen",
    );
  });
});
