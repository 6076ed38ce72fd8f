// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const guide = vi.hoisted(() => ({ version: "1.2.6" as string | null }));
const card = vi.hoisted(() => (name: string) => ({ onClose }: { onClose: () => void }) => (
  <button data-testid={name} onClick={onClose}>
    {name}
  </button>
));
vi.mock("./guidance/OnboardingWizard", () => ({ OnboardingWizard: card("wizard") }));
vi.mock("./guidance/tours", () => ({ SimpleTour: card("simple-tour"), AdvancedTour: card("advanced-tour") }));
vi.mock("./guidance/UiZoomIntroDialog", () => ({ UiZoomIntroDialog: card("intro") }));
vi.mock("../ui/appVersion", () => ({ useAppVersion: () => guide.version }));

import type { ConnectedMonitor, OutputPreset } from "../content/model";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { StatusBar } from "./StatusBar";

const monitor = (n: number): ConnectedMonitor => ({
  id: `monitor:${n}`,
  label: `شاشة ${n}`,
  width: 1280 + n,
  height: 720 + n,
  x: 0,
  y: 0,
  scaleFactor: 1,
});
const preset = (id: string, isLive = false): OutputPreset =>
  ({
    id,
    name: `عرض ${id}`,
    screenTarget: "none",
    screenMode: "current",
    templateId: null,
    layerVisibility: {},
    isLive,
  }) as OutputPreset;

/** Each poll takes the next entry of the script (the last one repeats). */
function scriptPolls(script: ConnectedMonitor[][]) {
  let i = 0;
  useAppStore.setState({
    refreshConnectedMonitors: async () => {
      useAppStore.setState({ connectedMonitors: script[Math.min(i, script.length - 1)] });
      i++;
    },
  });
}

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const visible = (id: string) => screen.queryByTestId(id) !== null;
const prompted = () => screen.queryByTestId("monitor-prompt")?.textContent ?? null;

