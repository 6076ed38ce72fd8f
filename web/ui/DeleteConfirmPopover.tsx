// A small confirmation beside what is deleted: "حذف" or "إلغاء"; a press outside cancels.
//
// It is drawn into the body, so it is no part of the row or tile that opened it (their hover,
// focus and keyboard rules), and its events stop at its root: React passes a portal's events on
// to the component that rendered it, so without that a press here would also select the tile,
// and Enter on a button would reach the tile's own key handler instead of pressing the button.
import { useRef, type SyntheticEvent } from "react";
import { createPortal } from "react-dom";
import { useOutsidePress } from "./outsidePress";

const stop = (e: SyntheticEvent) => e.stopPropagation();

// Every event a person makes on the popover, stopped before the component that opened it.
const STOPPED = {
  onClick: stop,
  onDoubleClick: stop,
  onContextMenu: stop,
  onMouseDown: stop,
  onMouseUp: stop,
  onPointerDown: stop,
  onPointerUp: stop,
  onTouchStart: stop,
  onTouchEnd: stop,
  onKeyDown: stop,
  onKeyUp: stop,
  onDragStart: stop,
};

export function DeleteConfirmPopover({
  question,
  pos,
  onConfirm,
  onClose,
  testId = "delete-confirm",
  widthClass = "w-52",
}: {
  question: string;
  pos: { top: number; left: number };
  onConfirm: () => void;
  onClose: () => void;
  testId?: string;
  widthClass?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useOutsidePress(true, (t) => !!ref.current && !ref.current.contains(t as Node), onClose);
  return createPortal(
    <div
      ref={ref}
      dir="rtl"
      role="dialog"
      data-testid={testId}
      style={{ position: "fixed", top: pos.top, left: pos.left }}
      className={`z-[120] ${widthClass} rounded-xl border border-border bg-card p-3 text-card-foreground shadow-2xl`}
      {...STOPPED}
    >
      <p className="mb-2.5 text-[12px] leading-relaxed">{question}</p>
      <div className="flex gap-1.5">
        <button
          type="button"
          onClick={() => {
            onConfirm();
            onClose();
          }}
          className="flex-1 rounded-lg bg-red-500 px-2 py-1.5 text-[12px] font-medium text-white hover:bg-red-600"
        >
          حذف
        </button>
        <button
          type="button"
          onClick={onClose}
          className="flex-1 rounded-lg bg-muted px-2 py-1.5 text-[12px] text-muted-foreground hover:text-foreground"
        >
          إلغاء
        </button>
      </div>
    </div>,
    document.body,
  );
}
