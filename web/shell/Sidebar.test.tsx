// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { freshStore } from "../content/store/store.fixture";
import { useAppStore, type Section } from "../content/store";
import { BroadcastAllIcon, BroadcastIcon } from "../ui/BroadcastIcons";
import { Sidebar } from "./Sidebar";

beforeEach(() => {
  freshStore();
});
afterEach(cleanup);

const tinted = (container: HTMLElement) =>
  [...container.querySelectorAll<HTMLButtonElement>("button[data-section]")]
    .filter((b) => /bg-(primary|rose-500)\//.test(b.className))
    .map((b) => `${b.dataset.section}:${b.className.includes("rose") ? "rose" : "primary"}`);

describe("Sidebar", () => {
  it.each<[Section, string[]]>([
    ["songs", ["songs:primary"]],
    ["help", ["help:rose"]],
    ["settings", ["settings:primary"]],
  ])("with %s active only that button is tinted", (section, expected) => {
    useAppStore.setState({ activeSection: section });
    const { container } = render(<Sidebar />);
    expect(tinted(container)).toEqual(expected);
  });

  it("a click switches the section, settings sits after the divider", () => {
    const { container } = render(<Sidebar />);
    const buttons = [...container.querySelectorAll<HTMLButtonElement>("button[data-section]")];
    expect(buttons.map((b) => b.dataset.section)).toEqual(["songs", "bible", "playlists", "media", "help", "settings"]);
    expect(container.querySelector("nav")?.dataset.tour).toBe("sidebar");
    fireEvent.click(buttons[3]);
    expect(useAppStore.getState().activeSection).toBe("media");
  });
});

describe("broadcast icons", () => {
  it.each([
    [18, (18 * 51) / 29],
    [29, 51],
  ])("BroadcastAllIcon at %i is %f wide", (size, width) => {
    const { container } = render(<BroadcastAllIcon size={size} />);
    const svg = container.querySelector("svg")!;
    expect(Number(svg.getAttribute("height"))).toBe(size);
    expect(Number(svg.getAttribute("width"))).toBeCloseTo(width, 5);
    expect(svg.getAttribute("viewBox")).toBe("0 0 51 29");
  });

  it("at 18 the wide icon is about 31.7 px wide", () => {
    const { container } = render(<BroadcastAllIcon />);
    expect(Number(container.querySelector("svg")!.getAttribute("width"))).toBeCloseTo(31.66, 1);
  });

  it.each([false, true])("stop=%s draws a square only when stopping", (stop) => {
    const { container } = render(<BroadcastIcon stop={stop} />);
    expect(container.querySelector('rect[width="8.8335"]') !== null).toBe(stop);
    expect(container.querySelector("svg")!.getAttribute("aria-hidden")).toBe("true");
  });
});
