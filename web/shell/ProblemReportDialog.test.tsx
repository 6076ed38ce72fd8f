// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => ({ opened: [] as string[], versionDelay: 0 }));
vi.mock("../host/app", () => ({
  getVersion: () => new Promise((r) => setTimeout(() => r("1.2.6"), host.versionDelay)),
  openUrl: async (url: string) => {
    host.opened.push(url);
    return null;
  },
}));
vi.mock("../host/bridge", async (orig) => ({
  ...(await orig<typeof import("../host/bridge")>()),
  invoke: async () => "linux x86_64",
}));

import { markOffline, markOnline } from "../notice/online";
import { subscribeSnacks, type SnackMessage } from "../notice/snack";
import { recordRecentError } from "../notice/errorRing";
import { recentErrorsLine } from "./ProblemReportDialog";
import { OverlayHost } from "./overlays";
import { openProblemReport } from "./problemReport";

const clipboard: string[] = [];
let clipboardFails = false;

beforeEach(() => {
  vi.useFakeTimers();
  host.opened = [];
  host.versionDelay = 0;
  clipboard.length = 0;
  clipboardFails = false;
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: {
      writeText: async (t: string) => {
        if (clipboardFails) throw new Error("denied");
        clipboard.push(t);
      },
    },
  });
  markOnline();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  markOnline();
});

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

async function openDialog() {
  render(<OverlayHost />);
  act(() => openProblemReport());
  await flush();
  return screen.getByRole("textbox") as HTMLTextAreaElement;
}

describe("recentErrorsLine", () => {
  it.each([
    [0, "اكتب ما حدث وماذا كنت تفعل. سيُرفق تلقائياً رقم النسخة ونظام التشغيل."],
    [1, "اكتب ما حدث وماذا كنت تفعل. سيُرفق تلقائياً رقم النسخة ونظام التشغيل وخطأ واحد سُجّل مؤخراً."],
    [8, "اكتب ما حدث وماذا كنت تفعل. سيُرفق تلقائياً رقم النسخة ونظام التشغيل و8 أخطاء سُجّلت مؤخراً."],
  ])("%i errors", (n, want) => expect(recentErrorsLine(n)).toBe(want));
});

describe("ProblemReportDialog", () => {
  it("opens on the event with the text area focused and the preview built", async () => {
    const area = await openDialog();
    expect(document.activeElement).toBe(area);
    expect(screen.getByTestId("problem-report").style.zIndex).toBe("210");
    expect(screen.getByTestId("problem-report-preview").textContent).toContain("(لم يكتب المستخدم وصفاً)");
  });

  it("copies what was typed last, even while the preview is still being rebuilt", async () => {
    const area = await openDialog();
    host.versionDelay = 500;
    fireEvent.change(area, { target: { value: "الشرائح لا تظهر" } });
    // the preview still holds the empty description
    expect(screen.getByTestId("problem-report-preview").textContent).toContain("(لم يكتب المستخدم وصفاً)");
    fireEvent.click(screen.getByText("نسخ"));
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(clipboard).toHaveLength(1);
    expect(clipboard[0]).toContain("📝 المشكلة: الشرائح لا تظهر");
    expect(screen.getByText("تم النسخ")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1800));
    expect(screen.queryByText("تم النسخ")).toBeNull();
  });

  it("shows no mark when the clipboard refuses", async () => {
    await openDialog();
    clipboardFails = true;
    fireEvent.click(screen.getByText("نسخ"));
    await flush();
    expect(screen.queryByText("تم النسخ")).toBeNull();
  });

  it("refuses to send offline with its snack and stays open; online it sends and closes", async () => {
    const got: SnackMessage[] = [];
    const stop = subscribeSnacks((m) => got.push(m));
    const area = await openDialog();
    markOffline();
    fireEvent.click(screen.getByText("إرسال عبر واتساب"));
    await flush();
    expect(got.map((m) => [m.text, m.kind])).toEqual([["لا يوجد اتصال — انسخ التقرير وأرسله عند الاتصال", "offline"]]);
    expect(screen.queryByTestId("problem-report")).not.toBeNull();
    markOnline();
    fireEvent.change(area, { target: { value: "مشكلة" } });
    fireEvent.click(screen.getByText("إرسال عبر واتساب"));
    await flush();
    stop();
    expect(host.opened).toHaveLength(1);
    expect(decodeURIComponent(host.opened[0].split("text=")[1])).toContain("📝 المشكلة: مشكلة");
    expect(screen.queryByTestId("problem-report")).toBeNull();
  });

  it("counts every recorded error in its line", async () => {
    for (let i = 0; i < 8; i++) recordRecentError(`dialog e${i}`, "t", new Date(Date.UTC(2026, 0, 1, 0, 0, i)));
    await openDialog();
    expect(screen.getByText(/8 أخطاء سُجّلت مؤخراً\.$/)).toBeTruthy();
  });
});
