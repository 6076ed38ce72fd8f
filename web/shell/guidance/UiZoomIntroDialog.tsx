// The one-time introduction of the interface size for operators who finished the wizard before.
import { useEffect, useRef } from "react";
import { Maximize2 } from "lucide-react";
import { useAppStore } from "../../content/store";
import { Dialog, DialogTitle } from "../../ui/Dialog";
import { UiZoomControl, UiZoomShortcuts, formatZoomPercent, resolveUiZoom } from "../uiZoom";

export function UiZoomIntroDialog({ onClose }: { onClose: () => void }) {
  const uiZoom = useAppStore((s) => s.uiZoom);
  const uiZoomAuto = useAppStore((s) => s.uiZoomAuto);
  const ok = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    ok.current?.focus();
  }, []);

  const percent = formatZoomPercent(resolveUiZoom(uiZoom, uiZoomAuto));
  const bold = (
    <b dir="ltr" data-testid="ui-zoom-intro-percent">
      {percent}
    </b>
  );
  return (
    <Dialog
      onClose={onClose}
      zIndex={250}
      frameTestId="ui-zoom-intro"
      closeOnScrim="mousedown"
      closeOnEscape="first"
      card={{
        "aria-labelledby": "ui-zoom-intro-title",
        className: "w-full max-w-[380px] rounded-xl border border-border bg-card p-5 text-card-foreground shadow-2xl",
      }}
      motion={{
        initial: { y: 8, scale: 0.96, opacity: 0 },
        animate: { y: 0, scale: 1, opacity: 1 },
        exit: { scale: 0.97, opacity: 0 },
      }}
    >
      <div className="flex items-center gap-3">
        <span className="flex h-10 w-10 items-center justify-center rounded-lg bg-primary/15 text-primary">
          <Maximize2 size={18} />
        </span>
        <div>
          <span className="rounded-full bg-emerald-500/15 px-2 py-0.5 text-[10px] font-semibold text-emerald-500">
            جديد
          </span>
          <DialogTitle asChild>
            <h3 id="ui-zoom-intro-title" className="mt-1 text-[15px] font-bold">
              حجم الواجهة يناسب شاشتك
            </h3>
          </DialogTitle>
        </div>
      </div>
      <p className="mt-3 text-[12.5px] leading-relaxed text-muted-foreground" data-testid="ui-zoom-intro-text">
        {uiZoom === "auto" ? (
          <>
            {"اختار التطبيق تلقائياً الحجم الأنسب لهذه الشاشة: "}
            {bold}
            {". كبّر أو صغّر وشاهد النتيجة فوراً."}
          </>
        ) : (
          <>
            {"الحجم الآن "}
            {bold}
            {" — فعّل «تلقائي» ليتبع الشاشة من جديد."}
          </>
        )}
      </p>
      <div className="mt-3">
        <UiZoomControl hint={false} />
      </div>
      <p className="mb-2 mt-4 text-[12px] font-semibold text-muted-foreground">اختصارات من أي مكان في التطبيق</p>
      <UiZoomShortcuts />
      <div className="mt-4 flex items-center justify-between gap-3">
        <span className="text-[11px] text-muted-foreground">تجده دائماً في الإعدادات ← المظهر</span>
        <button
          ref={ok}
          type="button"
          data-testid="ui-zoom-intro-ok"
          onClick={onClose}
          className="rounded-md bg-primary px-4 py-1.5 text-[12.5px] font-semibold text-primary-foreground"
        >
          تمام
        </button>
      </div>
    </Dialog>
  );
}
