import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../host/bridge", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

import { SYSTEM_FONTS_FRESH_MS, SystemFonts } from "./systemFonts";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("the installed fonts", () => {
  // each run of the console has a list of its own
  let fonts = new SystemFonts();
  beforeEach(() => {
    fonts = new SystemFonts();
    invoke.mockReset();
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it("asks the host once within two minutes and shares one load between callers", async () => {
    const answer = deferred<string[]>();
    invoke.mockReturnValueOnce(answer.promise);
    const a = fonts.load();
    const b = fonts.load();
    answer.resolve(["Amiri", "Noto Naskh Arabic"]);
    expect(await a).toEqual(["Amiri", "Noto Naskh Arabic"]);
    expect(await b).toEqual(["Amiri", "Noto Naskh Arabic"]);
    vi.setSystemTime(1_000_000 + SYSTEM_FONTS_FRESH_MS - 1);
    expect(await fonts.load()).toEqual(["Amiri", "Noto Naskh Arabic"]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("list_system_fonts");
  });

  it("answers a stale list at once and the refreshed one next time", async () => {
    invoke.mockResolvedValueOnce(["Amiri"]);
    await fonts.load();
    vi.setSystemTime(1_000_000 + SYSTEM_FONTS_FRESH_MS);

    const refresh = deferred<string[]>();
    invoke.mockReturnValueOnce(refresh.promise);
    expect(await fonts.load()).toEqual(["Amiri"]); // not waiting for the host
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(2));
    refresh.resolve(["Amiri", "Tajawal"]);
    await vi.waitFor(async () => expect(await fonts.load()).toEqual(["Amiri", "Tajawal"]));
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it("keeps the good list when a later call fails or answers nothing", async () => {
    invoke.mockResolvedValueOnce(["Amiri"]);
    await fonts.load();

    vi.setSystemTime(1_000_000 + SYSTEM_FONTS_FRESH_MS + 1);
    invoke.mockRejectedValueOnce("host error");
    expect(await fonts.load()).toEqual(["Amiri"]);
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(2));

    // Still stale (a failure is not cached): the next call asks again, and an empty answer keeps the list.
    invoke.mockResolvedValueOnce([]);
    expect(await fonts.load()).toEqual(["Amiri"]);
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(3));
    invoke.mockResolvedValueOnce(["Noto Sans"]);
    expect(await fonts.load()).toEqual(["Amiri"]);
    await vi.waitFor(async () => expect(await fonts.load()).toEqual(["Noto Sans"]));
  });

  it("without a host or with empty answers gives an empty list and asks again next time", async () => {
    invoke.mockRejectedValueOnce(new Error("no host"));
    expect(await fonts.load()).toEqual([]);
    invoke.mockResolvedValueOnce([]);
    expect(await fonts.load()).toEqual([]);
    invoke.mockResolvedValueOnce(["Amiri"]);
    expect(await fonts.load()).toEqual(["Amiri"]);
    expect(invoke).toHaveBeenCalledTimes(3);
  });
});
