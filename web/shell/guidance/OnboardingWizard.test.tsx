// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const fakes = vi.hoisted(() => ({
  google: vi.fn(),
  email: vi.fn(),
  captcha: { token: "tok", pending: false, renew: vi.fn() },
}));
vi.mock("../../services/cloud/googleAuth", () => ({ signInWithGoogle: () => fakes.google() }));
vi.mock("../../services/cloud/auth", () => ({ signInWithEmail: (...a: unknown[]) => fakes.email(...a) }));
vi.mock("../../account/signin/captcha", () => ({
  useCaptcha: () => ({ ...fakes.captcha, setToken: () => {}, resetKey: 0 }),
  CaptchaFrame: () => <div data-testid="captcha" />,
}));
vi.mock("./UiZoomIntroDialog", () => ({ UiZoomIntroDialog: () => null }));
vi.mock("../../ui/appVersion", () => ({ useAppVersion: () => "1.2.6" }));

import { useAppStore } from "../../content/store";
import { freshStore } from "../../content/store/store.fixture";
import { markOffline, markOnline } from "../../notice/online";
import { StatusBar } from "../StatusBar";
import { OnboardingWizard } from "./OnboardingWizard";

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const click = (id: string) => act(() => void fireEvent.click(screen.getByTestId(id)));
const shown = (id: string) => screen.queryByTestId(id) !== null;
const tourStep = () => screen.queryByTestId("tour")?.getAttribute("data-step") ?? null;

// One fake clock for the whole file: the animation library keeps its frame loop scheduled on the
// clock it first saw, so a clock swapped between tests would leave step changes half done.
beforeAll(() => vi.useFakeTimers());
afterAll(() => vi.useRealTimers());
beforeEach(() => {
  freshStore();
  localStorage.clear();
  fakes.google.mockReset();
  fakes.email.mockReset();
  fakes.captcha.pending = false;
  fakes.captcha.renew.mockReset();
  markOnline();
});
afterEach(async () => {
  cleanup();
  await vi.advanceTimersByTimeAsync(3000);
});

/** From step 1 to the account step, each move after the previous animation settled. */
async function toAccountStep() {
  await wait(400);
  await click("onboarding-start");
  await wait(500);
  await click("onboarding-next");
  await wait(500);
}

describe("guidance around the wizard", () => {
  it("first close starts the advanced tour 300 ms later; a reopened wizard's close starts none", async () => {
    render(<StatusBar />);
    await wait(400);
    expect(screen.getByTestId("onboarding-counter").textContent).toBe("1/3");
    await click("onboarding-close");
    expect(localStorage.getItem("onboarding-done")).toBe("1");
    expect(localStorage.getItem("ui-zoom-intro-seen")).toBe("1");
    await wait(299);
    expect(tourStep()).toBeNull();
    await wait(1);
    expect(tourStep()).toBe("sidebar");
    await click("tour-skip");
    await wait(300);
    expect(shown("tour")).toBe(false);

    await click("open-wizard");
    await wait(300);
    expect(screen.getByTestId("onboarding-counter").textContent).toBe("1/3");
    await click("onboarding-backdrop");
    await wait(2000);
    expect(shown("tour")).toBe(false);
  });

  it("the simple mode chosen on step 2 switches the layout at once and the simple tour follows", async () => {
    render(<StatusBar />);
    await wait(400);
    await click("onboarding-start");
    await wait(500);
    expect(screen.getByTestId("onboarding-counter").textContent).toBe("2/3");
    await click("onboarding-mode-simple");
    await click("onboarding-theme-light");
    expect([useAppStore.getState().appMode, useAppStore.getState().theme]).toEqual(["simple", "light"]);
    expect(screen.getByTestId("onboarding-mode-simple").getAttribute("aria-pressed")).toBe("true");
    await click("onboarding-next");
    await wait(500);
    await click("onboarding-skip");
    await wait(300);
    expect(tourStep()).toBe("simple-search");
  });

  it("each opening starts afresh on step 1 with empty fields", async () => {
    localStorage.setItem("onboarding-done", "1");
    render(<StatusBar />);
    await click("open-wizard");
    await toAccountStep();
    fireEvent.change(screen.getByTestId("onboarding-email"), { target: { value: "a@b.c" } });
    await click("onboarding-close");
    // reopened while the closed one still leaves: a new wizard beside it, the old one inert
    await click("open-wizard");
    const counters = screen.getAllByTestId("onboarding-counter");
    expect(counters.map((c) => c.textContent)).toEqual(["3/3", "1/3"]);
    expect(counters[0].closest("[data-testid=onboarding-wizard]")?.hasAttribute("inert")).toBe(true);
    await wait(1000);
    expect(screen.getByTestId("onboarding-counter").textContent).toBe("1/3");
    await toAccountStep();
    expect((screen.getByTestId("onboarding-email") as HTMLInputElement).value).toBe("");
  });
});

