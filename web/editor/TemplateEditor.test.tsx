// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commitHeldEdits } from "../content/persistence/saver";
import { freshStore } from "../content/store/store.fixture";
import { TemplateEditor } from "./TemplateEditor";

const store = freshStore();
const st = () => store.getState();
const tpl = () => st().templates.find((t) => t.id === "tpl-dark")!;
const key = (k: string, init: KeyboardEventInit = {}, target: EventTarget = window) => {
  const e = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(e);
  });
  return e;
};

beforeEach(() => {
  freshStore();
  vi.useFakeTimers();
  st().setEditingTemplate("tpl-dark");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("template editor", () => {
  it("draws nothing for an unknown template", () => {
    st().setEditingTemplate("nope");
    const { container } = render(<TemplateEditor />);
    expect(container.innerHTML).toBe("");
  });

  // Renders the whole editor several times over: generous on a crowded machine.
  it(
    "discarding after undo and redo restores the name, default screen, merge setting and layers",
    { timeout: 120_000 },
    () => {
      const before = JSON.parse(JSON.stringify(tpl()));
      render(<TemplateEditor />);
      fireEvent.change(screen.getByLabelText("اسم القالب"), { target: { value: "مسودة" } });
      fireEvent.click(document.querySelector("[data-palette-tile='نص']")!);
      act(() => vi.advanceTimersByTime(500));
      fireEvent.click(document.querySelector("[data-palette-tile='دائرة']")!);
      fireEvent.click(screen.getByRole("switch"));
      fireEvent.change(screen.getByPlaceholderText("رابط صورة أو فيديو..."), { target: { value: "/x.mp4" } });
      expect(tpl().layers).toHaveLength(before.layers.length + 2);
      key("z", { ctrlKey: true });
      act(() => vi.advanceTimersByTime(1));
      expect(tpl().layers).toHaveLength(before.layers.length + 1);
      key("y", { ctrlKey: true });
      act(() => vi.advanceTimersByTime(1));
      expect(tpl().layers).toHaveLength(before.layers.length + 2);
      fireEvent.click(screen.getByLabelText("إغلاق"));
      expect(screen.getByText("تغييرات غير محفوظة")).toBeTruthy();
      fireEvent.click(screen.getByText("تجاهل التغييرات"));
      expect(st().editingTemplateId).toBeNull();
      const after = tpl();
      expect([after.name, after.defaultImageUrl, after.mergeMissingLanguage !== false]).toEqual([
        before.name,
        before.defaultImageUrl,
        before.mergeMissingLanguage !== false,
      ]);
      expect(after.layers).toEqual(before.layers);
    },
  );

  it("a clean editor closes without asking; selection alone does not make it dirty", () => {
    render(<TemplateEditor />);
    fireEvent.click(document.querySelector("[data-layer-row='txt-main']")!);
    expect(document.querySelector("[data-layer-row='txt-main'][data-selected]")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("إغلاق"));
    expect(st().editingTemplateId).toBeNull();
  });

  it("keys: arrows nudge by 4 and 20, Escape deselects with its default left alone, typing in a field is ignored", () => {
    render(<TemplateEditor />);
    fireEvent.click(document.querySelector("[data-layer-row='txt-main']")!);
    const x0 = tpl().layers.find((l) => l.id === "txt-main")!.x ?? 0;
    expect(key("ArrowRight").defaultPrevented).toBe(true);
    key("ArrowRight", { shiftKey: true });
    expect(tpl().layers.find((l) => l.id === "txt-main")!.x).toBe(x0 + 24);
    key("ArrowRight", {}, screen.getByLabelText("اسم القالب"));
    expect(tpl().layers.find((l) => l.id === "txt-main")!.x).toBe(x0 + 24);
    const esc = key("Escape");
    expect(esc.defaultPrevented).toBe(false);
    expect(document.querySelector("[data-layer-row][data-selected]")).toBeNull();
    // Without a selection the arrows are not the editor's.
    expect(key("ArrowRight").defaultPrevented).toBe(false);
  });

  it("the in-place text typed but not yet left is committed by the flush before a close", () => {
    render(<TemplateEditor />);
    fireEvent.click(document.querySelector("[data-palette-tile='نص']")!);
    const id = tpl().layers[0].id;
    fireEvent.doubleClick(document.querySelector(`[data-editor-layer='${id}']`)!);
    const area = document.querySelector("[data-inplace-editor]") as HTMLTextAreaElement;
    expect(area).toBeTruthy();
    area.value = "كُتب للتو";
    commitHeldEdits();
    expect(tpl().layers[0].staticText).toBe("كُتب للتو");
  });

  it("a dynamic text layer is not edited in place: the toast explains why for 2.6 s", () => {
    render(<TemplateEditor />);
    fireEvent.doubleClick(document.querySelector("[data-editor-layer='txt-main']")!);
    expect(document.querySelector("[data-inplace-editor]")).toBeNull();
    expect(screen.getByText("النص الديناميكي يتغيّر تلقائياً — لا يمكن تعديله يدوياً")).toBeTruthy();
    act(() => vi.advanceTimersByTime(2500));
    expect(document.querySelector("[data-editor-toast]")).toBeTruthy();
    act(() => vi.advanceTimersByTime(200));
    expect(document.querySelector("[data-editor-toast]")).toBeNull();
  });

  it("deleting a layer from its row can be undone", () => {
    render(<TemplateEditor />);
    const n = tpl().layers.length;
    fireEvent.click(document.querySelector("[data-layer-row='txt-main'] button[aria-label='حذف']")!);
    expect(tpl().layers).toHaveLength(n - 1);
    key("z", { metaKey: true });
    expect(tpl().layers.map((l) => l.id)).toContain("txt-main");
  });
});
