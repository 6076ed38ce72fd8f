// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { resolveLiturgicalDay } from "../content/liturgicalDay";
import { freshStore } from "../content/store/store.fixture";
import { CalendarGrid, copticEpagomenalDays, copticMonthCells, gregorianMonthCells } from "./CalendarGrid";
import { LiturgyDatePicker } from "./LiturgyDatePicker";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("month cells", () => {
  it.each([
    // [kind, year, month, cells, [index, Gregorian key, main, sub]...]
    [
      "greg",
      2025,
      4,
      30,
      [
        [0, "2025-04-01", 1, "23"],
        [8, "2025-04-09", 9, "برمودة"],
        [29, "2025-04-30", 30, "22"],
      ],
    ],
    ["greg", 2024, 2, 29, [[28, "2024-02-29", 29, "21"]]],
    ["greg", 2025, 2, 28, [[27, "2025-02-28", 28, "21"]]],
    ["greg", 1900, 2, 28, []],
    ["greg", 2000, 2, 29, []],
    [
      "copt",
      1742,
      1,
      30,
      [
        [0, "2025-09-11", 1, "11"],
        [20, "2025-10-01", 21, "أكتوبر"],
      ],
    ],
    [
      "copt",
      1739,
      13,
      6,
      [
        [0, "2023-09-06", 1, "6"],
        [5, "2023-09-11", 6, "11"],
      ],
    ],
    ["copt", 1741, 13, 5, [[4, "2025-09-10", 5, "10"]]],
  ] as const)("%s %i-%i has %i cells", (kind, y, m, n, probes) => {
    const cells = kind === "greg" ? gregorianMonthCells(y, m) : copticMonthCells(y, m);
    expect(cells).toHaveLength(n);
    expect(cells.map((c) => c.main)).toEqual(Array.from({ length: n }, (_, i) => i + 1));
    for (const [i, key, main, sub] of probes) {
      const c = cells[i];
      expect(`${c.day.y}-${String(c.day.m).padStart(2, "0")}-${String(c.day.d).padStart(2, "0")}`).toBe(key);
      expect([c.main, c.sub]).toEqual([main, sub]);
    }
  });

  it.each([
    [1735, 6],
    [1736, 5],
    [1739, 6],
    [1740, 5],
    [1742, 5],
    [1743, 6],
  ])("Coptic year %i has %i epagomenal days", (y, n) => {
    expect(copticEpagomenalDays(y)).toBe(n);
    expect(copticMonthCells(y, 13)).toHaveLength(n);
  });
});

describe("CalendarGrid", () => {
  it("starts under the first day's weekday, marks the chosen day and today, and reports picks", () => {
    const onPick = vi.fn();
    // 1 April 2025 is a Tuesday: two empty cells before it.
    const { container } = render(
      <CalendarGrid cells={gregorianMonthCells(2025, 4)} selected="2025-04-20" today="2025-04-22" onPick={onPick} />,
    );
    const grid = container.querySelector("[data-calendar-grid]")!;
    const children = [...grid.children];
    expect(children.slice(0, 7).map((c) => c.textContent)).toEqual([
      "أحد",
      "اثنين",
      "ثلاثاء",
      "أربعاء",
      "خميس",
      "جمعة",
      "سبت",
    ]);
    expect(children.slice(7, 9).every((c) => c.tagName === "DIV" && c.textContent === "")).toBe(true);
    expect(children[9].getAttribute("data-date-key")).toBe("2025-04-01");
    const chosen = grid.querySelector('[data-date-key="2025-04-20"]')!;
    const today = grid.querySelector('[data-date-key="2025-04-22"]')!;
    expect(chosen.className).toContain("bg-primary");
    expect(today.className).toContain("border-primary");
    expect(today.className).not.toContain("bg-primary ");
    fireEvent.click(grid.querySelector('[data-date-key="2025-04-09"]')!);
    expect(onPick).toHaveBeenCalledWith("2025-04-09");
  });
});