describe("leaving", () => {
  const wizard = () => screen.queryByTestId("onboarding-wizard");

  it("a closed wizard plays its exit taking no click, then goes; so does the tour it starts", async () => {
    render(<StatusBar />);
    await wait(400);
    await click("onboarding-close");
    const leaving = wizard();
    expect(leaving?.hasAttribute("inert")).toBe(true);
    expect(leaving?.style.pointerEvents).toBe("none");
    // a second press on the leaving card closes nothing again (no second tour)
    fireEvent.click(screen.getByTestId("onboarding-close"));
    await wait(300);
    expect(tourStep()).toBe("sidebar");
    expect(screen.getAllByTestId("tour")).toHaveLength(1);
    await wait(1000);
    expect(wizard()).toBeNull();
    fireEvent.click(screen.getByTestId("tour-skip"));
    expect(screen.getByTestId("tour").hasAttribute("inert")).toBe(true);
    await wait(1000);
    expect(tourStep()).toBeNull();
  });

  it("the outgoing step slides out, taking no click, before the incoming one comes", async () => {
    render(<OnboardingWizard onClose={() => {}} />);
    await click("onboarding-start");
    expect(screen.getByTestId("onboarding-counter").textContent).toBe("2/3");
    const start = screen.getByTestId("onboarding-start");
    expect(start.closest("[data-leaving]")?.hasAttribute("inert")).toBe(true);
    expect(shown("onboarding-mode-simple")).toBe(false);
    // a move made while a step leaves changes only what follows
    await click("onboarding-next");
    await wait(199);
    expect(shown("onboarding-start")).toBe(true);
    await wait(1);
    expect(shown("onboarding-start")).toBe(false);
    expect(shown("onboarding-mode-simple")).toBe(false);
    expect(shown("onboarding-skip")).toBe(true);
    expect(document.querySelector("[data-leaving]")).toBeNull();
  });
});

describe("the account step", () => {
  function renderWizard() {
    const onClose = vi.fn();
    render(<OnboardingWizard onClose={onClose} />);
    return onClose;
  }

  it("a Google sign-in that timed out returns to the form without a message", async () => {
    const onClose = renderWizard();
    await toAccountStep();
    fakes.google.mockResolvedValue({ error: "انتهت المهلة", cancelled: true });
    await click("onboarding-google");
    await wait(0);
    expect(shown("onboarding-error")).toBe(false);
    expect((screen.getByTestId("onboarding-google") as HTMLButtonElement).disabled).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["an error result", () => Promise.resolve({ error: "رفض الخادم" }), "رفض الخادم"],
    ["an exception", () => Promise.reject(new Error("boom")), "فشل تسجيل الدخول بـ Google"],
  ])("a Google sign-in with %s shows its text", async (_n, answer, text) => {
    renderWizard();
    await toAccountStep();
    fakes.google.mockImplementation(answer);
    await click("onboarding-google");
    await wait(0);
    expect(screen.getByTestId("onboarding-error").textContent).toBe(text);
  });

  it("دخول does nothing while the captcha is pending; empty fields are named", async () => {
    fakes.captcha.pending = true;
    renderWizard();
    await toAccountStep();
    const submit = screen.getByTestId("onboarding-email-submit") as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    fireEvent.keyDown(screen.getByTestId("onboarding-password"), { key: "Enter" });
    expect(fakes.email).not.toHaveBeenCalled();
    cleanup();

    fakes.captcha.pending = false;
    renderWizard();
    await toAccountStep();
    fireEvent.change(screen.getByTestId("onboarding-email"), { target: { value: "a@b.c" } });
    await click("onboarding-email-submit");
    expect(screen.getByTestId("onboarding-error").textContent).toBe("أدخل البريد الإلكتروني وكلمة المرور");
    expect(fakes.email).not.toHaveBeenCalled();
  });

  it("a successful e-mail sign-in shows the success panel and closes 1.1 s later", async () => {
    const onClose = renderWizard();
    await toAccountStep();
    let answer!: (v: unknown) => void;
    fakes.email.mockReturnValue(new Promise((r) => (answer = r)));
    fireEvent.change(screen.getByTestId("onboarding-email"), { target: { value: "a@b.c" } });
    fireEvent.change(screen.getByTestId("onboarding-password"), { target: { value: "secret" } });
    fireEvent.keyDown(screen.getByTestId("onboarding-password"), { key: "Enter" });
    expect(fakes.email).toHaveBeenCalledWith("a@b.c", "secret", "tok");
    await wait(0);
    expect(shown("loading-spinner")).toBe(true);
    expect((screen.getByTestId("onboarding-email") as HTMLInputElement).disabled).toBe(true);
    await act(async () => answer({ user: { displayName: "مينا", email: "a@b.c" } }));
    expect(fakes.captcha.renew).toHaveBeenCalled();
    expect(shown("onboarding-success")).toBe(true);
    expect([useAppStore.getState().isSignedIn, useAppStore.getState().userName]).toEqual([true, "مينا"]);
    await wait(1099);
    expect(onClose).not.toHaveBeenCalled();
    await wait(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("a Google user without a name is named by the e-mail's first part; closing first drops the late close", async () => {
    const onClose = renderWizard();
    await toAccountStep();
    fakes.google.mockResolvedValue({ user: { displayName: "", email: "mina@example.com" } });
    await click("onboarding-google");
    await wait(0);
    expect(useAppStore.getState().userName).toBe("mina");
    await click("onboarding-close");
    cleanup();
    await wait(2000);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("offline, both sign-in buttons are refused", async () => {
    markOffline();
    renderWizard();
    await toAccountStep();
    fireEvent.change(screen.getByTestId("onboarding-email"), { target: { value: "a@b.c" } });
    fireEvent.change(screen.getByTestId("onboarding-password"), { target: { value: "x" } });
    await click("onboarding-google");
    await click("onboarding-email-submit");
    expect([fakes.google.mock.calls.length, fakes.email.mock.calls.length]).toEqual([0, 0]);
  });
});
