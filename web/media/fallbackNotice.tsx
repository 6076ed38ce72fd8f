// The one-time notice that a presentation was read by the built-in reader, not an office program.
import { useEffect, useRef } from "react";
import { AlertTriangle } from "lucide-react";
import { Dialog, DialogCloseButton } from "../ui/Dialog";

export const FALLBACK_NOTICED_KEY = "pptx-fallback-noticed";
const NOTICED_LIMIT = 500;

/** True the first time a file id falls back (the last 500 ids are remembered); true without storage. */
export function notePptxFallback(fileId: string): boolean {
  try {
    let parsed: unknown = [];
    try {
      parsed = JSON.parse(localStorage.getItem(FALLBACK_NOTICED_KEY) ?? "[]");
    } catch {
      parsed = []; // a damaged list counts as empty
    }
    const list = Array.isArray(parsed) ? parsed.filter((v): v is string => typeof v === "string") : [];
    if (list.includes(fileId)) return false;
    list.push(fileId);
    localStorage.setItem(FALLBACK_NOTICED_KEY, JSON.stringify(list.slice(-NOTICED_LIMIT)));
    return true;
  } catch {
    return true;
  }
}

const IS_MAC = typeof navigator !== "undefined" && /mac/i.test(navigator.userAgent);

export function PptxFallbackNotice({ fileName, onClose }: { fileName: string; onClose: () => void }) {
  const okRef = useRef<HTMLButtonElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    okRef.current?.focus();
    // Caught before every other key handler, so Enter or Escape here never reaches the console.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" && e.key !== "Enter") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      closeRef.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  return (
    <Dialog
      onClose={onClose}
      zIndex={300}
      closeOnScrim="mousedown"
      card={{
        "data-testid": "pptx-fallback-notice",
        className: "relative w-[420px] rounded-xl border border-border bg-card p-5 text-card-foreground shadow-2xl",
      }}
    >
      <DialogCloseButton
        size={14}
        className="absolute left-3 top-3 flex h-7 w-7 items-center justify-center rounded-full hover:bg-muted"
      />
      <h2 className="flex items-center gap-2 text-[15px] font-bold">
        <AlertTriangle size={18} className="text-amber-400" />
        الشكل قد يختلف عن الأصل
      </h2>
      <p className="mt-3 text-[13px] leading-6 text-muted-foreground">
        استُورد <b className="text-foreground">{fileName}</b> بقارئ التطبيق المدمج، وقد تختلف فيه الألوان أو الخطوط أو
        بعض الأشكال عن الملف الأصلي.
      </p>
      <div className="mt-3 rounded-lg border border-border bg-muted/40 p-3 text-[12px] leading-6">
        <p className="font-semibold">للحصول على شكل مطابق:</p>
        <ul className="mt-1 list-disc pe-4 ps-5">
          {IS_MAC ? (
            <li>
              ثبّت <b>Keynote</b> (مجاني من Apple) ثم استورد الملف مرة أخرى — يتحوّل تلقائياً.
            </li>
          ) : (
            <li>
              إذا كان <b>PowerPoint</b> مثبّتاً، يتحوّل الملف تلقائياً عند استيراده مرة أخرى.
            </li>
          )}
          <li>
            أو احفظ الملف بصيغة <b>PDF</b> من PowerPoint أو Google Slides واسحبه هنا.
          </li>
        </ul>
      </div>
      <div className="mt-4 flex justify-start">
        <button
          ref={okRef}
          type="button"
          onClick={onClose}
          className="rounded-md bg-primary px-5 py-1.5 text-[13px] font-semibold text-primary-foreground"
        >
          حسناً
        </button>
      </div>
    </Dialog>
  );
}
