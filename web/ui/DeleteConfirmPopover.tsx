// A small confirmation beside what is deleted: "حذف" or "إلغاء"; a press outside cancels.
import { useRef } from "react";
import { useOutsidePress } from "./outsidePress";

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
  return (
    <div
      ref={ref}
      dir="rtl"
      role="dialog"
      data-testid={testId}
      style={{ position: "fixed", top: pos.top, left: pos.left }}
      className={`z-[120] ${widthClass} rounded-xl border border-border bg-card p-3 text-card-foreground shadow-2xl`}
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
    </div>
  );
}
