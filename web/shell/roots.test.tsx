// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";

const host = vi.hoisted(() => ({
  present: true,
  crash: null as string | null | Error,
  calls: [] as string[],
  updates: 0,
  copied: [] as string[],
}));
vi.mock("../host/bridge", async (orig) => ({
  ...(await orig<typeof import("../host/bridge")>()),
  hostPresent: () => host.present,
  invoke: async (cmd: string) => {
    host.calls.push(cmd);
    if (cmd === "take_renderer_crash") {
      if (host.crash instanceof Error) throw host.crash;
      return host.crash;
    }
    if (cmd === "platform_info") return "linux x86_64";
    return null;
  },
}));
vi.mock("../output/page/OutputPage", async (orig) => ({
  ...(await orig<typeof import("../output/page/OutputPage")>()),
  OutputPage: () => <div data-testid="output-page" />,
}));

import { AppErrorBoundary, CrashScreen } from "./CrashScreen";
import { getRecentErrors } from "../notice/errorRing";
import { isOutputPageAddress } from "./pageRole";
import { OutputRoot } from "./roots";
import { SONGS_DB_CHECK_INTERVAL_MS } from "../services/songsDb";
import { startOnlineBoot } from "./boot";

beforeEach(() => {
  host.present = true;
  host.crash = null;
  host.calls = [];
  host.updates = 0;
  localStorage.clear();
});
afterEach(cleanup);

describe("page roles", () => {
  it.each([
    ["", false],
    ["?outputMode=1&presetId=p", true],
    ["?outputMode=0&presetId=x", true],
    ["?outputMode", true],
    ["?presetId=x", false],
    ["?outputmode=1", false],
  ])("%j is an output page: %s", (search, want) => expect(isOutputPageAddress(search)).toBe(want));

  it("an output root is black with the fixed theme and nothing of the console", () => {
    document.documentElement.className = "theme-light font-scale-lg";
    render(<OutputRoot />);
    expect(document.documentElement.className).toBe("theme-dark font-scale-md");
    expect([document.body.style.background, document.body.style.margin, document.body.style.overflow]).toEqual([
      "rgb(0, 0, 0)",
      "0px",
      "hidden",
    ]);
    expect(screen.getByTestId("output-page")).toBeTruthy();
    expect(screen.queryByTestId("status-bar")).toBeNull();
  });
});

describe("the song-database check", () => {
  it("runs at once and every hour, and stops", async () => {
    vi.useFakeTimers();
    // whatever the outcome: a fake clock left behind would stall every later wait of this file
    onTestFinished(() => {
      vi.useRealTimers();
    });
    const stop = startOnlineBoot({
      update: async () => {
        host.updates++;
      },
    });
    onTestFinished(stop);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.updates).toBe(1);
    // hourly, not on the library mark's ten minutes
    await vi.advanceTimersByTimeAsync(3_599_999);
    expect(host.updates).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.updates).toBe(2);
    await vi.advanceTimersByTimeAsync(SONGS_DB_CHECK_INTERVAL_MS);
    expect(host.updates).toBe(3);
    stop();
    await vi.advanceTimersByTimeAsync(SONGS_DB_CHECK_INTERVAL_MS * 2);
    expect(host.updates).toBe(3);
  });
});

function Thrower(): never {
  throw new Error("render failed");
}

describe("the error boundary", () => {
  it("shows the host's renderer-crash text once and records it", async () => {
    host.crash = "Out of Memory / page process failed (WebView2 kind 1)";
    render(
      <AppErrorBoundary isOutputPage={false}>
        <p>console</p>
      </AppErrorBoundary>,
    );
    expect(await screen.findByTestId("crash-screen")).toBeTruthy();
    expect(screen.getByTestId("crash-message").textContent).toBe(host.crash);
    expect(host.calls.filter((c) => c === "take_renderer_crash")).toHaveLength(1);
    expect(getRecentErrors()[0]).toMatchObject({ message: host.crash, where: "renderer-crash" });
  });

  it.each([
    ["an empty slot", null, true, false],
    ["a failing call", new Error("nope"), true, false],
    ["no host", "crash", false, false],
    ["an output page", "crash", true, true],
  ])("with %s the children stay", async (_n, crash, present, output) => {
    host.crash = crash;
    host.present = present;
    render(
      <AppErrorBoundary isOutputPage={output}>
        <p>console</p>
      </AppErrorBoundary>,
    );
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByText("console")).toBeTruthy();
    expect(host.calls.includes("take_renderer_crash")).toBe(present && !output);
  });

  it("a render error becomes the crash screen, is logged and recorded", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <AppErrorBoundary isOutputPage>
        <Thrower />
      </AppErrorBoundary>,
    );
    expect(screen.getByTestId("crash-message").textContent).toBe("render failed");
    expect(log.mock.calls.some((c) => c[0] === "React error:")).toBe(true);
    expect(getRecentErrors()[0].message).toBe("render failed");
    log.mockRestore();
  });
});

describe("the crash screen", () => {
  it.each([
    [true, "تم النسخ ✓"],
    [false, "نسخ التقرير"],
  ])("copy succeeding %s → %s", async (ok, label) => {
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (t: string) => (ok ? void host.copied.push(t) : Promise.reject(new Error("no"))) },
    });
    render(<CrashScreen error={new Error("boom")} />);
    fireEvent.click(screen.getByText("نسخ التقرير"));
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(screen.getByText(label)).toBeTruthy();
    if (ok) expect(host.copied.at(-1)).toContain("⚠️ الخطأ: boom");
  });

  it("is styled inline, right to left, with its three buttons", () => {
    render(<CrashScreen error={new Error("x")} />);
    const root = screen.getByTestId("crash-screen");
    expect([root.dir, root.style.background, root.style.fontFamily]).toEqual([
      "rtl",
      "rgb(16, 19, 24)",
      '"Tajawal", system-ui, sans-serif',
    ]);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual([
      "إرسال عبر واتساب",
      "نسخ التقرير",
      "إعادة التشغيل",
    ]);
  });
});
