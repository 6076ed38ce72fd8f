// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render } from "@testing-library/react";
import { TieredVideo } from "./TieredVideo";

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

  it("growing from 400 to 600 px switches 250 ms after the next check and keeps the playback time", () => {
    const { video, setTime, time, onLoadedMetadata } = mount();
    width = 600;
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

  it("devicePixelRatio counts: 300 px at ratio 2 is the preview tier", () => {
    vi.spyOn(window, "devicePixelRatio", "get").mockReturnValue(2);
    width = 300;
    const { video } = mount();
    expect(src(video)).toBe("/assets/background-videos/loop1.preview.mp4");
  });

  it("shrinking back for less than 2 s does not switch; staying small for 2 s does", () => {
    width = 600;
    const { video } = mount();
    expect(src(video)).toContain("preview");
    width = 400;
    advance(500); // downgrade pending for 2000 ms
    advance(1000);
    width = 600;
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
});
