// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshStore } from "../../content/store/store.fixture";
import { timerLabel } from "../../render/onAir";
import { TimerOverlayView } from "../../render/toolOverlays";
import { ToolPreview, ToolsOverlay } from "./ToolsOverlay";
import { TimerTicker } from "./ticker";

const store = freshStore();
const st = () => store.getState();

// The console's runtime runs the ticker; here one runs beside the panel.
let ticker = new TimerTicker();
beforeEach(() => {
  freshStore();
  vi.useFakeTimers();
  ticker = new TimerTicker();
  ticker.start();
});
afterEach(() => {
  ticker.stop();
  cleanup();
  vi.useRealTimers();
});

describe("clock label", () => {
  it.each([
    [59, "00:59"],
    [3600, "1:00:00"],
    [36_000, "10:00:00"],
  ])("%i s → %s", (n, label) => expect(timerLabel(n)).toBe(label));
});

describe("the one ticker", () => {
  it("ticks once per second whether the panel is open, closed or opened again", () => {
    render(<ToolsOverlay />);
    act(() => st().startTimer());
    act(() => vi.advanceTimersByTime(3000));
    expect(st().timerSeconds).toBe(3);
    act(() => st().setActiveToolOverlay("timer"));
    act(() => vi.advanceTimersByTime(2000));
    expect(st().timerSeconds).toBe(5);
    expect(document.querySelector("[data-timer-label]")!.textContent).toBe("00:05");
    act(() => st().setActiveToolOverlay(null));
    act(() => st().setActiveToolOverlay("timer"));
    act(() => vi.advanceTimersByTime(1000));
    expect(st().timerSeconds).toBe(6);
  });

  it("a one-minute countdown paused at 0:30 and started again ends at 0 after 30 more seconds and stops", () => {
    render(<ToolsOverlay />);
    act(() => st().setActiveToolOverlay("timer"));
    fireEvent.click(screen.getByText("تنازلي ↓"));
    fireEvent.click(screen.getByText("1 د"));
    expect(st().timerSeconds).toBe(60);
    fireEvent.click(screen.getByText("تشغيل"));
    expect(st().activeToolOverlay).toBeNull();
    act(() => vi.advanceTimersByTime(30_000));
    expect(st().timerSeconds).toBe(30);
    act(() => st().pauseTimer());
    act(() => vi.advanceTimersByTime(5000));
    expect(st().timerSeconds).toBe(30);
    act(() => st().startTimer());
    act(() => vi.advanceTimersByTime(29_000));
    expect([st().timerSeconds, st().timerRunning]).toEqual([1, true]);
    act(() => vi.advanceTimersByTime(1000));
    expect([st().timerSeconds, st().timerRunning]).toEqual([0, false]);
    act(() => vi.advanceTimersByTime(3000));
    expect(st().timerSeconds).toBe(0);
  });
});

describe("instruction controls", () => {
  it("the area is filled from the store on opening and each input stores sanitised markup", () => {
    st().setInstructionHtml("<b>قفوا</b>");
    render(<ToolsOverlay />);
    act(() => st().setActiveToolOverlay("instruction"));
    const area = document.querySelector("[data-instruction-editor]") as HTMLDivElement;
    expect(area.innerHTML).toBe("<b>قفوا</b>");
    area.innerHTML = '<b>قفوا</b><img src="x" onerror="alert(1)">';
    fireEvent.input(area);
    expect(st().instructionHtml).toBe("<b>قفوا</b>");
    // The area keeps what was typed; the store holds the cleaned markup.
    expect(area.innerHTML).toContain("<img");
    fireEvent.click(screen.getByText("عرض"));
    expect([st().instructionRunning, st().activeToolOverlay]).toEqual([true, null]);
  });
});

describe("the timer's preview", () => {
  it("sets the title at 0.4 × the size, 12 apart, where the screens use 0.38 and 8", () => {
    // A 960 × 540 preview draws the design space at half size.
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
      width: 960,
      height: 540,
    } as DOMRect);
    store.setState({ timerTitle: "الوقت", timerTitlePosition: "above", timerFontSize: 100 });
    render(<ToolPreview type="timer" />);
    const overlay = document.querySelector("[data-tool-preview] [data-timer-overlay]") as HTMLElement;
    expect(overlay.style.gap).toBe("6px");
    expect((overlay.firstElementChild as HTMLElement).style.fontSize).toBe("20px");
    cleanup();
    render(
      <TimerOverlayView
        overlay={{ label: "00:01", bgColor: "#000", fontSize: 100, title: "الوقت", titlePosition: "above" }}
      />,
    );
    const screenTimer = document.querySelector("[data-timer-overlay]") as HTMLElement;
    expect(screenTimer.style.gap).toBe("8px");
    expect((screenTimer.firstElementChild as HTMLElement).style.fontSize).toBe("38px");
  });
});
