// The program's own right-click menu, opened by any list through one in-page event, and the
// suppression of the browser's menu outside text fields.
import { useEffect, useLayoutEffect, useRef, useState, type ComponentType } from "react";
import { createPortal } from "react-dom";
import { useOutsidePress } from "./outsidePress";

export const CONTEXT_MENU_EVENT = "zlm:context-menu";
export const MENU_WIDTH = 200;
export const MENU_MARGIN = 8;

export interface ContextMenuItem {
  label: string;
  icon?: ComponentType<{ size?: number | string; className?: string }>;
  onSelect: () => void;
  disabled?: boolean;
  danger?: boolean;
  /** The first click only asks: the item shows this text and a second click runs it. */
  confirm?: string;
}
export type ContextMenuEntry = ContextMenuItem | "separator";

export interface ContextMenuRequest {
  x: number;
  y: number;
  items: ContextMenuEntry[];
}

interface PointerEventLike {
  clientX: number;
  clientY: number;
  preventDefault(): void;
  stopPropagation(): void;
}

export function openContextMenu(event: PointerEventLike, items: ContextMenuEntry[]): void {
  event.preventDefault();
  event.stopPropagation();
  if (!items.some((i) => i !== "separator")) return;
  const detail: ContextMenuRequest = { x: event.clientX, y: event.clientY, items };
  window.dispatchEvent(new CustomEvent<ContextMenuRequest>(CONTEXT_MENU_EVENT, { detail }));
}

export function allowsNativeContextMenu(target: EventTarget | null): boolean {
  if (!target || typeof (target as Node).nodeType !== "number") return false;
  let el: Element | null = (target as Node).nodeType === 1 ? (target as Element) : (target as Node).parentElement;
  for (; el; el = el.parentElement) {
    const tag = el.tagName;
    if (tag === "INPUT" || tag === "TEXTAREA") return true;
    const editable = el.getAttribute("contenteditable");
    if (editable === "" || editable === "true") return true;
  }
  return false;
}

// The pages whose own menu is already blocked, keyed by their document.
const nativeMenuBlocked = new WeakSet<Document>();

export function blockNativeContextMenu(): void {
  if (typeof document === "undefined" || nativeMenuBlocked.has(document)) return;
  nativeMenuBlocked.add(document);
  document.addEventListener("contextmenu", (e) => {
    if (!allowsNativeContextMenu(e.target)) e.preventDefault();
  });
}

/** Left and top edges of a menu opened at (x, y); it opens to the pointer's left, flipping near the edge. */
export function menuPosition(
  x: number,
  y: number,
  menuHeight: number,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const maxLeft = viewport.width - MENU_WIDTH - MENU_MARGIN;
  const wanted = x - MENU_WIDTH;
  const left = wanted < MENU_MARGIN ? Math.min(x, maxLeft) : Math.min(Math.max(wanted, MENU_MARGIN), maxLeft);
  const maxTop = viewport.height - menuHeight - MENU_MARGIN;
  const top = Math.max(MENU_MARGIN, Math.min(y, maxTop));
  return { left, top };
}

export function ContextMenuHost() {
  const [menu, setMenu] = useState<ContextMenuRequest | null>(null);
  const [waiting, setWaiting] = useState<number | null>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const ref = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    const onRequest = (e: Event) => {
      const detail = (e as CustomEvent<ContextMenuRequest>).detail;
      if (!detail) return;
      setMenu(detail);
      setWaiting(null);
      setPos(null);
    };
    window.addEventListener(CONTEXT_MENU_EVENT, onRequest);
    return () => window.removeEventListener(CONTEXT_MENU_EVENT, onRequest);
  }, []);

  useLayoutEffect(() => {
    if (!menu || pos || !ref.current) return;
    const h = ref.current.getBoundingClientRect().height;
    setPos(menuPosition(menu.x, menu.y, h, { width: window.innerWidth, height: window.innerHeight }));
  }, [menu, pos]);

  // Capture phase: seen before any other handler.
  useOutsidePress(
    !!menu,
    (t) => !(ref.current && t instanceof Node && ref.current.contains(t)),
    () => setMenu(null),
    true,
  );
  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      close();
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("blur", close);
    window.addEventListener("resize", close);
    window.addEventListener("wheel", close, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", close);
      window.removeEventListener("resize", close);
      window.removeEventListener("wheel", close, true);
    };
  }, [menu]);

  if (!menu) return null;
  const choose = (item: ContextMenuItem, index: number) => {
    if (item.disabled) return;
    if (item.confirm && waiting !== index) {
      setWaiting(index);
      return;
    }
    setMenu(null);
    item.onSelect();
  };

  return createPortal(
    <div
      ref={ref}
      role="menu"
      data-testid="context-menu"
      dir="rtl"
      onContextMenu={(e) => e.preventDefault()}
      className="fixed overflow-hidden rounded-lg border border-border bg-card py-1 text-card-foreground shadow-xl"
      style={{ width: MENU_WIDTH, zIndex: 300, left: pos?.left ?? -9999, top: pos?.top ?? -9999 }}
    >
      {menu.items.map((item, i) => {
        if (item === "separator") return <div key={`sep-${i}`} role="separator" className="my-1 h-px bg-border" />;
        const Icon = item.icon;
        const asking = waiting === i;
        return (
          <button
            key={`${i}-${item.label}`}
            type="button"
            role="menuitem"
            disabled={item.disabled}
            data-waiting={asking ? "" : undefined}
            onClick={() => choose(item, i)}
            className={[
              "flex w-full items-center gap-2 px-3 py-1.5 text-right text-[12.5px]",
              item.disabled ? "cursor-default opacity-40" : "",
              asking
                ? "bg-red-600 text-white"
                : item.danger
                  ? "text-red-500 hover:bg-red-500/10"
                  : "hover:bg-accent hover:text-accent-foreground",
            ].join(" ")}
          >
            {Icon && <Icon size={14} className="shrink-0" />}
            <span className="min-w-0 flex-1 truncate">{asking ? item.confirm : item.label}</span>
          </button>
        );
      })}
    </div>,
    document.body,
  );
}
