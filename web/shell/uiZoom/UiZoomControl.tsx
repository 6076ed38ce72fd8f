// The interface-zoom controls: the automatic switch with the stepper, and the key hints.
import { Minus, Plus } from "lucide-react";
import { useAppStore } from "../../content/store";
import { mergeClassNames } from "../../ui/classNames";
import { modifierKeyLabel } from "../../output/uiZoomKeys";
import { formatZoomPercent, resolveUiZoom, UI_ZOOM_MAX, UI_ZOOM_MIN } from "./zoom";

const MINUS_SIGN = "\u2212";

export function KeyCombo({ keys }: { keys: string[] }) {
  return (
    <span dir="ltr" className="inline-flex items-center gap-1">
      {keys.map((k, i) => (
        <kbd
          key={`${i}-${k}`}
          className="inline-flex min-w-6 items-center justify-center rounded-md border border-border bg-muted px-1.5 py-0.5 font-sans text-[11px] font-semibold leading-none text-foreground"
        >
          {k}
        </kbd>
      ))}
    </span>
  );
}

export function UiZoomShortcuts() {
  const mod = modifierKeyLabel();
  const items: [string, string][] = [
    ["+", "تكبير"],
    [MINUS_SIGN, "تصغير"],
    ["0", "تلقائي"],
  ];
  return (
    <div data-testid="ui-zoom-shortcuts" dir="rtl" className="flex items-center justify-center gap-4 text-xs">
      {items.map(([key, label]) => (
        <span key={key} className="inline-flex items-center gap-1.5">
          <KeyCombo keys={[mod, key]} />
          <span className="text-muted-foreground">{label}</span>
        </span>
      ))}
    </div>
  );
}

export function UiZoomControl({ hint = true }: { hint?: boolean }) {
  const uiZoom = useAppStore((s) => s.uiZoom);
  const uiZoomAuto = useAppStore((s) => s.uiZoomAuto);
  const setUiZoom = useAppStore((s) => s.setUiZoom);
  const stepUiZoom = useAppStore((s) => s.stepUiZoom);
  const isAuto = uiZoom === "auto";
  const effective = resolveUiZoom(uiZoom, uiZoomAuto);
  const mod = modifierKeyLabel();

  return (
    <div dir="rtl" data-testid="ui-zoom-control" className="divide-y divide-border rounded-xl border border-border">
      <div className="flex items-center justify-between gap-3 px-3 py-2.5">
        <div className="min-w-0">
          <div className="text-sm font-semibold">تلقائي حسب الشاشة</div>
          <div className="text-xs text-muted-foreground">
            الأنسب لهذه الشاشة: <span dir="ltr">{formatZoomPercent(uiZoomAuto ?? 1)}</span>
          </div>
        </div>
        <button
          type="button"
          role="switch"
          aria-checked={isAuto}
          aria-label="حجم الواجهة تلقائي"
          onClick={() => setUiZoom(isAuto ? effective : "auto")}
          className={mergeClassNames(
            "relative h-5 w-9 shrink-0 rounded-full transition-colors",
            isAuto ? "bg-primary" : "bg-muted-foreground/30",
          )}
        >
          <span
            className={mergeClassNames(
              "absolute top-0.5 h-4 w-4 rounded-full bg-white shadow transition-all",
              isAuto ? "left-0.5" : "left-[1.125rem]",
            )}
          />
        </button>
      </div>
      <div className="flex items-center justify-between gap-3 px-3 py-2.5">
        <div className="min-w-0">
          <div className="text-sm font-semibold">الحجم</div>
          {hint && (
            <div className="text-xs text-muted-foreground" data-testid="ui-zoom-hint">
              <span dir="ltr">{`${mod} + / ${mod} ${MINUS_SIGN}`}</span>
              {" من أي مكان · "}
              <span dir="ltr">{`${mod} 0`}</span>
              {" للتلقائي"}
            </div>
          )}
        </div>
        <div dir="ltr" className="flex shrink-0 items-center gap-1.5">
          <button
            type="button"
            aria-label="تصغير الواجهة"
            disabled={effective <= UI_ZOOM_MIN}
            onClick={() => stepUiZoom(-1)}
            className="rounded-md border border-border p-1 text-foreground hover:bg-muted disabled:opacity-40"
          >
            <Minus size={14} />
          </button>
          <span
            data-testid="ui-zoom-value"
            className={mergeClassNames(
              "w-12 text-center text-sm tabular-nums",
              isAuto ? "text-muted-foreground" : "text-primary",
            )}
          >
            {formatZoomPercent(effective)}
          </span>
          <button
            type="button"
            aria-label="تكبير الواجهة"
            disabled={effective >= UI_ZOOM_MAX}
            onClick={() => stepUiZoom(1)}
            className="rounded-md border border-border p-1 text-foreground hover:bg-muted disabled:opacity-40"
          >
            <Plus size={14} />
          </button>
        </div>
      </div>
    </div>
  );
}
