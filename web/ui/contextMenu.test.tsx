// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import {
  CONTEXT_MENU_EVENT,
  ContextMenuHost,
  allowsNativeContextMenu,
  blockNativeContextMenu,
  menuPosition,
  openContextMenu,
  type ContextMenuEntry,
} from "./contextMenu";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

const mouse = (x = 100, y = 50) => ({ clientX: x, clientY: y, preventDefault: vi.fn(), stopPropagation: vi.fn() });

describe("menuPosition", () => {
  const wide = { width: 1400, height: 900 };
  it.each([
    ["x = 100 opens to the right of the pointer", 100, 50, 120, wide, { left: 100, top: 50 }],
    ["x = 900 opens to its left", 900, 50, 120, wide, { left: 700, top: 50 }],
    ["near the left edge", 5, 50, 120, wide, { left: 5, top: 50 }],
    ["near the right edge", 1399, 50, 120, wide, { left: 1192, top: 50 }],
    ["low on the screen the menu moves up", 600, 850, 120, wide, { left: 400, top: 772 }],
    ["a tall menu still starts 8 px from the top", 600, 850, 2000, wide, { left: 400, top: 8 }],
  ])("%s", (_name, x, y, h, viewport, want) => {
    expect(menuPosition(x, y, h, viewport)).toEqual(want);
  });
});

describe("openContextMenu", () => {
  it("stops the event and sends the request", () => {
    const seen = vi.fn();
    window.addEventListener(CONTEXT_MENU_EVENT, seen);
    const e = mouse(30, 40);
    const items: ContextMenuEntry[] = [{ label: "تعديل", onSelect: () => {} }];
    openContextMenu(e, items);
    window.removeEventListener(CONTEXT_MENU_EVENT, seen);
    expect(e.preventDefault).toHaveBeenCalled();
    expect(e.stopPropagation).toHaveBeenCalled();
    expect((seen.mock.calls[0][0] as CustomEvent).detail).toEqual({ x: 30, y: 40, items });
  });

  it("separators alone open nothing but the default is still prevented", () => {
    const seen = vi.fn();
    window.addEventListener(CONTEXT_MENU_EVENT, seen);
    const e = mouse();
    openContextMenu(e, ["separator", "separator"]);
    window.removeEventListener(CONTEXT_MENU_EVENT, seen);
    expect(seen).not.toHaveBeenCalled();
    expect(e.preventDefault).toHaveBeenCalled();
  });
});

describe("ContextMenuHost", () => {
  function open(items: ContextMenuEntry[], x = 900, y = 50) {
    act(() => openContextMenu(mouse(x, y), items));
    return screen.getByTestId("context-menu");
  }

  it("places the menu beside the pointer in the body, right to left, above the page", () => {
    vi.spyOn(window, "innerWidth", "get").mockReturnValue(1400);
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(900);
    render(<ContextMenuHost />);
    const menu = open([
      { label: "أ", onSelect: () => {} },
      "separator",
      { label: "ب", onSelect: () => {}, disabled: true },
    ]);
    expect(menu.parentElement).toBe(document.body);
    expect(menu.style.left).toBe("700px");
    expect(menu.style.top).toBe("50px");
    expect(menu.style.width).toBe("200px");
    expect(menu.style.zIndex).toBe("300");
    expect(menu.getAttribute("role")).toBe("menu");
    expect(menu.dir).toBe("rtl");
    expect(screen.getAllByRole("menuitem").map((b) => b.textContent)).toEqual(["أ", "ب"]);
    expect(screen.getAllByRole("menuitem")[1]).toHaveProperty("disabled", true);
    expect(menu.querySelectorAll("[role=separator]")).toHaveLength(1);
  });

  it("runs the chosen item and closes", () => {
    const chosen = vi.fn();
    render(<ContextMenuHost />);
    open([{ label: "تعديل", onSelect: chosen }]);
    fireEvent.click(screen.getByRole("menuitem"));
    expect(chosen).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("context-menu")).toBeNull();
  });

  it("a danger item with confirm needs two clicks; pressing outside in between runs nothing", () => {
    const remove = vi.fn();
    render(<ContextMenuHost />);
    const item = { label: "حذف", onSelect: remove, danger: true, confirm: "اضغط مرة أخرى للحذف" };
    open([item]);
    fireEvent.click(screen.getByRole("menuitem"));
    expect(remove).not.toHaveBeenCalled();
    expect(screen.getByRole("menuitem").textContent).toBe("اضغط مرة أخرى للحذف");
    expect(screen.getByRole("menuitem").className).toContain("bg-red-600");
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId("context-menu")).toBeNull();
    expect(remove).not.toHaveBeenCalled();

    open([item]); // a new request starts without the pending confirmation
    expect(screen.getByRole("menuitem").textContent).toBe("حذف");
    fireEvent.click(screen.getByRole("menuitem"));
    fireEvent.click(screen.getByRole("menuitem"));
    expect(remove).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["focus loss", () => fireEvent.blur(window)],
    ["a resize", () => fireEvent(window, new Event("resize"))],
    ["the wheel", () => fireEvent.wheel(window)],
  ])("closes on %s", (_name, act_) => {
    render(<ContextMenuHost />);
    open([{ label: "أ", onSelect: () => {} }]);
    act(() => void act_());
    expect(screen.queryByTestId("context-menu")).toBeNull();
  });

  it("Escape is kept from the page below", () => {
    render(<ContextMenuHost />);
    open([{ label: "أ", onSelect: () => {} }]);
    const below = vi.fn();
    window.addEventListener("keydown", below);
    const e = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    act(() => void window.dispatchEvent(e));
    window.removeEventListener("keydown", below);
    expect(e.defaultPrevented).toBe(true);
    expect(below).not.toHaveBeenCalled();
  });

  it("a press inside the menu keeps it open", () => {
    render(<ContextMenuHost />);
    open([{ label: "أ", onSelect: () => {} }]);
    fireEvent.mouseDown(screen.getByRole("menuitem"));
    expect(screen.queryByTestId("context-menu")).not.toBeNull();
  });
});

describe("the browser's own menu", () => {
  it.each([
    ["<input>", "input", true],
    ["<textarea>", "textarea", true],
    ["a span inside contenteditable", "[contenteditable] span", true],
    ['contenteditable="false"', "[contenteditable=false]", false],
    ["a plain div", "#plain", false],
  ])("%s allows it: %s", (_name, sel, want) => {
    document.body.innerHTML =
      '<input><textarea></textarea><div contenteditable=""><span>x</span></div><div contenteditable="false"></div><div id="plain"></div>';
    expect(allowsNativeContextMenu(document.querySelector(sel))).toBe(want);
  });

  it("is suppressed everywhere but text fields, installed once", () => {
    const add = vi.spyOn(document, "addEventListener");
    blockNativeContextMenu();
    blockNativeContextMenu();
    expect(add.mock.calls.filter(([type]) => type === "contextmenu")).toHaveLength(1);
    document.body.innerHTML = '<input><div id="plain"></div>';
    const onDiv = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.getElementById("plain")!.dispatchEvent(onDiv);
    const onInput = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.querySelector("input")!.dispatchEvent(onInput);
    expect(onDiv.defaultPrevented).toBe(true);
    expect(onInput.defaultPrevented).toBe(false);
  });
});
