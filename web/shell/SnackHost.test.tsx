// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { markOffline, markOnline } from "../notice/online";
import { showSnack } from "../notice/snack";
import { OFFLINE_TEXT, ONLINE_AGAIN_TEXT, SnackHost } from "./SnackHost";

const shown = () => screen.queryByTestId("snack")?.textContent ?? null;
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  markOnline();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  markOnline();
});

describe("SnackHost", () => {
  it("shows one message; a second within 4 s replaces it and stays 4 s from its own arrival", async () => {
    render(<SnackHost />);
    act(() => showSnack("أول"));
    await wait(3000);
    act(() => showSnack("ثانٍ", "error"));
    expect(shown()).toBe("ثانٍ");
    expect(screen.getByTestId("snack").dataset.kind).toBe("error");
    await wait(3999);
    expect(shown()).toBe("ثانٍ");
    await wait(1);
    expect(shown()).toBeNull();
  });

  it("a click removes the message", async () => {
    render(<SnackHost />);
    act(() => showSnack("انقر"));
    fireEvent.click(screen.getByTestId("snack"));
    expect(shown()).toBeNull();
  });

  it("is a polite status region above everything", () => {
    render(<SnackHost />);
    const region = screen.getByRole("status");
    expect([region.getAttribute("aria-live"), region.style.zIndex, region.getAttribute("dir")]).toEqual([
      "polite",
      "300",
      "rtl",
    ]);
  });

  it.each([
    ["online", () => {}],
    ["offline", () => markOffline()],
  ])("does not announce the state at its first render (%s)", async (_name, setUp) => {
    setUp();
    render(<SnackHost />);
    await wait(0);
    expect(shown()).toBeNull();
  });

  it("announces going offline and coming back after the first render", async () => {
    render(<SnackHost />);
    act(() => markOffline());
    expect(shown()).toBe(OFFLINE_TEXT);
    expect(screen.getByTestId("snack").dataset.kind).toBe("offline");
    act(() => markOnline());
    expect(shown()).toBe(ONLINE_AGAIN_TEXT);
  });

  it("drops snacks sent while it is not mounted", async () => {
    const { unmount } = render(<SnackHost />);
    unmount();
    act(() => showSnack("ضائع"));
    render(<SnackHost />);
    expect(shown()).toBeNull();
  });
});
