// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import type { OutputPreset, Song } from "../content/model";
import { setStoreClock, useAppStore } from "../content/store";
import { freshStore, song } from "../content/store/store.fixture";

const host = vi.hoisted(() => ({ focused: 0 }));
vi.mock("../host/windows", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/windows")>()),
  getCurrentWindow: () => ({
    label: "main",
    setFocus: async () => {
      host.focused++;
    },
  }),
}));

const { handleConsoleKey, handleOutputKey, keyAge, outputKeyAge, useGlobalShortcuts, NUMBER_JUMP_MISS_MS } =
  await import("./keys");
const { slideIndexFromId } = await import("../content/model");
const { useListKeyboardNav } = await import("../ui/listNav");
const { useNumberJumpStore } = await import("../ui/numberJump");
const { StopLiveConfirm } = await import("./StopLiveConfirm");
const { NumberJumpIndicator } = await import("./NumberJumpIndicator");

const st = () => useAppStore.getState();
const digits = () => useNumberJumpStore.getState().digits;
const missed = () => useNumberJumpStore.getState().missed;

/** A song of n slides; every third (2, 5, 8 …) a chorus. */
function longSong(id: string, n: number): Song {
  const s = song(
    id,
    Array.from({ length: n }, (_, i) => `سطر ${i + 1}`),
  );
  s.slides.forEach((slide, i) => (slide.slideType = i % 3 === 2 ? "chorus" : "verse"));
  return s;
}

function preset(id: string, extra: Partial<OutputPreset> = {}): OutputPreset {
  return {
    id,
    name: id,
    screenTarget: "external-window",
    templateId: "tpl-dark",
    layerVisibility: {},
    isLive: false,
    ...extra,
  };
}

function key(k: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) {
  const e = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(e);
  return e;
}

let asked: (string | undefined)[];
const onAsk = (e: Event) => asked.push((e as CustomEvent).detail?.presetId);

beforeEach(() => {
  freshStore();
  let t = 0;
  // Slide steps 100 ms apart, past the store's repeat guard.
  setStoreClock({ hr: () => (t += 100) });
  useNumberJumpStore.setState({ digits: "", missed: null });
  useAppStore.setState({ songs: [longSong("s1", 14)], outputPresets: [preset("a")], activePresetId: "a" });
  st().selectSong("s1");
  asked = [];
  window.addEventListener("ask-stop-live", onAsk);
  host.focused = 0;
});

afterEach(() => {
  cleanup();
  window.removeEventListener("ask-stop-live", onAsk);
  document.body.innerHTML = "";
  vi.useRealTimers();
});

describe("slideIndexFromId", () => {
  it.each([
    ["bible-GEN-1-7", 7],
    ["bible-GEN-1-12-w3", 12],
    ["s1-v0-0", 0],
    ["slide", null],
    ["bible-GEN-1-7-x3", null],
    ["a-w3", null],
  ])("%s → %s", (id, n) => expect(slideIndexFromId(id)).toBe(n));
});