beforeEach(() => {
  vi.useFakeTimers();
  freshStore();
  localStorage.clear();
  guide.version = "1.2.6";
  scriptPolls([[]]);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("live state and slide position", () => {
  it.each([
    [null, false, "لا يوجد بث"],
    [0, true, "00:05مباشر· عرض a"],
    [0, false, "00:05متوقف"],
  ])("start %s, live %s → %s", async (start, isLive, want) => {
    vi.setSystemTime(5000);
    useAppStore.setState({ liveSessionStartTime: start, isLive, outputPresets: [preset("a", isLive), preset("b")] });
    render(<StatusBar />);
    expect(screen.getByTestId("live-state").textContent).toBe(want);
  });

  it("the clock refreshes every second", async () => {
    vi.setSystemTime(0);
    useAppStore.setState({ liveSessionStartTime: 0, isLive: true });
    render(<StatusBar />);
    await wait(3_725_000);
    expect(screen.getByTestId("live-clock").textContent).toBe("1:02:05");
  });

  it("the clock stands while the console is hidden and is right again as soon as it is shown", async () => {
    let visibility: DocumentVisibilityState = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    const setShown = (shown: boolean) =>
      act(() => {
        visibility = shown ? "visible" : "hidden";
        document.dispatchEvent(new Event("visibilitychange"));
      });
    vi.setSystemTime(0);
    useAppStore.setState({ liveSessionStartTime: 0, isLive: true });
    render(<StatusBar />);
    const clock = () => screen.getByTestId("live-clock").textContent;
    await wait(62_000);
    expect(clock()).toBe("01:02");
    setShown(false);
    await wait(60_000);
    expect(clock()).toBe("01:02");
    setShown(true);
    expect(clock()).toBe("02:02");
    await wait(1_000);
    expect(clock()).toBe("02:03");
    vi.restoreAllMocks();
  });

  it("an unselected slide of a selected song counts 0", () => {
    useAppStore.setState({
      songs: [
        {
          id: "s1",
          title: "ترنيمة",
          tags: [],
          slides: [
            { id: "a", content: "1" },
            { id: "b", content: "2" },
          ],
        },
      ],
      selectedSongId: "s1",
      selectedSlideIndex: -1,
    });
    render(<StatusBar />);
    expect(screen.getByTestId("song-title").textContent).toBe("ترنيمة");
    expect(screen.getByTestId("slide-position").textContent).toBe("0/2");
  });

  it("the mode switch sets the mode and clears the library search", () => {
    useAppStore.setState({ searchQuery: "سلام" });
    render(<StatusBar />);
    fireEvent.click(screen.getByText("بسيط"));
    expect([useAppStore.getState().appMode, useAppStore.getState().searchQuery]).toEqual(["simple", ""]);
    fireEvent.click(screen.getByTestId("open-tour"));
    expect(visible("simple-tour")).toBe(true);
  });
});

describe("guidance", () => {
  it("a first start opens the wizard at 400 ms; closing it marks both keys and starts the tour 300 ms later", async () => {
    render(<StatusBar />);
    await wait(399);
    expect(visible("wizard")).toBe(false);
    await wait(1);
    fireEvent.click(screen.getByTestId("wizard"));
    expect([localStorage.getItem("onboarding-done"), localStorage.getItem("ui-zoom-intro-seen")]).toEqual(["1", "1"]);
    await wait(299);
    expect(visible("advanced-tour")).toBe(false);
    await wait(1);
    expect(visible("advanced-tour")).toBe(true);
  });

  it("after the first start no wizard opens by itself, and one opened from its button starts no tour", async () => {
    localStorage.setItem("onboarding-done", "1");
    localStorage.setItem("ui-zoom-intro-seen", "1");
    render(<StatusBar />);
    await wait(2000);
    expect(visible("wizard")).toBe(false);
    fireEvent.click(screen.getByTestId("open-wizard"));
    fireEvent.click(screen.getByTestId("wizard"));
    await wait(1000);
    expect(visible("advanced-tour")).toBe(false);
  });

  it.each([
    ["an earlier user, nothing live", "1.2.6", false, true],
    ["another version", "1.2.7", false, false],
    ["no version yet", null, false, false],
    ["a preset live", "1.2.6", true, false],
  ])("the introduction for %s: %s", async (_n, version, live, opens) => {
    guide.version = version;
    localStorage.setItem("onboarding-done", "1");
    useAppStore.setState({ persistedLoaded: true, outputPresets: [preset("a", live)] });
    render(<StatusBar />);
    await wait(1499);
    expect(visible("intro")).toBe(false);
    await wait(1);
    expect(visible("intro")).toBe(opens);
  });

  it("the introduction waits until the last preset goes off, then 1.5 s, and closing marks it seen", async () => {
    localStorage.setItem("onboarding-done", "1");
    useAppStore.setState({ persistedLoaded: true, outputPresets: [preset("a", true)] });
    render(<StatusBar />);
    await wait(5000);
    act(() => useAppStore.setState({ outputPresets: [preset("a", false)] }));
    await wait(1499);
    expect(visible("intro")).toBe(false);
    await wait(1);
    fireEvent.click(screen.getByTestId("intro"));
    expect(localStorage.getItem("ui-zoom-intro-seen")).toBe("1");
    await wait(5000);
    expect(visible("intro")).toBe(false);
  });
});

describe("the monitor prompt", () => {
  beforeEach(() => {
    localStorage.setItem("ui-zoom-intro-seen", "1");
  });

  it.each([
    ["after the first start the monitors present at the first poll are offered", true, "شاشة 1"],
    ["on a first start they are only recorded", false, null],
  ])("%s", async (_n, done, want) => {
    if (done) localStorage.setItem("onboarding-done", "1");
    scriptPolls([[monitor(1)]]);
    render(<StatusBar />);
    await wait(1200);
    if (!done) {
      fireEvent.click(screen.getByTestId("wizard"));
      await wait(300);
      fireEvent.click(screen.getByTestId("advanced-tour"));
      await wait(3000);
    }
    await wait(0);
    expect(prompted()?.includes("شاشة 1") ?? null).toBe(want === null ? null : true);
  });

  it("a monitor connected during the wizard is offered once the wizard and its tour have closed", async () => {
    scriptPolls([[monitor(1)], [monitor(1), monitor(2)]]);
    render(<StatusBar />);
    await wait(3000);
    expect(visible("wizard")).toBe(true);
    expect(prompted()).toBeNull();
    fireEvent.click(screen.getByTestId("wizard"));
    await wait(300);
    expect(visible("advanced-tour")).toBe(true);
    expect(prompted()).toBeNull();
    fireEvent.click(screen.getByTestId("advanced-tour"));
    await wait(0);
    expect(prompted()).toContain("شاشة 2");
    expect(prompted()).toContain("متصلة — هل تريد العرض عليها؟");
  });

  it("نعم with the first preset live retargets the second and turns it live", async () => {
    localStorage.setItem("onboarding-done", "1");
    useAppStore.setState({ outputPresets: [preset("a", true), preset("b")], isLive: true, liveSessionStartTime: 0 });
    scriptPolls([[monitor(3)]]);
    render(<StatusBar />);
    await wait(1200);
    fireEvent.click(screen.getByText("نعم"));
    const [a, b] = useAppStore.getState().outputPresets;
    expect([a.isLive, a.screenTarget]).toEqual([true, "none"]);
    expect([b.isLive, b.screenTarget, b.canvasWidth, b.canvasHeight]).toEqual([true, "monitor:3", 1283, 723]);
    expect(prompted()).toBeNull();
  });

  it("a shown prompt stays until answered; the next comes 300 ms after; a reconnected monitor is asked again", async () => {
    localStorage.setItem("onboarding-done", "1");
    scriptPolls([[monitor(1), monitor(2)], [monitor(1), monitor(2)], [monitor(2)], [monitor(1), monitor(2)]]);
    render(<StatusBar />);
    await wait(1200);
    expect(prompted()).toContain("شاشة 1");
    await wait(1800); // second poll
    expect(prompted()).toContain("شاشة 1");
    fireEvent.click(screen.getByText("لا"));
    await wait(299);
    expect(prompted()).toBeNull();
    await wait(1);
    expect(prompted()).toContain("شاشة 2");
    fireEvent.click(screen.getByText("لا"));
    await wait(3000); // third poll: 1 gone
    expect(prompted()).toBeNull();
    await wait(3000); // fourth poll: 1 back
    expect(prompted()).toContain("شاشة 1");
  });

  it("none is shown while the introduction is open", async () => {
    localStorage.setItem("onboarding-done", "1");
    localStorage.removeItem("ui-zoom-intro-seen");
    useAppStore.setState({ persistedLoaded: true });
    scriptPolls([[], [monitor(5)]]);
    render(<StatusBar />);
    await wait(3000);
    expect(visible("intro")).toBe(true);
    expect(prompted()).toBeNull();
    fireEvent.click(screen.getByTestId("intro"));
    await wait(0);
    expect(prompted()).toContain("شاشة 5");
  });
});
