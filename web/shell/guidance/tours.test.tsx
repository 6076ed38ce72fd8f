// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AdvancedTour, SimpleTour, placeTourBox, type TourRect } from "./tours";

const rect = (left: number, top: number, width: number, height: number): TourRect => ({
  left,
  top,
  width,
  height,
  right: left + width,
  bottom: top + height,
});
const VIEW = { width: 1200, height: 800 };

afterEach(cleanup);

describe("placeTourBox", () => {
  it.each([
    ["no target", null, "left", { top: 315, left: 450, origin: "center center" }],
    ["center", rect(100, 100, 50, 50), "center", { top: 315, left: 450, origin: "center center" }],
    ["right", rect(100, 200, 200, 100), "right", { top: 190, left: 330, origin: "left top" }],
    ["left", rect(700, 200, 200, 100), "left", { top: 190, left: 370, origin: "right top" }],
    // centred on the spotlight's left edge: 10 px left of the target's centre
    ["top", rect(500, 500, 200, 100), "top", { top: 300, left: 440, origin: "center bottom" }],
    ["bottom", rect(500, 100, 200, 100), "bottom", { top: 230, left: 440, origin: "center top" }],
    // near the right edge: 12 px from it, over the target
    ["right at the edge", rect(1000, 200, 150, 100), "right", { top: 190, left: 888, origin: "left top" }],
    // very tall: the top clamped so the assumed 170-px box ends 12 px above the bottom
    ["left, very tall", rect(700, 700, 200, 900), "left", { top: 618, left: 370, origin: "right top" }],
    ["left at the left edge", rect(20, -50, 100, 100), "left", { top: 12, left: 12, origin: "right top" }],
  ] as const)("%s", (_n, r, placement, expected) => {
    expect(placeTourBox(r, placement, 300, 170, VIEW)).toEqual(expected);
  });
});

function target(attr: string, value: string, r: TourRect) {
  const el = document.createElement("div");
  el.setAttribute(attr, value);
  el.getBoundingClientRect = () => ({ ...r, x: r.left, y: r.top, toJSON: () => ({}) }) as DOMRect;
  document.body.appendChild(el);
  return el;
}

describe("the tours", () => {
  it("a missing target dims the whole window and centres the box", () => {
    render(<AdvancedTour onClose={() => {}} />);
    const spot = screen.getByTestId("tour-spotlight");
    expect(spot.tagName).toBe("DIV");
    expect(spot.className).toContain("bg-black/60");
    const box = document.querySelector<HTMLElement>("[data-tour-box]")!;
    expect([box.style.top, box.style.left]).toEqual([
      `${window.innerHeight / 2 - 85}px`,
      `${window.innerWidth / 2 - 150}px`,
    ]);
  });

  it("a target gets the hole with the tour's radius and follows a resize", () => {
    const el = target("data-tour-simple", "search", rect(100, 50, 300, 40));
    render(<SimpleTour onClose={() => {}} />);
    const hole = () => document.querySelector("[data-hole]")!;
    expect(["x", "y", "width", "height", "rx"].map((a) => hole().getAttribute(a))).toEqual([
      "90",
      "40",
      "320",
      "60",
      "10",
    ]);
    el.getBoundingClientRect = () => ({ ...rect(200, 60, 300, 40), x: 200, y: 60, toJSON: () => ({}) }) as DOMRect;
    act(() => void window.dispatchEvent(new Event("resize")));
    expect(hole().getAttribute("x")).toBe("190");
    el.remove();
  });

  it("walks the simple steps; the last has an empty skip and تمام; a click outside the box closes", () => {
    const onClose = vi.fn();
    render(<SimpleTour onClose={onClose} />);
    expect(screen.getByTestId("tour-title").textContent).toBe("ابحث عن أي محتوى");
    fireEvent.click(screen.getByTestId("tour-next"));
    fireEvent.click(screen.getByTestId("tour-next"));
    expect(screen.getByTestId("tour").getAttribute("data-step")).toBe("simple-tabs");
    expect(screen.getByTestId("tour-skip").textContent).toBe("");
    expect(screen.getByTestId("tour-next").textContent?.trim()).toBe("تمام");
    expect(screen.getByTestId("tour-dots").querySelectorAll("[data-state=done]")).toHaveLength(2);
    fireEvent.click(screen.getByTestId("tour-description"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("tour"));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId("tour-next"));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("the advanced tour's live step names both buttons in straight quotes", () => {
    render(<AdvancedTour onClose={() => {}} />);
    for (let i = 0; i < 4; i++) fireEvent.click(screen.getByTestId("tour-next"));
    expect(screen.getByTestId("tour-description").textContent).toBe(
      'اختر شاشة العرض من القائمة، ثم اضغط "بث الشاشة" بجانبها لبدء العرض عليها. "بث جميع الشاشات" في الشريط العلوي يبث كل المشاهد دفعةً واحدة.',
    );
  });
});
