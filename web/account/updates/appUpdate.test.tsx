// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => ({
  answers: {} as Record<string, unknown>,
  calls: [] as { cmd: string; args: unknown }[],
}));
vi.mock("../../host/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../host/bridge")>()),
  invoke: async (cmd: string, args: unknown) => {
    host.calls.push({ cmd, args });
    const a = host.answers[cmd];
    if (a instanceof Error) throw a;
    return typeof a === "function" ? (a as () => unknown)() : a;
  },
}));

import versionOrder from "../../../tests/fixtures/versionOrder.json";
import { AppUpdateDialog } from "./AppUpdateDialog";
import { AppUpdatesContext } from "./context";
import { storeInstallQuestion } from "../../host/app";
import {
  AppUpdates,
  compareVersions,
  isMandatory,
  type AppUpdate,
  type SelfUpdateCheck,
} from "../../services/appUpdate";

beforeEach(() => {
  host.calls = [];
  host.answers = { "plugin:app|version": "1.2.6", is_store_install: false };
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const offer = (extra: Partial<AppUpdate> = {}): AppUpdate => ({
  version: "1.3.0",
  currentVersion: "1.2.6",
  rawJson: {},
  body: "إصلاحات\nوتحسينات",
  downloadAndInstall: async () => {},
  ...extra,
});
const state = () => screen.getByTestId("app-update").getAttribute("data-state");
const line = () => screen.getByTestId("app-update-line").textContent;
const settle = () => act(async () => {});
/** Renders `ui` in a console whose self-updater answers as `selfCheck`. */
const renderWithCheck = (ui: ReactElement, selfCheck: SelfUpdateCheck = async () => null) =>
  render(
    <AppUpdatesContext.Provider value={new AppUpdates(selfCheck, storeInstallQuestion())}>
      {ui}
    </AppUpdatesContext.Provider>,
  );

describe("versions", () => {
  // The one table of the order, shared with the host updater's own test.
  it.each(versionOrder.rows as Array<[string, string, number]>)("compareVersions(%j, %j) is %s", (a, b, order) => {
    expect(compareVersions(a, b)).toBe(order);
    expect(compareVersions(b, a)).toBe(order === 0 ? 0 : -order);
  });

  it.each([
    { current: "1.2.6", min: "1.3.0", store: undefined, mandatory: true },
    { current: "1.3.0", min: "1.3.0", store: undefined, mandatory: false },
    { current: "1.2.6", min: "1.3", store: undefined, mandatory: true },
    { current: "1.3.0", min: "1.3", store: undefined, mandatory: false },
    { current: "1.3", min: "1.3.0", store: undefined, mandatory: false },
    { current: "1.3.0-rc.1", min: "1.3.0", store: undefined, mandatory: false },
    { current: "1.9.9", min: "1.10.0", store: undefined, mandatory: true },
    { current: "1.2.6", min: "1.2", store: undefined, mandatory: false },
    { current: "1.2.6", min: "", store: undefined, mandatory: false },
    { current: "1.2.6", min: "1.3.0", store: true, mandatory: false },
  ])(
    "running $current with min_version '$min' (store $store): mandatory $mandatory",
    ({ current, min, store, mandatory }) => {
      expect(isMandatory(offer({ currentVersion: current, rawJson: { min_version: min }, store }))).toBe(mandatory);
    },
  );
});

describe("the update check", () => {
  it("a non-store install asks the self-updater with 15 s and the install id", async () => {
    const check = vi.fn(async () => null);
    expect(await new AppUpdates(check, storeInstallQuestion()).check()).toBeNull();
    expect(check).toHaveBeenCalledWith({
      timeoutMs: 15000,
      headers: { "X-Install-Id": expect.stringMatching(/^[0-9a-f-]{36}$/) },
    });
  });

  it("asks the host whether it is a store install once per page", async () => {
    // the store's answer is asked once per page: each case is a page of its own
    const updates = new AppUpdates(async () => null, storeInstallQuestion());
    await updates.check();
    await updates.check();
    expect(host.calls.filter((c) => c.cmd === "is_store_install")).toHaveLength(1);
  });
});

describe("AppUpdateDialog", () => {
  it("a store update answered 'none' at install is a success; a cancel returns to the offer", async () => {
    host.answers = {
      "plugin:app|version": "1.2.6",
      is_store_install: true,
      store_update_check: "1.4.0",
      store_update_install: "canceled",
    };
    renderWithCheck(<AppUpdateDialog onClose={() => {}} />);
    await settle();
    expect(state()).toBe("available");
    expect(screen.getByTestId("app-update-versions").textContent).toBe("الإصدار الحاليv1.2.6←v1.4.0");
    fireEvent.click(screen.getByText("تحديث الآن"));
    expect(line()).toBe("يتم التحديث عبر Microsoft Store");
    await settle();
    expect(state()).toBe("available");
    expect(screen.getByText("لاحقاً")).toBeTruthy();
    host.answers.store_update_install = "none";
    fireEvent.click(screen.getByText("تحديث الآن"));
    await settle();
    expect(state()).toBe("success");
    expect(screen.getByText("إعادة التشغيل")).toBeTruthy();
  });

  it("a mandatory update offers no later and no close; failing offline it can be closed", async () => {
    const update = offer({
      rawJson: { min_version: "1.3.0" },
      downloadAndInstall: async () => {
        throw new TypeError("Failed to fetch");
      },
    });
    vi.stubGlobal("navigator", { onLine: false });
    const onClose = vi.fn();
    render(<AppUpdateDialog onClose={onClose} initialUpdate={update} />);
    expect(line()).toBe("تحديث مطلوب لمتابعة الاستخدام");
    expect(screen.queryByText("لاحقاً")).toBeNull();
    expect(screen.queryByLabelText("إغلاق")).toBeNull();
    fireEvent.click(screen.getByText("تحديث الآن"));
    await settle();
    expect(state()).toBe("offline");
    fireEvent.click(screen.getByText("إغلاق"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("shows the download's progress from its events", async () => {
    let emit!: (e: Parameters<Parameters<AppUpdate["downloadAndInstall"]>[0]>[0]) => void;
    let finish!: () => void;
    const update = offer({
      downloadAndInstall: (onEvent) => {
        emit = onEvent;
        return new Promise<void>((r) => (finish = r));
      },
    });
    render(<AppUpdateDialog onClose={() => {}} initialUpdate={update} />);
    fireEvent.click(screen.getByText("تحديث الآن"));
    act(() => emit({ event: "Started", data: { contentLength: 200 } }));
    act(() => emit({ event: "Progress", data: { chunkLength: 50 } }));
    expect(line()).toBe("جارٍ التنزيل 25%");
    expect(screen.queryByLabelText("إغلاق")).toBeNull();
    act(() => emit({ event: "Finished" }));
    expect(line()).toBe("جارٍ التنزيل 100%");
    await act(async () => finish());
    expect(state()).toBe("success");
  });

  it.each([
    { found: null, online: true, expected: "noUpdate", text: "التطبيق محدّث بالفعل" },
    { found: new Error("timed out"), online: true, expected: "error", text: "تعذّر التحقق من التحديثات" },
    { found: new Error("timed out"), online: false, expected: "offline", text: "لا يوجد اتصال بالإنترنت" },
  ])("a check answering $found (online $online) shows $expected", async ({ found, online, expected, text }) => {
    if (!online) vi.stubGlobal("navigator", { onLine: false });
    renderWithCheck(<AppUpdateDialog onClose={() => {}} />, async () => {
      if (found instanceof Error) throw found;
      return found;
    });
    expect(state()).toBe("checking");
    await settle();
    expect(state()).toBe(expected);
    expect(line()).toBe(text);
  });
});

describe("UpdateButton", () => {
  it("checks 10 s after it shows and every 360 minutes; a mandatory update opens the dialog", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval"] });
    const { UpdateButton } = await import("./UpdateButton");
    let answer: AppUpdate | null = null;
    const check = vi.fn(async () => answer);
    renderWithCheck(<UpdateButton />, check);
    await act(async () => vi.advanceTimersByTime(9_999));
    expect(check).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(check).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button").textContent).toBe("تحديث التطبيق");
    expect(screen.queryByTestId("app-update")).toBeNull();
    answer = offer({ rawJson: { min_version: "9.0.0" } });
    await act(async () => vi.advanceTimersByTime(360 * 60_000));
    expect(check).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId("app-update").getAttribute("data-state")).toBe("available");
    expect(screen.getByTitle("الإصدار 1.3.0 متاح").textContent).toContain("تحديث متاح");
    vi.useRealTimers();
  });
});