describe("console shortcuts", () => {
  beforeEach(() => {
    renderHook(() => useGlobalShortcuts());
  });

  it("Ctrl+S focuses the library search, from a text field too", async () => {
    useAppStore.setState({ activeSection: "bible" });
    const input = document.body.appendChild(document.createElement("input"));
    const heard = vi.fn();
    window.addEventListener("focus-library-search", heard);
    const e = key("s", { ctrlKey: true }, input);
    expect(e.defaultPrevented).toBe(true);
    expect(st().activeSection).toBe("songs");
    await new Promise((r) => requestAnimationFrame(() => r(null)));
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener("focus-library-search", heard);
  });

  it("Ctrl with the zoom keys steps the zoom, from a text field too", () => {
    const input = document.body.appendChild(document.createElement("input"));
    useAppStore.setState({ uiZoom: 1 });
    key("=", { ctrlKey: true, code: "Equal" }, input);
    expect(st().uiZoom).toBe(1.05);
    key("-", { metaKey: true, code: "Minus" });
    expect(st().uiZoom).toBe(1);
    key("0", { ctrlKey: true, code: "Digit0" });
    expect(st().uiZoom).toBe("auto");
  });

  it.each([
    ["1", "black"],
    ["2", "default"],
    ["3", "current"],
  ] as const)("Ctrl+%s sets every preset to %s, also with the focus in a list", (k, mode) => {
    useAppStore.setState({ outputPresets: [preset("a"), preset("b", { screenMode: "black" })] });
    const list = document.body.appendChild(document.createElement("div"));
    list.setAttribute("data-keynav", "");
    const item = list.appendChild(document.createElement("button"));
    expect(key(k, { ctrlKey: true }, item).defaultPrevented).toBe(true);
    expect(st().outputPresets.map((p) => p.screenMode)).toEqual([mode, mode]);
  });

  it("keys typed into a text field do nothing else", () => {
    const input = document.body.appendChild(document.createElement("textarea"));
    for (const k of ["Enter", " ", "ArrowDown", "3", "Escape"]) key(k, {}, input);
    expect(st().outputPresets[0].isLive).toBe(false);
    expect(st().selectedVirtualIndex).toBe(-1);
  });

  it.each([
    ["Enter", { live: true, vIndex: -1 }],
    [" ", { live: true, vIndex: 0 }],
    ["ArrowDown", { live: false, vIndex: 0 }],
    ["ArrowRight", { live: false, vIndex: 0 }],
  ])("%j → %j", (k, want) => {
    const e = key(k);
    expect(e.defaultPrevented).toBe(true);
    expect({ live: st().outputPresets[0].isLive, vIndex: st().selectedVirtualIndex }).toEqual(want);
  });

  it.each(["Backspace", "ArrowUp", "ArrowLeft"])("%s steps back", (k) => {
    key("ArrowDown");
    key("ArrowDown");
    key(k);
    expect(st().selectedVirtualIndex).toBe(0);
  });

  it("+, =, - and * adjust the active preset's font", () => {
    key("+");
    key("=");
    key("-");
    expect(st().outputPresets[0]).toMatchObject({ fontDelta: 4, fontAutoScale: false });
    key("*");
    expect(st().outputPresets[0]).toMatchObject({ fontDelta: 4, fontAutoScale: true });
  });

  it("digits without the number jump: 3 is the third verse slide, 0 cycles the choruses", () => {
    key("3");
    expect(st().selectedVirtualIndex).toBe(3);
    key("0");
    expect(st().selectedVirtualIndex).toBe(5);
    key("0");
    expect(st().selectedVirtualIndex).toBe(8);
    useAppStore.setState({ selectedVirtualIndex: 13 });
    key("0");
    expect(st().selectedVirtualIndex).toBe(2);
    useAppStore.setState({ songs: [song("s2", ["a", "b"])] });
    st().selectSong("s2");
    key("0");
    key("9");
    expect(st().selectedVirtualIndex).toBe(-1);
  });

  it("Escape: a live preset on the console's screen goes off at once; external outputs ask; nothing live does nothing", () => {
    useAppStore.setState({ outputPresets: [preset("a", { screenTarget: "current-screen" }), preset("b")] });
    key("Escape");
    expect(asked).toEqual([]);
    st().togglePresetLive("a");
    st().togglePresetLive("b");
    key("Escape");
    expect(st().outputPresets.map((p) => p.isLive)).toEqual([false, true]);
    expect(asked).toEqual([]);
    key("Escape");
    expect(asked).toEqual([undefined]);
    expect(st().outputPresets[1].isLive).toBe(true);
  });

  it("an Escape already handled elsewhere does nothing", () => {
    useAppStore.setState({
      outputPresets: [preset("a", { screenTarget: "current-screen", isLive: true })],
      isLive: true,
    });
    const el = document.body.appendChild(document.createElement("div"));
    el.addEventListener("keydown", (e) => e.preventDefault());
    key("Escape", {}, el);
    expect(st().outputPresets[0].isLive).toBe(true);
  });

  it("a list marked data-keynav keeps its keys", () => {
    const list = document.body.appendChild(document.createElement("div"));
    list.setAttribute("data-keynav", "");
    key("Enter", {}, list);
    key("ArrowDown", {}, list);
    expect(st().outputPresets[0].isLive).toBe(false);
    expect(st().selectedVirtualIndex).toBe(-1);
  });

  describe("keys meant elsewhere", () => {
    it("while the template editor is open only the zoom keys and Ctrl+1/2/3 act", () => {
      useAppStore.setState({
        editingTemplateId: "tpl-dark",
        outputPresets: [preset("a", { screenTarget: "current-screen", isLive: true })],
        isLive: true,
        uiZoom: 1,
      });
      for (const k of ["Escape", "Delete", "Backspace", "Enter", " ", "ArrowDown", "ArrowRight", "3", "+", "-", "*"]) {
        expect(key(k).defaultPrevented, k).toBe(false);
      }
      expect(key("s", { ctrlKey: true }).defaultPrevented).toBe(false);
      expect(st().outputPresets[0].isLive).toBe(true);
      expect(asked).toEqual([]);
      expect(st().selectedVirtualIndex).toBe(-1);
      key("=", { ctrlKey: true });
      expect(st().uiZoom).toBe(1.05);
      expect(key("1", { ctrlKey: true }).defaultPrevented).toBe(true);
      expect(st().outputPresets[0].screenMode).toBe("black");
      key("3", { metaKey: true });
      expect(st().outputPresets[0].screenMode).toBe("current");
    });

    it("Enter on a button of an open dialog does not start the output", () => {
      const dialog = document.body.appendChild(document.createElement("div"));
      dialog.setAttribute("role", "dialog");
      const button = dialog.appendChild(document.createElement("button"));
      key("Enter", {}, button);
      key(" ", {}, button);
      expect(st().outputPresets[0].isLive).toBe(false);
    });

    it("an open overlay has the keys with the focus outside it; the zoom keys stay the console's", () => {
      useAppStore.setState({
        outputPresets: [preset("a", { screenTarget: "current-screen", isLive: true })],
        isLive: true,
      });
      st().openOverlay("lanRemote");
      for (const k of ["Enter", " ", "ArrowDown", "Escape", "3", "+"]) expect(key(k).defaultPrevented, k).toBe(false);
      expect(key("1", { ctrlKey: true }).defaultPrevented).toBe(false);
      expect([st().selectedVirtualIndex, st().outputPresets[0].isLive, st().outputPresets[0].screenMode]).toEqual([
        -1,
        true,
        undefined,
      ]);
      key("=", { ctrlKey: true });
      expect(st().uiZoom).not.toBe("auto");
      st().closeOverlay("lanRemote");
      key("ArrowDown");
      expect(st().selectedVirtualIndex).toBe(0);
    });

    it("the arrows belong to the media pages column while it is shown", () => {
      useAppStore.setState({
        mediaFiles: [{ id: "file-1", name: "x", type: "pdf", url: "/x.pdf", pages: [] }],
        selectedMediaFileId: "file-1",
        contentColumnMode: "media",
      });
      for (const k of ["ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft"]) key(k);
      expect(st().selectedVirtualIndex).toBe(-1);
      expect(st().liveContentMode).toBe("song");
    });
  });
});

