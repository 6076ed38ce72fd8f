import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAppStore } from "../index";
import { freshStore } from "../store.fixture";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
});
afterEach(() => vi.unstubAllGlobals());

describe("panel widths", () => {
  it.each([
    ["setOutputWidth", 2000, 912],
    ["setOutputWidth", 100, 160],
    ["setOutputWidth", 500.6, 501],
    ["setSlidesWidth", 50, 140],
  ] as const)("%s(%d) in a 1600-px window with the other column at 400 gives %d", (action, w, expected) => {
    vi.stubGlobal("window", { innerWidth: 1600 });
    useAppStore.setState({ slidesWidth: 400, outputWidth: 400 });
    st()[action](w);
    expect(action === "setOutputWidth" ? st().outputWidth : st().slidesWidth).toBe(expected);
  });

  it("without a window the room is 640; a drag marks the panels as user-sized", () => {
    useAppStore.setState({ outputWidth: 600, slidesWidth: 400 });
    st().resizeOutput(100);
    expect([st().outputWidth, st().panelsUserSized]).toEqual([640, true]);
  });

  it("setLibraryWidth keeps 180 … 600", () => {
    st().setLibraryWidth(1000);
    expect(st().libraryWidth).toBe(600);
    st().setLibraryWidth(10);
    expect(st().libraryWidth).toBe(180);
  });
});

describe("appearance", () => {
  it("stepping the zoom from auto starts from the automatic value", () => {
    st().setUiZoomAuto(0.8);
    st().stepUiZoom(1);
    expect(st().uiZoom).toBe(0.85);
    st().setUiZoom(3);
    expect(st().uiZoom).toBe(1.5);
    st().setUiZoom(Number.NaN);
    expect(st().uiZoom).toBe(1);
    st().setUiZoom("auto");
    st().setUiZoomAuto(null);
    st().stepUiZoom(-1);
    expect(st().uiZoom).toBe(0.95);
  });

  it("setTransitionType and setPresetTransition normalise", () => {
    st().setTransitionType("Fade");
    st().setPresetTransition("pr-main", "wipe");
    expect([st().transitionType, st().outputPresets[0].transitionType]).toEqual(["rise", "wipe"]);
  });

  it("setFontAutoScale takes a value or a function of the current one", () => {
    st().setFontAutoScale((v) => !v);
    expect(st().fontAutoScale).toBe(false);
  });
});

describe("the open overlay", () => {
  it.each<[string, (s: ReturnType<typeof st>) => void, string | null]>([
    ["opening one", (s) => s.openOverlay("lanRemote"), "lanRemote"],
    [
      "opening another replaces the first",
      (s) => (s.openOverlay("lanRemote"), s.openOverlay("accountSongs")),
      "accountSongs",
    ],
    ["closing the open one", (s) => (s.openOverlay("lanRemote"), s.closeOverlay("lanRemote")), null],
    [
      "a late close of one another replaced",
      (s) => (s.openOverlay("lanRemote"), s.openOverlay("remoteScreen"), s.closeOverlay("lanRemote")),
      "remoteScreen",
    ],
  ])("%s", (_, steps, open) => {
    steps(st());
    expect(st().overlay).toBe(open);
  });
});
