// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ui/appVersion", () => ({ useAppVersion: () => "1.2.6" }));
vi.mock("../../account/updates/AppUpdateDialog", () => ({
  AppUpdateDialog: ({ onClose }: { onClose: () => void }) => (
    <button data-testid="update-dialog" onClick={onClose}>
      update
    </button>
  ),
}));

import { useAppStore } from "../../content/store";
import { freshStore } from "../../content/store/store.fixture";
import { SettingsPanel, ShortcutsSettingsTab } from "./SettingsPanel";

const st = () => useAppStore.getState();
const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

beforeEach(() => {
  freshStore();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("SettingsPanel", () => {
  it("has its tabs and version; a remount starts again on the general tab", () => {
    const view = render(<SettingsPanel />);
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["عام", "المظهر", "الاختصارات"]);
    expect(screen.getByTestId("settings-version").textContent).toBe("v1.2.6");
    fireEvent.click(screen.getByTestId("settings-tab-theme"));
    expect(screen.getByTestId("ui-zoom-settings")).toBeTruthy();
    view.unmount();
    render(<SettingsPanel />);
    expect(screen.getByTestId("settings-tab-general").getAttribute("aria-selected")).toBe("true");
    expect(screen.queryByTestId("ui-zoom-settings")).toBeNull();
  });

  it("with the reference off, position and line are dimmed and inert while the format list works", () => {
    render(<SettingsPanel />);
    expect(st().showBibleReference).toBe(false);
    expect(screen.getByTestId("bible-ref-example").textContent).toBe("إيقاف — نص الآية فقط");
    for (const label of ["المكان", "السطر"]) {
      const row = document.querySelector<HTMLElement>(`[data-setting="${label}"]`)!;
      expect(row.getAttribute("aria-disabled")).toBe("true");
      expect(row.className).toContain("opacity-40");
      expect(
        within(row)
          .getAllByRole("button")
          .every((b) => (b as HTMLButtonElement).disabled),
      ).toBe(true);
    }
    const before = st().bibleRefPosition;
    fireEvent.click(screen.getByText(before === "before" ? "بعد الآية" : "قبل الآية"));
    expect(st().bibleRefPosition).toBe(before);
    fireEvent.change(screen.getByTestId("bible-ref-format"), { target: { value: "short" } });
    expect(st().bibleRefFormat).toBe("short");

    fireEvent.click(screen.getByTestId("bible-ref-switch"));
    expect(screen.getByTestId("bible-ref-example").textContent).toBe("مثال: تك 1:13");
    fireEvent.click(screen.getByText("قبل الآية"));
    expect(st().bibleRefPosition).toBe("before");
  });

  it("number-jump rows are named switches that flip their kind", () => {
    render(<SettingsPanel />);
    const sw = screen.getByRole("switch", { name: "الكتاب المقدس" });
    const was = st().numberJump.bible;
    expect(sw.getAttribute("aria-checked")).toBe(String(was));
    fireEvent.click(sw);
    expect(st().numberJump.bible).toBe(!was);
    expect(sw.getAttribute("aria-checked")).toBe(String(!was));
  });

  it("an unplugged output goes back to the default when the list opens; a device change reads again", async () => {
    const listeners: (() => void)[] = [];
    let devices = [
      { kind: "audiooutput", deviceId: "default", label: "" },
      { kind: "audioinput", deviceId: "mic", label: "Mic" },
      { kind: "audiooutput", deviceId: "abcdef123456", label: "" },
    ];
    vi.stubGlobal("navigator", {
      ...navigator,
      mediaDevices: {
        enumerateDevices: async () => devices,
        addEventListener: (_: string, fn: () => void) => listeners.push(fn),
        removeEventListener: () => {},
      },
    });
    useAppStore.setState({ audioOutputId: "usb-speaker" });
    render(<SettingsPanel />);
    fireEvent.click(screen.getByTestId("audio-output"));
    await settle();
    expect(st().audioOutputId).toBe("default");
    const options = within(screen.getByTestId("audio-output-list"))
      .getAllByRole("option")
      .map((o) => o.textContent);
    expect(options).toEqual(["المخرج الافتراضي", "مخرج صوت abcdef"]);
    devices = [...devices, { kind: "audiooutput", deviceId: "hdmi", label: "HDMI" }];
    await act(async () => listeners.forEach((l) => l()));
    await settle();
    fireEvent.click(screen.getByText("HDMI"));
    expect(st().audioOutputId).toBe("hdmi");
    expect(screen.getByTestId("audio-output-name").textContent).toBe("HDMI");
    // an outside press closes the list
    fireEvent.click(screen.getByTestId("audio-output"));
    await settle();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId("audio-output-list")).toBeNull();
  });

  it("without device enumeration the list offers only the default output", async () => {
    vi.stubGlobal("navigator", { ...navigator, mediaDevices: undefined });
    render(<SettingsPanel />);
    fireEvent.click(screen.getByTestId("audio-output"));
    await settle();
    expect(
      within(screen.getByTestId("audio-output-list"))
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["المخرج الافتراضي"]);
  });

  it("the reset box starts unticked at every opening, warns while ticked and resets with its state", async () => {
    const reset = vi.fn(async () => {});
    useAppStore.setState({ resetPersistedData: reset });
    render(<SettingsPanel />);
    fireEvent.click(screen.getByTestId("open-reset"));
    expect(screen.getByTestId("reset-text").textContent).toContain("قوائم التشغيل");
    const box = () => screen.getByTestId("reset-songs") as HTMLInputElement;
    expect(box().checked).toBe(false);
    fireEvent.click(box());
    expect(screen.getByText("⚠ لا يمكن التراجع")).toBeTruthy();
    fireEvent.click(screen.getByText("إلغاء"));
    fireEvent.click(screen.getByTestId("open-reset"));
    expect(box().checked).toBe(false);
    expect(screen.queryByText("⚠ لا يمكن التراجع")).toBeNull();
    fireEvent.click(box());
    fireEvent.click(screen.getByTestId("reset-confirm-yes"));
    expect(screen.queryByTestId("reset-confirm")).toBeNull();
    expect(reset).toHaveBeenCalledWith(true);
  });

  it("the updates button opens the update dialog and its close closes it", () => {
    render(<SettingsPanel />);
    fireEvent.click(screen.getByTestId("check-updates"));
    fireEvent.click(screen.getByTestId("update-dialog"));
    expect(screen.queryByTestId("update-dialog")).toBeNull();
  });

  it("appearance: theme cards and modes write the store", () => {
    render(<SettingsPanel />);
    fireEvent.click(screen.getByTestId("settings-tab-theme"));
    fireEvent.click(screen.getByTestId("settings-theme-stage"));
    fireEvent.click(screen.getByTestId("settings-mode-simple"));
    expect([st().theme, st().appMode]).toEqual(["stage", "simple"]);
    expect(screen.getByTestId("settings-theme-stage").getAttribute("aria-pressed")).toBe("true");
  });
});