describe("arrows that waited for a busy console", () => {
  // The page's clock and the store's run together, as in the program.
  let now = 0;
  beforeEach(() => {
    now = 10_000;
    setStoreClock({ hr: () => now });
    vi.spyOn(performance, "now").mockImplementation(() => now);
    st().selectSlideIndex(0);
  });
  afterEach(() => vi.restoreAllMocks());

  /** An arrow pressed at `pressedAt` and handled at `handledAt` (page clock). */
  const arrow = (k: string, pressedAt: number, handledAt: number) => {
    now = handledAt;
    handleConsoleKey({
      key: k,
      code: k,
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      shiftKey: false,
      target: document.body,
      defaultPrevented: false,
      preventDefault: () => {},
      timeStamp: pressedAt,
    });
  };

  it.each([
    // [key, [pressed, handled] of each press] → slide index after them
    [
      "ArrowDown",
      [
        [10_000, 10_100],
        [10_060, 10_105],
        [10_120, 10_130],
      ],
      3,
    ],
    [
      "ArrowRight",
      [
        [10_000, 10_200],
        [10_060, 10_205],
      ],
      2,
    ],
    // a held key repeats faster than the guard: the repeat is dropped however it arrives
    [
      "ArrowDown",
      [
        [10_000, 10_000],
        [10_025, 10_080],
      ],
      1,
    ],
    [
      "ArrowDown",
      [
        [10_000, 10_000],
        [10_025, 10_026],
        [10_050, 10_051],
      ],
      2,
    ],
  ] as const)("%s pressed at %j", (k, presses, expected) => {
    for (const [pressedAt, handledAt] of presses) arrow(k, pressedAt, handledAt);
    expect(st().selectedSlideIndex).toBe(expected);
  });

  it("the up arrows and Backspace step back by the same rule", () => {
    st().selectSlideIndex(5);
    arrow("ArrowUp", 10_000, 10_300);
    arrow("Backspace", 10_050, 10_301);
    arrow("ArrowLeft", 10_060, 10_302);
    expect(st().selectedSlideIndex).toBe(3);
  });

  it.each([
    ["no time stamp", undefined, 0],
    ["a time stamp of 0", 0, 0],
    ["a time stamp in the future", 10_050, 0],
    ["NaN", Number.NaN, 0],
    ["pressed 30 ms ago", 9_970, 30],
  ])("keyAge with %s", (_name, timeStamp, age) => {
    expect(keyAge({ timeStamp })).toBe(age);
  });
});