describe("LiturgyDatePicker", () => {
  let store: ReturnType<typeof freshStore>;
  beforeEach(() => {
    store = freshStore();
  });

  const line = (n: 1 | 2) => document.querySelector(`[data-picker-line="${n}"]`)!.textContent;
  const button = () => screen.getByRole("button", { name: "اختيار اليوم" });

  it("shows 20 April 2025 per mode with the day's label", () => {
    const label = resolveLiturgicalDay({ y: 2025, m: 4, d: 20 }).label;
    expect(label).not.toBe("");
    store.setState({ liturgyDate: "2025-04-20", liturgyCalMode: "greg" });
    const { unmount } = render(<LiturgyDatePicker />);
    expect(line(1)).toBe("الأحد 20 أبريل 2025");
    expect(line(2)).toBe(`ميلادى · ${label}`);
    act(() => store.getState().setLiturgyCalMode("all"));
    expect(line(1)).toBe("كل الأيام");
    expect(line(2)).toBe("كل المناسبات والقراءات");
    unmount();

    store.setState({ liturgyCalMode: "copt" });
    render(<LiturgyDatePicker />);
    expect(line(1)).toBe("الأحد 12 برمودة 1741");
    expect(line(2)).toBe(`قبطى · ${label}`);
  });

  it("switches the popover to the Coptic month, wraps 13 months, and dims everything in 'all'", () => {
    store.setState({ liturgyDate: "2023-09-08", liturgyCalMode: "greg" });
    render(<LiturgyDatePicker />);
    fireEvent.click(button());
    const title = () => document.querySelector("[data-month-title]")!.textContent;
    const cellCount = () => document.querySelectorAll("[data-date-key]").length;
    expect(title()).toBe("سبتمبر 2023");
    fireEvent.click(screen.getByRole("radio", { name: "قبطى" }));
    expect(store.getState().liturgyCalMode).toBe("copt");
    expect(title()).toBe("النسيء 1739");
    expect(cellCount()).toBe(6);
    fireEvent.click(screen.getByRole("button", { name: "الشهر التالي" }));
    expect(title()).toBe("توت 1740");
    fireEvent.click(screen.getByRole("button", { name: "الشهر السابق" }));
    fireEvent.click(screen.getByRole("button", { name: "الشهر السابق" }));
    expect(title()).toBe("مسرى 1739");

    fireEvent.click(screen.getByRole("radio", { name: "كل الأيام" }));
    expect(store.getState().liturgyCalMode).toBe("all");
    const dimmed = document.querySelector("[data-dimmed]")!;
    expect(dimmed.className).toContain("opacity-30");
    expect(dimmed.className).toContain("pointer-events-none");
    expect(dimmed.getAttribute("aria-disabled")).toBe("true");
    // The kind shown stays Coptic in "all".
    expect(title()).toBe("مسرى 1739");
  });

  it("picks a day, closes on an outside press and on Escape", () => {
    store.setState({ liturgyDate: "2025-04-20" });
    render(
      <div>
        <LiturgyDatePicker />
        <p>outside</p>
      </div>,
    );
    fireEvent.click(button());
    fireEvent.click(document.querySelector('[data-date-key="2025-04-09"]')!);
    expect(store.getState().liturgyDate).toBe("2025-04-09");
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(button());
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(screen.queryByRole("dialog")).not.toBeNull();
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(button());
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("takes tomorrow as today from 17:00, from the popover and from the chip", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 11, 16, 17, 30));
    store.setState({ liturgyDate: "2026-12-10" });
    render(<LiturgyDatePicker />);
    const chip = () => document.querySelector("[data-today-chip]") as HTMLElement | null;
    expect(chip()!.getAttribute("title")).toBe("العودة إلى اليوم");
    expect(chip()!.textContent).toBe(" اليوم");

    fireEvent.click(button());
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "اليوم" }));
    expect(store.getState().liturgyDate).toBe("2026-12-17");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(chip()).toBeNull();
    // "اليوم" marks tomorrow's cell as today.
    fireEvent.click(button());
    expect(document.querySelector('[data-date-key="2026-12-17"]')!.className).toContain("border-primary");
    fireEvent.click(button());

    // The chip goes back to today without opening the popover; Enter does the same.
    act(() => store.getState().setLiturgyDate("2026-12-01"));
    fireEvent.click(chip()!);
    expect(store.getState().liturgyDate).toBe("2026-12-17");
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => store.getState().setLiturgyDate("2026-12-01"));
    fireEvent.keyDown(chip()!, { key: "Enter" });
    expect(store.getState().liturgyDate).toBe("2026-12-17");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
