// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialFields, useAppStore } from "../../content/store";

const shell = vi.hoisted(() => ({
  present: true,
  monitor: null as null | { size: { width: number; height: number }; scaleFactor: number },
  moved: null as null | (() => void),
  setWebviewZoom: vi.fn(async (_z: number) => null),
}));
vi.mock("../../host/bridge", () => ({ hostPresent: () => shell.present }));
vi.mock("../../host/windows", () => ({
  setWebviewZoom: shell.setWebviewZoom,
  getCurrentWindow: () => ({
    currentMonitor: async () => shell.monitor,
    onMoved: async (h: () => void) => {
      shell.moved = h;
      return () => (shell.moved = null);
    },
    onScaleChanged: async () => () => {},
  }),
}));

import { LoadSettled } from "../../content/persistence/load";
import { useUiZoomApplier } from "./useUiZoomApplier";

const applied = () => shell.setWebviewZoom.mock.calls.map((c) => c[0]);
const flush = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });

// each case is a fresh page whose files have not settled
let loaded: LoadSettled;

beforeEach(() => {
  vi.useFakeTimers();
  useAppStore.setState(initialFields());
  loaded = new LoadSettled();
  shell.present = true;
  shell.monitor = { size: { width: 1920, height: 1080 }, scaleFactor: 1 };
  shell.setWebviewZoom.mockClear();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("useUiZoomApplier", () => {
  it("applies the last zoom before the load, then the automatic value of the monitor", async () => {
    localStorage.setItem("ui-zoom-applied", "1.1");
    renderHook(() => useUiZoomApplier(loaded));
    await flush();
    expect(useAppStore.getState().uiZoomAuto).toBe(0.85);
    expect(applied()).toEqual([1.1]);
    act(() => useAppStore.setState({ persistedLoaded: true }));
    await flush();
    expect(applied()).toEqual([1.1, 0.85]);
    expect(localStorage.getItem("ui-zoom-applied")).toBe("0.85");
  });

  it("after a final failed load the store's zoom still takes effect", async () => {
    renderHook(() => useUiZoomApplier(loaded));
    await flush();
    act(() => useAppStore.getState().setUiZoom(1.2));
    await flush();
    expect(applied()).toEqual([]);
    act(() => loaded.settle());
    await flush();
    expect(applied()).toEqual([1.2]);
  });

  it("recomputes 400 ms after the window moved to another monitor", async () => {
    useAppStore.setState({ persistedLoaded: true });
    renderHook(() => useUiZoomApplier(loaded));
    await flush();
    shell.monitor = { size: { width: 3840, height: 2160 }, scaleFactor: 1.5 };
    shell.moved!();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(399);
    });
    expect(useAppStore.getState().uiZoomAuto).toBe(0.85);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(useAppStore.getState().uiZoomAuto).toBe(1.15);
    expect(applied()).toEqual([0.85, 1.15]);
  });

  it("a monitor without a positive scale factor leaves the automatic value unknown and nothing applied", async () => {
    shell.monitor = { size: { width: 1920, height: 1080 }, scaleFactor: 0 };
    useAppStore.setState({ persistedLoaded: true });
    renderHook(() => useUiZoomApplier(loaded));
    await flush();
    expect(useAppStore.getState().uiZoomAuto).toBeNull();
    expect(applied()).toEqual([]);
  });

  it("without the shell nothing is computed or applied", async () => {
    shell.present = false;
    useAppStore.setState({ persistedLoaded: true, uiZoom: 1.3 });
    renderHook(() => useUiZoomApplier(loaded));
    await flush();
    expect(useAppStore.getState().uiZoomAuto).toBeNull();
    expect(applied()).toEqual([]);
  });

  it("a failing zoom call does not store the value", async () => {
    shell.setWebviewZoom.mockRejectedValueOnce("refused");
    useAppStore.setState({ persistedLoaded: true, uiZoom: 1.3 });
    renderHook(() => useUiZoomApplier(loaded));
    await flush();
    expect(applied()).toContain(1.3);
    expect(localStorage.getItem("ui-zoom-applied")).toBeNull();
  });
});