describe("arrows pressed in an output window that reached a busy console late", () => {
  // The output page's clock has its own origin: the press travels as an absolute time.
  const origin = 1_800_000_000_000;
  let now = 0;
  beforeEach(() => {
    now = 10_000;
    setStoreClock({ hr: () => now });
    vi.spyOn(performance, "now").mockImplementation(() => now);
    vi.spyOn(performance, "timeOrigin", "get").mockReturnValue(origin);
    st().selectSlideIndex(0);
  });
  afterEach(() => vi.restoreAllMocks());

  /** A key pressed at `pressed` and handled at `handled` (both on the console's clock). */
  const forwarded = (k: string, pressed: number, handled: number) => {
    now = handled;
    handleOutputKey({ key: k, pressedAt: origin + pressed });
  };

  it.each([
    // [key, [pressed, handled] of each press] → slide index after them
    [
      "ArrowDown",
      [
        [10_000, 10_300],
        [10_060, 10_301],
        [10_120, 10_302],
        [10_180, 10_303],
      ],
      4,
    ],
    [
      " ",
      [
        [10_000, 12_000],
        [10_060, 12_001],
      ],
      2,
    ],
    // a real repeat under the guard is dropped however late it arrives
    [
      "ArrowRight",
      [
        [10_000, 10_400],
        [10_030, 10_401],
      ],
      1,
    ],
  ] as const)("%j pressed at %j", (k, presses, expected) => {
    for (const [pressed, handled] of presses) forwarded(k, pressed, handled);
    expect(st().selectedSlideIndex).toBe(expected);
  });

  it("the back keys take the same time", () => {
    st().selectSlideIndex(5);
    forwarded("ArrowUp", 10_000, 10_500);
    forwarded("Backspace", 10_060, 10_501);
    forwarded("ArrowLeft", 10_120, 10_502);
    expect(st().selectedSlideIndex).toBe(2);
  });

  it("without a believable time, bunched arrivals fall to the guard as before", () => {
    now = 10_300;
    handleOutputKey({ key: "ArrowDown" });
    now = 10_301;
    handleOutputKey({ key: "ArrowDown", pressedAt: String(origin + 10_060) as unknown as number });
    expect(st().selectedSlideIndex).toBe(1);
  });

  it.each([
    ["no time", undefined, 0],
    ["a string", "123", 0],
    ["NaN", Number.NaN, 0],
    ["Infinity", Number.POSITIVE_INFINITY, 0],
    ["pressed 250 ms ago", origin + 9_750, 250],
    ["pressed 10 s ago", origin, 10_000],
    ["pressed over 10 s ago", origin - 1, 0],
    ["a little ahead of this clock", origin + 10_020, 0],
    ["far in the future", origin + 20_000, 0],
  ])("outputKeyAge with %s", (_name, pressedAt, age) => {
    expect(outputKeyAge(pressedAt)).toBe(age);
  });

  it("a time far in the future does not hold later presses back", () => {
    forwarded("ArrowDown", 30_000, 10_000);
    forwarded("ArrowDown", 10_060, 10_100);
    expect(st().selectedSlideIndex).toBe(2);
  });
});

