// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { LiveBadge } from "./LiveBadge";
import { pageSeen, setCoveredBy } from "./pageSeen";

let visibility: DocumentVisibilityState = "visible";
let focused = true;
vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
vi.spyOn(document, "hasFocus").mockImplementation(() => focused);

afterEach(() => {
  visibility = "visible";
  focused = true;
  act(() => {
    setCoveredBy("a", false);
    setCoveredBy("b", false);
  });
});

const blur = () => act(() => void ((focused = false), window.dispatchEvent(new Event("blur"))));
const focus = () => act(() => void ((focused = true), window.dispatchEvent(new Event("focus"))));
const hide = () => act(() => void ((visibility = "hidden"), document.dispatchEvent(new Event("visibilitychange"))));
const show = () => act(() => void ((visibility = "visible"), document.dispatchEvent(new Event("visibilitychange"))));
const cover = (id: string, on: boolean) => act(() => setCoveredBy(id, on));

function pulse() {
  const { container } = render(<LiveBadge />);
  const svg = container.querySelector("svg.live-pulse") as SVGElement;
  return () => svg.style.animationPlayState;
}

describe("the live badge's pulse while the page cannot be seen", () => {
  it("pauses while the page is hidden and runs again when it is shown", () => {
    const state = pulse();
    expect(state()).toBe("");
    hide();
    expect(pageSeen()).toBe(false);
    expect(state()).toBe("paused");
    show();
    expect(state()).toBe("");
  });

  it("pauses under a covering output once the console loses focus, and runs when it is in front again", () => {
    const state = pulse();
    cover("a", true);
    // The operator still has the console in front: it is seen.
    expect(state()).toBe("");
    blur();
    expect(state()).toBe("paused");
    focus();
    expect(state()).toBe("");
    blur();
    expect(state()).toBe("paused");
    cover("a", false);
    expect(state()).toBe("");
  });

  it("stays paused until the last covering output is gone; a blur alone does not pause", () => {
    const state = pulse();
    blur();
    expect(state()).toBe("");
    cover("a", true);
    cover("b", true);
    expect(state()).toBe("paused");
    cover("a", false);
    expect(state()).toBe("paused");
    cover("b", false);
    expect(state()).toBe("");
  });
});
