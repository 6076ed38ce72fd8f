// Arrow-key navigation of lists and grids: the list takes the focus, the keys move the active
// item, Enter opens it. A number being typed keeps Enter, Backspace and Escape for the jump.
import {
  useRef,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from "react";
import { useNumberJumpStore } from "./numberJump";

export const NAV_INDEX_ATTR = "data-nav-index";
export const KEYNAV_ATTR = "data-keynav";
/** Asks the songs list to focus and select its search box (the console's search key). */
export const FOCUS_LIBRARY_SEARCH_EVENT = "focus-library-search";

export interface ListKeyboardNavOptions {
  count: number;
  /** Index of the active item, −1 for none. */
  active: number;
  onMove(index: number): void;
  onEnter(index: number): void;
  onBack?(): void;
  /** Items laid out in rows: up and down move a row, left and right one item. */
  grid?: boolean;
  /** Items flowing right to left: left and right move one item. */
  flow?: boolean;
  /** Brings an item that is not rendered (a windowed list) into view. */
  reveal?(index: number): void;
}

export interface ListKeyboardNav<T extends HTMLElement> {
  props: {
    ref: RefObject<T>;
    tabIndex: number;
    "data-keynav": "";
    onKeyDown(e: ReactKeyboardEvent<T>): void;
    onClick(e: ReactMouseEvent<T>): void;
  };
  focusList(): void;
  ref: RefObject<T>;
}

/** Items of a grid in its first row (at least 1). */
export function gridRowLength(list: HTMLElement | null): number {
  if (!list) return 1;
  const items = list.querySelectorAll<HTMLElement>(`[${NAV_INDEX_ATTR}]`);
  if (items.length === 0) return 1;
  const top = items[0].offsetTop;
  let n = 0;
  for (const item of items) if (item.offsetTop === top) n++;
  return Math.max(1, n);
}

/** Where a move by d from the active index lands, clamped to the list. */
export function moveTarget(count: number, active: number, d: number): number {
  const start = active >= 0 && active < count ? active : d > 0 ? -1 : count;
  return Math.min(count - 1, Math.max(0, start + d));
}

export function useListKeyboardNav<T extends HTMLElement = HTMLDivElement>(
  options: ListKeyboardNavOptions,
): ListKeyboardNav<T> {
  const ref = useRef<T>(null);
  const opts = useRef(options);
  opts.current = options;

  const focusList = () => ref.current?.focus({ preventScroll: true });

  const onKeyDown = (e: ReactKeyboardEvent<T>) => {
    const { count, active, onMove, onEnter, onBack, grid, flow, reveal } = opts.current;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const typing = useNumberJumpStore.getState().digits !== "";
    if (typing && (e.key === "Enter" || e.key === "Backspace" || e.key === "Escape")) return;
    const move = (d: number) => {
      e.preventDefault();
      e.stopPropagation();
      if (count <= 0) return;
      const next = moveTarget(count, active, d);
      if (next === active) return;
      const item = ref.current?.querySelector<HTMLElement>(`[${NAV_INDEX_ATTR}="${next}"]`);
      if (item) item.scrollIntoView?.({ block: "nearest", inline: "nearest" });
      else reveal?.(next);
      onMove(next);
    };
    switch (e.key) {
      case "ArrowDown":
        move(grid ? gridRowLength(ref.current) : 1);
        return;
      case "ArrowUp":
        move(-(grid ? gridRowLength(ref.current) : 1));
        return;
      case "ArrowLeft":
        if (grid || flow) move(1);
        return;
      case "ArrowRight":
        if (grid || flow) move(-1);
        return;
      case "Home":
        move(-count);
        return;
      case "End":
        move(count);
        return;
      case "Enter":
        e.preventDefault();
        e.stopPropagation();
        if (count > 0) onEnter(active >= 0 ? active : 0);
        return;
      case "Backspace":
        if (onBack) {
          e.preventDefault();
          e.stopPropagation();
          onBack();
        }
        return;
    }
  };

  return {
    props: {
      ref,
      tabIndex: -1,
      "data-keynav": "",
      onKeyDown,
      onClick: () => focusList(),
    },
    focusList,
    ref,
  };
}
