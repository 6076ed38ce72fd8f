// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { SlideTile, slideBadgeText } from "./SlideTile";

beforeEach(() => {
  freshStore();
});
afterEach(cleanup);

describe("slideBadgeText", () => {
  it.each([
    [{ id: "a", content: "x", slideType: "chorus" as const }, 0, undefined, "ق"],
    [{ id: "a", content: "x", slideType: "chorus" as const }, 0, 3, "3"],
    [{ id: "a", content: "x", slideType: "verse" as const }, 4, undefined, "5"],
    [{ id: "a", content: "x" }, 1, 7, "7"],
  ])("%j at %i with verse %s → %s", (slide, index, verse, want) => {
    expect(slideBadgeText(slide, index, verse)).toBe(want);
  });
});

describe("SlideTile", () => {
  it("turns from the primary to the live colour when an output goes live, and back", () => {
    const { container } = render(
      <SlideTile slide={{ id: "s", content: "سطر\nثانٍ" }} index={0} isActive onClick={() => {}} />,
    );
    const tile = container.querySelector("button")!;
    expect(tile.className).toContain("border-r-primary");
    expect(tile.dataset.onAir).toBeUndefined();
    act(() => useAppStore.setState({ isLive: true }));
    expect(tile.className).toContain("border-r-live");
    expect(tile.dataset.onAir).toBe("true");
    expect(container.querySelector("p")!.className).toContain("text-live");
    act(() => useAppStore.setState({ isLive: false }));
    expect(tile.className).toContain("border-r-primary");
  });

  it("an idle tile is not tinted, and live does not tint it", () => {
    useAppStore.setState({ isLive: true });
    const { container } = render(
      <SlideTile
        slide={{ id: "s", content: "x", slideType: "chorus" }}
        index={0}
        isActive={false}
        onClick={() => {}}
      />,
    );
    expect(container.querySelector("button")!.className).toContain("border-r-transparent");
    expect(container.querySelector("[data-slide-badge]")!.className).toContain("orange");
  });

  it("an image slide shows only its image; a press calls onClick", () => {
    const onClick = vi.fn();
    const { container } = render(
      <SlideTile
        slide={{ id: "s", content: "نص", background: "/a.png" }}
        index={0}
        isActive={false}
        onClick={onClick}
      />,
    );
    expect(container.querySelector("img")!.getAttribute("src")).toBe("/a.png");
    expect(container.textContent).not.toContain("نص");
    container.querySelector("button")!.click();
    expect(onClick).toHaveBeenCalledOnce();
  });
});
