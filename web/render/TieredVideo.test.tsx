// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { TieredVideo } from "./TieredVideo";
import { setCoveredBy } from "../ui/pageSeen";

const LOOP = "/assets/background-videos/loop1.mp4";
let width = 400;

beforeEach(() => {
  vi.useFakeTimers();
  width = 400;
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
    () => ({ width, height: width / 2, x: 0, y: 0, top: 0, left: 0, right: width, bottom: width / 2 }) as DOMRect,
  );
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  window.history.replaceState(null, "", "/");
});

function mount(src = LOOP, onLoadedMetadata = vi.fn()) {
  const ref = { current: null as HTMLVideoElement | null };
  const view = render(<TieredVideo ref={ref} src={src} muted onLoadedMetadata={onLoadedMetadata} />);
  const video = view.container.querySelector("video")!;
  // jsdom has no media playback: give the element a writable clock and a duration.
  let time = 0;
  Object.defineProperty(video, "currentTime", { get: () => time, set: (v) => (time = v), configurable: true });
  Object.defineProperty(video, "duration", { value: 10, configurable: true });
  return { ...view, video, ref, onLoadedMetadata, setTime: (t: number) => (time = t), time: () => time };
}
const src = (v: HTMLVideoElement) => v.getAttribute("src");
const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe("TieredVideo", () => {
  it("starts on the tier its size gives and passes the element to the caller's ref", () => {
    const { video, ref } = mount();
    expect(src(video)).toBe("/assets/background-videos/loop1.small.mp4");
    expect(ref.current).toBe(video);
  });

  it("a big element switches to the preview file at once when mounted", () => {
    width = 800;
    const { video } = mount();
    expect(src(video)).toBe("/assets/background-videos/loop1.preview.mp4");
  });

  it("growing from 400 to 700 px switches 250 ms after the next check and keeps the playback time", () => {
    const { video, setTime, time, onLoadedMetadata } = mount();
    width = 700;
    advance(500); // the check schedules the upgrade
    advance(249);
    expect(src(video)).toBe("/assets/background-videos/loop1.small.mp4");
    setTime(23.5);
    advance(1);
    expect(src(video)).toBe("/assets/background-videos/loop1.preview.mp4");
    fireEvent.loadedMetadata(video);
    expect(time()).toBeCloseTo(3.5); // modulo the new file's 10 s
    expect(onLoadedMetadata).toHaveBeenCalledTimes(1);
    // The remembered time is used once only.
    setTime(1);
    fireEvent.loadedMetadata(video);
    expect(time()).toBe(1);
  });

  it("devicePixelRatio counts: 340 px at ratio 2 is the preview tier", () => {
    vi.spyOn(window, "devicePixelRatio", "get").mockReturnValue(2);
    width = 340;
    const { video } = mount();
    expect(src(video)).toBe("/assets/background-videos/loop1.preview.mp4");
  });

  it("shrinking back for less than 2 s does not switch; staying small for 2 s does", () => {
    width = 700;
    const { video } = mount();
    expect(src(video)).toContain("preview");
    width = 400;
    advance(500); // downgrade pending for 2000 ms
    advance(1000);
    width = 700;
    advance(500); // measured back at the current tier: the pending switch is cancelled
    advance(3000);
    expect(src(video)).toContain("preview");
    width = 400;
    advance(500);
    advance(1999);
    expect(src(video)).toContain("preview");
    advance(1);
    expect(src(video)).toContain("small");
  });

  it("a window resize triggers a check as well", () => {
    const { video } = mount();
    width = 700;
    act(() => void window.dispatchEvent(new Event("resize")));
    advance(250);
    expect(src(video)).toContain("preview");
  });

  it("unmounting cancels a pending switch and the checks", () => {
    const clear = vi.spyOn(globalThis, "clearTimeout");
    const { unmount } = mount();
    width = 700;
    advance(500);
    unmount();
    expect(clear).toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    ["another video", "/media/clip.mp4", "", "/media/clip.mp4"],
    ["an output page", LOOP, "?outputMode=1&presetId=p", LOOP],
  ])("%s plays its source unchanged", (_name, source, search, want) => {
    window.history.replaceState(null, "", `/${search}`);
    width = 100;
    const { video } = mount(source);
    expect(src(video)).toBe(want);
    expect(vi.getTimerCount()).toBe(0);
  });

  describe("while the console cannot be seen", () => {
    let visibility: DocumentVisibilityState = "visible";
    beforeEach(() => {
      visibility = "visible";
      vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    });
    afterEach(() => act(() => setCoveredBy("out", false)));
    const setShown = (shown: boolean) =>
      act(() => {
        visibility = shown ? "visible" : "hidden";
        document.dispatchEvent(new Event("visibilitychange"));
      });
    // jsdom does not play: a playing flag the element's pause and play move.
    function playing(video: HTMLVideoElement, startPlaying = true) {
      let paused = !startPlaying;
      Object.defineProperty(video, "paused", { get: () => paused, configurable: true });
      const pause = vi.spyOn(video, "pause").mockImplementation(() => void (paused = true));
      const play = vi.spyOn(video, "play").mockImplementation(() => ((paused = false), Promise.resolve()));
      return { pause, play, isPaused: () => paused };
    }

    it.each([
      ["a built-in loop", LOOP],
      ["another video", "/media/clip.mp4"],
    ])("%s pauses while the page is hidden and plays on when it is shown", (_name, source) => {
      const { video } = mount(source);
      const p = playing(video);
      setShown(false);
      expect(p.pause).toHaveBeenCalledTimes(1);
      expect(p.isPaused()).toBe(true);
      setShown(true);
      expect(p.play).toHaveBeenCalledTimes(1);
      expect(p.isPaused()).toBe(false);
    });

    it("a video the page had paused itself stays paused when shown again", () => {
      const { video } = mount();
      const p = playing(video, false);
      setShown(false);
      setShown(true);
      expect(p.pause).not.toHaveBeenCalled();
      expect(p.play).not.toHaveBeenCalled();
    });

    it("a covering output with the console out of focus holds it too", () => {
      vi.spyOn(document, "hasFocus").mockReturnValue(false);
      const { video } = mount();
      const p = playing(video);
      act(() => setCoveredBy("out", true));
      expect(p.isPaused()).toBe(true);
      act(() => setCoveredBy("out", false));
      expect(p.isPaused()).toBe(false);
    });

    it("no tier switch while unseen; the size is taken again once seen", () => {
      const { video } = mount();
      setShown(false);
      width = 700;
      advance(3000);
      expect(src(video)).toContain("small");
      setShown(true);
      advance(750);
      expect(src(video)).toContain("preview");
    });
  });
});