describe("number jump", () => {
  beforeEach(() => {
    useAppStore.setState({ numberJump: { songs: true, bible: true, liturgy: false, media: true } });
    renderHook(() => useGlobalShortcuts());
  });

  it("1 2 Enter selects the twelfth slide, counting choruses", () => {
    key("1");
    key("2");
    expect(digits()).toBe("12");
    key("Enter");
    expect(st().selectedVirtualIndex).toBe(11);
    expect(digits()).toBe("");
    expect(st().outputPresets[0].isLive).toBe(false);
  });

  it("keeps the last four digits; Escape clears them instead of stopping the output", () => {
    useAppStore.setState({
      outputPresets: [preset("a", { screenTarget: "current-screen", isLive: true })],
      isLive: true,
    });
    for (const d of "12345") key(d);
    expect(digits()).toBe("2345");
    key("Backspace");
    expect(digits()).toBe("234");
    key("Escape");
    expect(digits()).toBe("");
    expect(st().outputPresets[0].isLive).toBe(true);
  });

  it("a jump past the end shows the miss for 1.5 s", () => {
    vi.useFakeTimers();
    render(<NumberJumpIndicator />);
    act(() => {
      key("2");
      key("0");
    });
    expect(screen.getByRole("status").textContent).toContain("الشريحة");
    expect(screen.getByRole("status").textContent).toContain("20");
    act(() => void key("Enter"));
    expect(missed()).toBe(20);
    expect(screen.getByTestId("number-jump-miss").textContent).toBe("لا توجد الشريحة رقم 20");
    act(() => void vi.advanceTimersByTime(NUMBER_JUMP_MISS_MS - 10));
    expect(missed()).toBe(20);
    act(() => void vi.advanceTimersByTime(20));
    expect(missed()).toBeNull();
  });

  it("a key that is not a digit drops the digits and acts as itself", () => {
    key("1");
    key("ArrowDown");
    expect(digits()).toBe("");
    expect(st().selectedVirtualIndex).toBe(0);
  });

  it("0 Enter goes to the next chorus", () => {
    key("0");
    key("Enter");
    expect(st().selectedVirtualIndex).toBe(2);
  });

  it("in a Bible chapter starting at verse 5, 7 is the verse numbered 7", () => {
    const chapter: Song = {
      id: "bible-GEN-1",
      title: "تكوين 1",
      tags: [],
      slides: [5, 6, 7, 8].map((v) => ({ id: `bible-GEN-1-${v}`, content: `آية ${v}` })),
    };
    useAppStore.setState({ ephemeralSong: chapter, selectedSongId: chapter.id });
    key("7");
    key("Enter");
    expect(st().selectedSlideIndex).toBe(2);
    expect(st().liveSlide?.content).toBe("آية 7");
  });

  it("media pages jump by page number, rendered pages counting first", () => {
    useAppStore.setState({
      mediaFiles: [
        {
          id: "file-1",
          name: "x.pdf",
          type: "pdf",
          url: "/x.pdf",
          pages: [{ id: "pg-1-0", index: 0, label: "صفحة 1" }],
        },
      ],
      slideImages: { "file-1": ["/0.png", "/1.png", "/2.png"] },
      selectedMediaFileId: "file-1",
      contentColumnMode: "media",
    });
    key("3");
    key("Enter");
    expect(st().selectedMediaPageIndex).toBe(2);
    expect(st().liveContentMode).toBe("media");
    key("4");
    key("Enter");
    expect(missed()).toBe(4);
  });

  it("off for the current kind: digits are not taken and typed ones are dropped", () => {
    useNumberJumpStore.setState({ digits: "12" });
    useAppStore.setState({ numberJump: { songs: false, bible: false, liturgy: false, media: false } });
    key("3");
    expect(digits()).toBe("");
    expect(st().selectedVirtualIndex).toBe(3);
  });

  it("digits typed in an output window and in the console add up", () => {
    handleOutputKey({ key: "1" });
    key("1");
    handleOutputKey({ key: "Enter" });
    expect(st().selectedVirtualIndex).toBe(10);
  });

  it("the pill clears its digits when the selection changes", () => {
    render(<NumberJumpIndicator />);
    act(() => void key("4"));
    expect(screen.getByRole("status").textContent).toContain("Enter");
    act(() => st().selectSong("s1"));
    act(() => useAppStore.setState({ contentColumnMode: "bible" }));
    expect(digits()).toBe("");
  });
});

