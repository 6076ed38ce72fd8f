// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { OutputPreset } from "../content/model";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { LiveStrip, MISSING_SCREEN_NOTE_MS } from "./LiveStrip";

const preset = (id: string, patch: Partial<OutputPreset> = {}): OutputPreset => ({
  id,
  name: `مشهد ${id}`,
  screenTarget: "external-window",
  templateId: null,
  layerVisibility: {},
  isLive: false,
  ...patch,
});
const liveAllButtons = () =>
  screen
    .getAllByRole("button")
    .filter((b) => /بث|إيقاف الكل/.test(b.textContent ?? "") && b.closest("[dir=rtl]") === null);

beforeEach(() => {
  freshStore();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("LiveStrip", () => {
  it("one live, one waiting, one without a screen: two buttons, and the note for 3.2 s", () => {
    vi.useFakeTimers();
    useAppStore.setState({
      outputPresets: [preset("a", { isLive: true }), preset("b"), preset("c", { screenTarget: "none" })],
      activePresetId: "a",
      isLive: true,
    });
    render(<LiveStrip />);
    expect(liveAllButtons().map((b) => [b.textContent, b.title])).toEqual([
      ["بث الكل (1)", "بث باقي الشاشات"],
      ["إيقاف الكل (1)", "إيقاف بث جميع الشاشات"],
    ]);
    fireEvent.click(liveAllButtons()[0]);
    expect(useAppStore.getState().outputPresets.map((p) => p.isLive)).toEqual([true, true, false]);
    expect(screen.getByRole("status").textContent).toBe("مشهد c — اختر شاشة العرض أولاً");
    act(() => vi.advanceTimersByTime(MISSING_SCREEN_NOTE_MS - 1));
    expect(screen.queryByRole("status")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("with every preset live one red button takes all off", () => {
    useAppStore.setState({
      outputPresets: [preset("a", { isLive: true }), preset("b", { isLive: true })],
      activePresetId: "a",
      isLive: true,
    });
    render(<LiveStrip />);
    const [only, ...rest] = liveAllButtons();
    expect(rest).toEqual([]);
    expect(only.textContent).toBe("إيقاف الكل (2)");
    expect(only.className).toContain("bg-red-600");
    fireEvent.click(only);
    expect(useAppStore.getState().outputPresets.map((p) => p.isLive)).toEqual([false, false]);
  });

  it("nothing live: one button for the waiting presets, disabled without an active preset", () => {
    useAppStore.setState({ outputPresets: [preset("a"), preset("b")], activePresetId: "gone" });
    render(<LiveStrip />);
    const [only] = liveAllButtons();
    expect([only.textContent, only.title]).toEqual(["بث جميع الشاشات (2)", "بث جميع الشاشات"]);
    expect(only).toHaveProperty("disabled", true);
  });

  it("the session clock reads 1:00:05 after an hour and five seconds", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-12-16T10:00:00Z"));
    useAppStore.setState({
      outputPresets: [preset("a", { isLive: true })],
      activePresetId: "a",
      isLive: true,
      liveSessionStartTime: Date.now() - 3_600_000,
    });
    render(<LiveStrip />);
    expect(screen.getByTestId("live-clock").textContent).toBe("1:00:00");
    act(() => vi.advanceTimersByTime(5000));
    expect(screen.getByTestId("live-clock").textContent).toBe("1:00:05");
  });

  it.each([
    [true, 3, "3"],
    [false, 3, null],
    [true, 0, null],
  ])("remote enabled %s with %i phones: badge %s", (remoteEnabled, remoteConnectedCount, badge) => {
    useAppStore.setState({ remoteEnabled, remoteConnectedCount });
    render(<LiveStrip />);
    expect(screen.queryByTestId("remote-count")?.textContent ?? null).toBe(badge);
  });

  it("an active tool shows its stop badge, which stops it without opening the tool", () => {
    useAppStore.setState({ timerRunning: true });
    render(<LiveStrip />);
    fireEvent.click(screen.getByRole("button", { name: "إيقاف" }));
    expect(useAppStore.getState().timerRunning).toBe(false);
    expect(useAppStore.getState().activeToolOverlay).toBeNull();
  });

  it.each([
    ["download", "سجّل دخولك لتحميل الموسيقى التصويرية والاستماع إليها بدون إنترنت."],
    ["create", "سجّل دخولك لإضافة ترانيمك الخاصة وحفظها في حسابك."],
    ["play", "سجّل دخولك للاستماع إلى الموسيقى التصويرية المصاحبة للترانيم."],
  ] as const)("a sign-in request for %s shows the prompt until it is answered", (reason, text) => {
    render(<LiveStrip />);
    expect(screen.queryByTestId("signin-required")).toBeNull();
    act(() => useAppStore.getState().requestSignIn(reason));
    const prompt = screen.getByTestId("signin-required");
    expect(prompt.textContent).toContain("تسجيل الدخول مطلوب");
    expect(prompt.textContent).toContain(text);
    fireEvent.click(screen.getByRole("button", { name: "ليس الآن" }));
    expect(useAppStore.getState().signInRequest).toBeNull();
    expect(screen.queryByTestId("signin-required")).toBeNull();
    expect(screen.queryByTestId("login-dialog")).toBeNull();
  });

  it("the prompt's sign-in button clears the request and opens the sign-in dialog", () => {
    render(<LiveStrip />);
    act(() => useAppStore.getState().requestSignIn("create"));
    fireEvent.click(within(screen.getByTestId("signin-required")).getByRole("button", { name: "تسجيل الدخول" }));
    expect(useAppStore.getState().signInRequest).toBeNull();
    expect(screen.queryByTestId("signin-required")).toBeNull();
    screen.getByTestId("login-dialog");
  });

  it("signed in, a sign-in request shows no prompt", () => {
    useAppStore.getState().setAuth(true, "Mina");
    render(<LiveStrip />);
    act(() => useAppStore.getState().requestSignIn("play"));
    expect(screen.queryByTestId("signin-required")).toBeNull();
  });
});
