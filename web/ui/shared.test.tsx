// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { formatLiveClock } from "./liveClock";
import { placeTooltip, Tooltip } from "./Tooltip";
import { SuccessMessage } from "./SuccessMessage";

afterEach(cleanup);

describe("formatLiveClock", () => {
  it.each([
    [0, "00:00"],
    [999, "00:00"],
    [59_000, "00:59"],
    [(59 * 60 + 59) * 1000, "59:59"],
    [3600_000, "1:00:00"],
    [(3600 + 2 * 60 + 5) * 1000 + 700, "1:02:05"],
    [(12 * 3600 + 5) * 1000, "12:00:05"],
  ])("%i ms → %s", (ms, want) => expect(formatLiveClock(ms)).toBe(want));
});

describe("placeTooltip", () => {
  const view = { width: 1000, height: 600 };
  const size = { width: 100, height: 20 };
  it.each([
    ["left", { left: 400, top: 300, width: 40, height: 40 }, { left: 292, top: 310 }],
    ["right", { left: 400, top: 300, width: 40, height: 40 }, { left: 448, top: 310 }],
    ["top", { left: 400, top: 300, width: 40, height: 40 }, { left: 370, top: 272 }],
    ["bottom", { left: 400, top: 300, width: 40, height: 40 }, { left: 370, top: 348 }],
    // at the window's left edge a "left" tooltip is pushed to 6 px
    ["left", { left: 0, top: 300, width: 40, height: 40 }, { left: 6, top: 310 }],
    ["right", { left: 960, top: 300, width: 40, height: 40 }, { left: 894, top: 310 }],
    ["top", { left: 400, top: 0, width: 40, height: 10 }, { left: 370, top: 6 }],
    ["bottom", { left: 400, top: 590, width: 40, height: 10 }, { left: 370, top: 574 }],
  ] as const)("%s of %j → %j", (side, trigger, want) => {
    expect(placeTooltip(trigger, size, side, view)).toEqual(want);
  });
});

describe("Tooltip", () => {
  it("draws into the body at level 9999 while hovered, and hides on a press or a scroll", () => {
    const { container } = render(
      <div style={{ overflow: "hidden" }}>
        <Tooltip content="تلميح" side="bottom" className="extra">
          <button>زر</button>
        </Tooltip>
      </div>,
    );
    const wrap = container.querySelector(".extra")!;
    fireEvent.mouseEnter(wrap);
    const tip = screen.getByRole("tooltip");
    expect(tip.parentElement).toBe(document.body);
    expect(tip.style.zIndex).toBe("9999");
    act(() => {
      document.dispatchEvent(new Event("scroll"));
    });
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.mouseEnter(wrap);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.mouseEnter(wrap);
    fireEvent.mouseLeave(wrap);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});

describe("SuccessMessage", () => {
  it("shows the message, and the second line only when given", () => {
    const { container, rerender } = render(<SuccessMessage message="تم الحفظ" />);
    expect(container.querySelectorAll("p")).toHaveLength(1);
    rerender(<SuccessMessage message="تم الحفظ" sub="في حسابك" />);
    expect([...container.querySelectorAll("p")].map((p) => p.textContent)).toEqual(["تم الحفظ", "في حسابك"]);
  });
});