describe("keys forwarded by an output window", () => {
  it("Escape focuses the console and asks for that preset; Escape:stop takes it off air at once", async () => {
    useAppStore.setState({
      outputPresets: [preset("a", { isLive: true }), preset("b", { isLive: true })],
      isLive: true,
    });
    handleOutputKey({ key: "Escape", presetId: "b" });
    expect(asked).toEqual(["b"]);
    handleOutputKey({ key: "Escape:stop", presetId: "a" });
    expect(st().outputPresets.map((p) => p.isLive)).toEqual([false, true]);
    handleOutputKey({ key: "Escape:stop", presetId: "a" });
    expect(st().outputPresets.map((p) => p.isLive)).toEqual([false, true]);
    await Promise.resolve();
    expect(host.focused).toBe(3);
  });

  it.each([
    [" ", { vIndex: 0, live: false }],
    ["ArrowDown", { vIndex: 0, live: false }],
    ["Enter", { vIndex: -1, live: true }],
    ["4", { vIndex: 4, live: false }],
    ["F5", { vIndex: -1, live: false }],
  ])("%j → %j", (k, want) => {
    handleOutputKey({ key: k });
    expect({ vIndex: st().selectedVirtualIndex, live: st().outputPresets[0].isLive }).toEqual(want);
  });

  it("screen modes and font keys", () => {
    handleOutputKey({ key: "mode:default" });
    expect(st().outputPresets[0].screenMode).toBe("default");
    handleOutputKey({ key: "font:-" });
    expect(st().outputPresets[0].fontDelta).toBe(-4);
  });
});

describe("useListKeyboardNav", () => {
  function List({
    count,
    active,
    grid,
    flow,
    onMove,
    onEnter,
    onBack,
  }: {
    count: number;
    active: number;
    grid?: boolean;
    flow?: boolean;
    onMove: (i: number) => void;
    onEnter: (i: number) => void;
    onBack?: () => void;
  }) {
    const nav = useListKeyboardNav<HTMLDivElement>({ count, active, onMove, onEnter, onBack, grid, flow });
    return (
      <div {...nav.props} data-testid="list">
        {Array.from({ length: count }, (_, i) => (
          <div key={i} data-nav-index={i} />
        ))}
      </div>
    );
  }

  it.each([
    ["ArrowUp", -1, 9],
    ["ArrowDown", -1, 0],
    ["Home", 5, 0],
    ["End", 5, 9],
    ["ArrowDown", 9, null],
    ["ArrowUp", 4, 3],
    ["ArrowLeft", 4, null],
  ])("10 items, %s from %i → %s", (k, active, want) => {
    const onMove = vi.fn();
    render(<List count={10} active={active} onMove={onMove} onEnter={() => {}} />);
    fireEvent.keyDown(screen.getByTestId("list"), { key: k });
    expect(onMove.mock.calls).toEqual(want === null ? [] : [[want]]);
  });

  it("right to left in a flow and rows in a grid", () => {
    const onMove = vi.fn();
    const { rerender } = render(<List count={10} active={4} flow onMove={onMove} onEnter={() => {}} />);
    fireEvent.keyDown(screen.getByTestId("list"), { key: "ArrowLeft" });
    fireEvent.keyDown(screen.getByTestId("list"), { key: "ArrowRight" });
    expect(onMove.mock.calls).toEqual([[5], [3]]);
    rerender(<List count={10} active={1} grid onMove={onMove} onEnter={() => {}} />);
    document.querySelectorAll<HTMLElement>("[data-nav-index]").forEach((el, i) => {
      Object.defineProperty(el, "offsetTop", { value: Math.floor(i / 4) * 50 });
    });
    fireEvent.keyDown(screen.getByTestId("list"), { key: "ArrowDown" });
    expect(onMove.mock.calls.at(-1)).toEqual([5]);
  });

  it("Enter takes the active item (0 without one), Backspace goes back, modified keys are left alone", () => {
    const onEnter = vi.fn();
    const onBack = vi.fn();
    const onMove = vi.fn();
    render(<List count={3} active={-1} onMove={onMove} onEnter={onEnter} onBack={onBack} />);
    const list = screen.getByTestId("list");
    fireEvent.keyDown(list, { key: "Enter" });
    fireEvent.keyDown(list, { key: "Backspace" });
    fireEvent.keyDown(list, { key: "ArrowDown", ctrlKey: true });
    expect(onEnter.mock.calls).toEqual([[0]]);
    expect(onBack).toHaveBeenCalledTimes(1);
    expect(onMove).not.toHaveBeenCalled();
    expect(list.getAttribute("tabindex")).toBe("-1");
    expect(list.hasAttribute("data-keynav")).toBe(true);
  });

  it("while number-jump digits are typed Enter goes on to the jump", () => {
    const onEnter = vi.fn();
    useNumberJumpStore.setState({ digits: "2" });
    render(<List count={3} active={1} onMove={() => {}} onEnter={onEnter} />);
    expect(fireEvent.keyDown(screen.getByTestId("list"), { key: "Enter" })).toBe(true);
    expect(onEnter).not.toHaveBeenCalled();
  });
});

