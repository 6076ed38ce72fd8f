// A windowed run of rows inside a scroller: the rows near the viewport between two spacers. A
// scroll renders only the rows it brings in; the owner's render draws them all anew.
import { memo, type HTMLAttributes, type MutableRefObject, type ReactNode, type RefObject } from "react";
import { useWindowedList, WINDOW_INDEX_ATTR } from "./windowedList";

export interface WindowedRowsProps {
  scrollRef: RefObject<HTMLElement>;
  count: number;
  estimateSize: number;
  paddingStart?: number;
  rowKey?: (index: number) => string | number;
  rowClassName?: string;
  /** Further attributes of a row's wrapper. */
  rowProps?: (index: number) => HTMLAttributes<HTMLDivElement>;
  /** Set to the list's reveal (row index → brought into view) for the owner's own scrolling. */
  revealRef?: MutableRefObject<((index: number) => void) | null>;
  children: (index: number) => ReactNode;
}

interface RowProps {
  index: number;
  render: (index: number) => ReactNode;
  measure: (el: Element | null) => void;
  className?: string;
  rowProps?: (index: number) => HTMLAttributes<HTMLDivElement>;
}

const Row = memo(function Row({ index, render, measure, className, rowProps }: RowProps) {
  return (
    <div ref={measure} className={className} {...rowProps?.(index)} {...{ [WINDOW_INDEX_ATTR]: index }}>
      {render(index)}
    </div>
  );
});

export function WindowedRows({
  scrollRef,
  count,
  estimateSize,
  paddingStart,
  rowKey,
  rowClassName,
  rowProps,
  revealRef,
  children,
}: WindowedRowsProps) {
  const windowed = useWindowedList({ count, scrollRef, estimateSize, paddingStart, getItemKey: rowKey });
  if (revealRef) revealRef.current = windowed.reveal;
  return (
    <>
      <div aria-hidden style={{ height: windowed.before }} />
      {windowed.items.map((item) => (
        <Row
          key={item.key}
          index={item.index}
          render={children}
          measure={windowed.measure}
          className={rowClassName}
          rowProps={rowProps}
        />
      ))}
      <div aria-hidden style={{ height: windowed.after }} />
    </>
  );
}