describe("shortcuts", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "⌘"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "Ctrl"],
  ])("%s: the modifier rows show %s", (ua, mod) => {
    vi.stubGlobal("navigator", { ...navigator, userAgent: ua });
    render(<ShortcutsSettingsTab />);
    const rows = [...screen.getByTestId("shortcut-rows").children].map((r) => [
      r.querySelector("kbd")!.textContent,
      r.querySelector("span")!.textContent,
    ]);
    expect(rows).toHaveLength(19);
    expect(rows[0]).toEqual([`${mod}+S`, "البحث في المكتبة"]);
    expect(rows.slice(12, 15).map((r) => r[0])).toEqual([`${mod}+1`, `${mod}+2`, `${mod}+3`]);
    expect(rows[15]).toEqual(["+  /  -", "تكبير / تصغير خط الشاشة"]);
    expect(rows[17]).toEqual([`${mod} =  /  ${mod} −`, "تكبير / تصغير الواجهة"]);
    expect(rows[18]).toEqual([`${mod}+0`, "حجم الواجهة التلقائي"]);
    // separated by a line except after the last
    const children = [...screen.getByTestId("shortcut-rows").children];
    expect(children.map((c) => c.className.includes("border-b"))).toEqual([...Array(18).fill(true), false]);
  });
});