describe("StopLiveConfirm", () => {
  function open(presetId?: string) {
    act(() => void st().askStopLive(presetId));
  }

  beforeEach(() => vi.useFakeTimers());

  it("shows its texts with the keyboard on “متابعة البث”; Enter stops that preset, a held Enter does nothing", () => {
    const onStop = vi.fn();
    render(<StopLiveConfirm onStop={onStop} />);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    open("b");
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.textContent).toContain("إيقاف البث؟");
    expect(dialog.textContent).toContain("ستتوقف شاشة العرض أمام الحاضرين.");
    expect(screen.getByTestId("stop-live-confirm-button").textContent).toBe("إيقاف البث (Enter)");
    expect(document.activeElement?.textContent).toBe("متابعة البث (Esc)");
    act(() => void key("Enter", { repeat: true }));
    expect(onStop).not.toHaveBeenCalled();
    act(() => void key("Enter"));
    expect(onStop).toHaveBeenCalledWith("b");
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("Escape, the scrim and 8 s without an answer cancel", () => {
    const onStop = vi.fn();
    render(<StopLiveConfirm onStop={onStop} />);
    open();
    act(() => void key("Escape"));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    open();
    fireEvent.click(screen.getByTestId("stop-live-scrim"));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    open();
    act(() => void vi.advanceTimersByTime(7990));
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    act(() => void vi.advanceTimersByTime(20));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(onStop).not.toHaveBeenCalled();
  });

  it("while open no other shortcut runs; confirming without a preset takes every preset off air", () => {
    useAppStore.setState({
      outputPresets: [preset("a", { isLive: true }), preset("b", { isLive: true })],
      isLive: true,
    });
    renderHook(() => useGlobalShortcuts());
    render(<StopLiveConfirm onStop={(id) => st().stopLiveOutput(id)} />);
    open();
    act(() => {
      key("ArrowDown");
      key("1", { ctrlKey: true });
    });
    expect(st().selectedVirtualIndex).toBe(-1);
    expect(st().outputPresets[0].screenMode).toBeUndefined();
    act(() => void key("Enter"));
    expect(st().outputPresets.map((p) => p.isLive)).toEqual([false, false]);
    expect(st().isLive).toBe(false);
  });
});

describe("presets and going live", () => {
  it("stopLiveOutput: a live preset off, an off one untouched, an unknown id everything off", () => {
    useAppStore.setState({
      outputPresets: [preset("a", { isLive: true }), preset("b"), preset("c", { isLive: true })],
      isLive: true,
    });
    st().stopLiveOutput("a");
    expect(st().outputPresets.map((p) => p.isLive)).toEqual([false, false, true]);
    st().stopLiveOutput("b");
    expect(st().outputPresets.map((p) => p.isLive)).toEqual([false, false, true]);
    st().stopLiveOutput("zzz");
    expect(st().outputPresets.map((p) => p.isLive)).toEqual([false, false, false]);
    expect(st().liveSessionStartTime).toBeNull();
  });

  it("a new preset takes the console's screen only when no other preset has it", () => {
    useAppStore.setState({ outputPresets: [preset("a")] });
    st().addOutputPreset();
    expect(st().outputPresets[1].screenTarget).toBe("current-screen");
    st().addOutputPreset();
    expect(st().outputPresets[2].screenTarget).toBe("none");
  });

  it("startLive and goLive do not put a preset aimed at none on air, but goLive takes one off", () => {
    useAppStore.setState({ outputPresets: [preset("a", { screenTarget: "none" })] });
    st().startLive();
    st().goLive();
    renderHook(() => useGlobalShortcuts());
    key("Enter");
    key(" ");
    handleOutputKey({ key: "Enter" });
    expect(st().outputPresets[0].isLive).toBe(false);
    expect(st().isLive).toBe(false);
    useAppStore.setState({ outputPresets: [preset("a", { screenTarget: "none", isLive: true })], isLive: true });
    st().goLive();
    expect(st().outputPresets[0].isLive).toBe(false);
  });
});
