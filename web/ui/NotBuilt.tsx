// The notices that stand where a part that is not built yet will go.
import { mergeClassNames } from "./classNames";

/** A plain notice standing where a part that is not built yet will go. */
export function NotBuilt({ name, label, className }: { name: string; label: string; className?: string }) {
  return (
    <div
      data-not-built={name}
      dir="rtl"
      className={mergeClassNames(
        "flex h-full w-full flex-col items-center justify-center gap-1 p-3 text-center text-muted-foreground",
        className,
      )}
    >
      <p className="text-[13px] font-semibold">{label}</p>
      <p className="text-[11px]">لم يُبنَ هذا الجزء بعد</p>
    </div>
  );
}

/** A small card for a guidance dialog that is not built yet; its button runs the real close path. */
export function NotBuiltCard({
  name,
  label,
  onClose,
  zIndex,
}: {
  name: string;
  label: string;
  onClose: () => void;
  zIndex: number;
}) {
  return (
    <div className="fixed inset-0 flex items-center justify-center app-scrim" style={{ zIndex }} dir="rtl">
      <div
        role="dialog"
        aria-modal="true"
        data-not-built={name}
        className="w-[300px] rounded-lg border border-border bg-card p-4 text-center text-card-foreground shadow-xl"
      >
        <p className="t-item-title">{label}</p>
        <p className="mt-1 text-[12px] text-muted-foreground">لم يُبنَ هذا الجزء بعد</p>
        <button
          type="button"
          onClick={onClose}
          className="mt-3 rounded-md bg-primary px-4 py-1.5 text-[12px] font-semibold text-primary-foreground"
        >
          إغلاق
        </button>
      </div>
    </div>
  );
}
