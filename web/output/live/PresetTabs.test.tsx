// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { OutputPreset } from "../../content/model";
import { useAppStore } from "../../content/store";
import { freshStore } from "../../content/store/store.fixture";
import { CONTEXT_MENU_EVENT, type ContextMenuRequest } from "../../ui/contextMenu";
import { popovers } from "../../ui/popover";
import { PresetTabs, RENAME_SELECT_DELAY_MS } from "./PresetTabs";

const preset = (id: string, patch: Partial<OutputPreset> = {}): OutputPreset => ({
  id,
  name: `مشهد ${id}`,
  screenTarget: "external-window",
  templateId: null,
  layerVisibility: {},
  isLive: false,
  ...patch,
});
const names = () => useAppStore.getState().outputPresets.map((p) => p.name);
const menus: ContextMenuRequest[] = [];
const onMenu = (e: Event) => menus.push((e as CustomEvent<ContextMenuRequest>).detail);

beforeEach(() => {
  freshStore();
  menus.length = 0;
  window.addEventListener(CONTEXT_MENU_EVENT, onMenu);
});
afterEach(() => {
  cleanup();
  popovers.closeAll();
  vi.useRealTimers();
  window.removeEventListener(CONTEXT_MENU_EVENT, onMenu);
});

describe("PresetTabs", () => {
  it("a click selects a tab, a live preset carries the badge, + adds a preset", () => {
    useAppStore.setState({ outputPresets: [preset("a"), preset("b", { isLive: true })], activePresetId: "a" });
    render(<PresetTabs />);
    fireEvent.click(screen.getByText("مشهد b"));
    expect(useAppStore.getState().activePresetId).toBe("b");
    expect(screen.getByTitle("مباشر").closest("[data-preset-id]")?.getAttribute("data-preset-id")).toBe("b");
    fireEvent.click(screen.getByRole("button", { name: "إضافة مشهد" }));
    expect(names().at(-1)).toBe("إعداد جديد");
  });

  it.each([
    ["  الصباح  ", "Enter", "الصباح"],
    ["   ", "Enter", "مشهد a"],
    ["المساء", "Escape", "مشهد a"],
  ])("rename to %j with %s", (text, key, expected) => {
    vi.useFakeTimers();
    useAppStore.setState({ outputPresets: [preset("a")], activePresetId: "a" });
    render(<PresetTabs />);
    fireEvent.click(screen.getByRole("button", { name: "تسمية" }));
    const input = screen.getByRole("textbox", { name: "اسم المشهد" }) as HTMLInputElement;
    act(() => vi.advanceTimersByTime(RENAME_SELECT_DELAY_MS));
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, "مشهد a".length]);
    fireEvent.change(input, { target: { value: text } });
    fireEvent.keyDown(input, { key });
    expect(names()).toEqual([expected]);
    expect(screen.queryByRole("textbox")).toBeNull();
  });

  it("the bin and its question exist only with more than one preset", () => {
    useAppStore.setState({ outputPresets: [preset("a")], activePresetId: "a" });
    const { unmount } = render(<PresetTabs />);
    expect(screen.queryByRole("button", { name: "حذف المشهد" })).toBeNull();
    unmount();
    useAppStore.setState({ outputPresets: [preset("a"), preset("b")], activePresetId: "a" });
    render(<PresetTabs />);
    fireEvent.click(screen.getByRole("button", { name: "حذف المشهد" }));
    expect(screen.getByRole("alertdialog").textContent).toContain('هل تريد حذف "مشهد a"؟');
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "حذف المشهد" }));
    fireEvent.click(screen.getByRole("button", { name: "حذف" }));
    expect(names()).toEqual(["مشهد b"]);
  });

  it("the question is one of the page's pop-ups: it closes another on opening, and another closes it", () => {
    useAppStore.setState({ outputPresets: [preset("a"), preset("b")], activePresetId: "a" });
    render(<PresetTabs />);
    const other = popovers.newId();
    act(() => popovers.show(other, 0));
    fireEvent.click(screen.getByRole("button", { name: "حذف المشهد" }));
    expect([popovers.isOpen(other), !!screen.queryByRole("alertdialog")]).toEqual([false, true]);
    act(() => popovers.show(other, 0));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(names()).toEqual(["مشهد a", "مشهد b"]);
  });

  it.each([
    [
      [preset("a", { isLive: true }), preset("b")],
      ["إيقاف البث", "separator", "تسمية", "حذف المشهد"],
      [false, false, false],
    ],
    [[preset("a", { screenTarget: "none" })], ["بث الشاشة", "separator", "تسمية", "حذف المشهد"], [true, false, true]],
  ])("the right-click menu in order %#", (presets, labels, disabled) => {
    useAppStore.setState({ outputPresets: presets, activePresetId: "a" });
    render(<PresetTabs />);
    fireEvent.contextMenu(screen.getByText("مشهد a"));
    const items = menus[0].items;
    expect(items.map((i) => (i === "separator" ? i : i.label))).toEqual(labels);
    const real = items.filter((i) => i !== "separator");
    expect(real.map((i) => Boolean(i.disabled))).toEqual(disabled);
    expect(real[2].confirm).toBe("اضغط مرة أخرى للحذف");
  });
});
