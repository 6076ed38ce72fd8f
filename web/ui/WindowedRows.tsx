// A windowed run of rows inside a scroller: the rows near the viewport between two spacers.
import type { MutableRefObject, ReactNode, RefObject } from "react";
import { useWindowedList, WINDOW_INDEX_ATTR } from "./windowedList";

export interface WindowedRowsProps {
  scrollRef: RefObject<HTMLElement>;
  count: number;
  estimateSize: number;
  paddingStart?: number;
  rowKey?: (index: number) => string | number;
  rowClassName?: string;
  /** Set to the list's reveal (row index → brought into view) for the owner's own scrolling. */
  revealRef?: MutableRefObject<((index: number) => void) | null>;
  children: (index: number) => ReactNode;
}

export function WindowedRows({
  scrollRef,
  count,
  estimateSize,
  paddingStart,
  rowKey,
  rowClassName,
  revealRef,
  children,
}: WindowedRowsProps) {
  const windowed = useWindowedList({ count, scrollRef, estimateSize, paddingStart, getItemKey: rowKey });
  if (revealRef) revealRef.current = windowed.reveal;
  return (
    <>
      <div aria-hidden style={{ height: windowed.before }} />
      {windowed.items.map((item) => (
        <div key={item.key} ref={windowed.measure} className={rowClassName} {...{ [WINDOW_INDEX_ATTR]: item.index }}>
          {children(item.index)}
        </div>
      ))}
      <div aria-hidden style={{ height: windowed.after }} />
    </>
  );
}
