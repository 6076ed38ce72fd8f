// Long lists render only the rows near the scroller's viewport. The rows stay in normal flow
// between two spacers (no per-row positioning, so a row's pop-up still opens under it and grids
// keep their own layout); each rendered row is measured, so rows of any height line up.
import { useCallback, useRef, type RefObject } from "react";
import { useVirtualizer, type Range, type Virtualizer, type VirtualItem } from "@tanstack/react-virtual";

/** The attribute carrying a rendered row's index, read back when the row is measured. */
export const WINDOW_INDEX_ATTR = "data-index";

export interface WindowedListOptions {
  count: number;
  /** The scrolling element whose viewport decides which rows are rendered. */
  scrollRef: RefObject<HTMLElement>;
  /** A row's height before it has been measured. */
  estimateSize: number;
  /** Space before the first row and after the last, inside the spacers. */
  paddingStart?: number;
  paddingEnd?: number;
  /** Rows rendered beyond each edge of the viewport. */
  overscan?: number;
  getItemKey?: (index: number) => string | number;
}

export interface WindowedList {
  /** The rows to render, in order. */
  items: VirtualItem[];
  /** Height of the spacer before the first rendered row. */
  before: number;
  /** Height of the spacer after the last rendered row. */
  after: number;
  /** Ref callback for each rendered row's element (which carries `WINDOW_INDEX_ATTR`). */
  measure: (el: Element | null) => void;
  /**
   * Brings row `index` into view at the nearest edge, rendering it first when it lies outside
   * the window. Smooth only when the row is already rendered.
   */
  reveal(index: number, smooth?: boolean): void;
  virtualizer: Virtualizer<HTMLElement, Element>;
}

/** Lists up to this many rows are rendered whole: cheap enough, and every row stays in the page. */
export const WHOLE_LIST_MAX = 120;

// A page that lays nothing out (no box is ever measured) cannot tell which rows are in view.
function pageHasLayout(): boolean {
  if (typeof document === "undefined") return false;
  const root = document.documentElement;
  return root.clientHeight > 0 || root.getBoundingClientRect().height > 0;
}

// The window moves in steps of this many rows: a scroll changes the page only when it crosses a
// step, so most frames scroll rows already there instead of adding and removing some.
const WINDOW_STEP = 16;

function steppedRange(range: Range): number[] {
  const start = Math.max(0, Math.floor((range.startIndex - range.overscan) / WINDOW_STEP) * WINDOW_STEP);
  const end = Math.min(
    range.count - 1,
    Math.ceil((range.endIndex + range.overscan + 1) / WINDOW_STEP) * WINDOW_STEP - 1,
  );
  const out: number[] = [];
  for (let i = start; i <= end; i++) out.push(i);
  return out;
}

/** Before the first measurement: the window's height, so the first frame shows a full screen. */
function initialRect() {
  if (typeof window === "undefined") return { width: 0, height: 0 };
  return { width: window.innerWidth, height: window.innerHeight };
}

/** Every row, for a list rendered whole (positions are not used). */
function everyRow(count: number, getItemKey?: (index: number) => string | number): VirtualItem[] {
  return Array.from({ length: count }, (_, index) => ({
    index,
    key: getItemKey ? getItemKey(index) : index,
    start: 0,
    end: 0,
    size: 0,
    lane: 0,
  }));
}

export function useWindowedList({
  count,
  scrollRef,
  estimateSize,
  paddingStart = 0,
  paddingEnd = 0,
  overscan = 6,
  getItemKey,
}: WindowedListOptions): WindowedList {
  const rect = useRef(initialRect());
  const laidOut = useRef<boolean | null>(null);
  laidOut.current ??= pageHasLayout();
  const virtualizer = useVirtualizer<HTMLElement, Element>({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => estimateSize,
    paddingStart,
    paddingEnd,
    overscan,
    getItemKey,
    initialRect: rect.current,
    // A scroller that was already scrolled (another view of the same body) starts the window there.
    initialOffset: () => scrollRef.current?.scrollTop ?? 0,
    indexAttribute: WINDOW_INDEX_ATTR,
    rangeExtractor: steppedRange,
  });

  const whole = !laidOut.current || count <= WHOLE_LIST_MAX;
  const windowItems = virtualizer.getVirtualItems();
  const items = whole ? everyRow(count, getItemKey) : windowItems;
  const first = items[0];
  const last = items[items.length - 1];
  const before = whole || !first ? 0 : first.start;
  const after = whole || !last ? 0 : Math.max(0, virtualizer.getTotalSize() - last.end);

  const reveal = useCallback(
    (index: number, smooth = false) => {
      if (index < 0 || index >= virtualizer.options.count) return;
      const el = scrollRef.current?.querySelector<HTMLElement>(`[${WINDOW_INDEX_ATTR}="${index}"]`);
      if (el) el.scrollIntoView?.({ block: "nearest", inline: "nearest", behavior: smooth ? "smooth" : "auto" });
      else virtualizer.scrollToIndex(index, { align: "auto" });
    },
    [virtualizer, scrollRef],
  );

  return { items, before, after, measure: virtualizer.measureElement, reveal, virtualizer };
}
