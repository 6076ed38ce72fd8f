// The song database update asked for from the library: check, download with an easing bar, apply.
import { RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { loadSongsVersion } from "../../content/persistence/files";
import { Dialog, DialogHeader } from "../../ui/Dialog";
import { SuccessMessage } from "../../ui/SuccessMessage";
import { UpdateProgress } from "../../ui/UpdateProgress";
import { dataServer } from "../../services/dataServerPort";
import { fetchSongsDbVersionOrFail, usableSongsDb } from "../../services/songsDb";
import { useSongsDb } from "../../services/songsDbContext";

export type SongsDbDialogState = "checking" | "downloading" | "success" | "error";

export const PROGRESS_STEP_MS = 120;
export const SUCCESS_DELAY_MS = 300;

export function SongsDbUpdateDialog({ onClose }: { onClose: () => void }) {
  const [state, setState] = useState<SongsDbDialogState>("checking");
  const [progress, setProgress] = useState(0);
  const online = typeof navigator === "undefined" || navigator.onLine !== false;
  const open = useRef(true);
  const songsDb = useSongsDb();

  useEffect(() => {
    open.current = true;
    let easing: ReturnType<typeof setInterval> | null = null;
    let done: ReturnType<typeof setTimeout> | null = null;
    const stopEasing = () => {
      if (easing !== null) clearInterval(easing);
      easing = null;
    };
    (async () => {
      try {
        const published = await fetchSongsDbVersionOrFail();
        if (!open.current) return;
        if (!published || (await loadSongsVersion()) === published.version) {
          if (open.current) setState("success");
          return;
        }
        if (!open.current) return;
        setState("downloading");
        easing = setInterval(() => setProgress((p) => (p < 90 ? p + (90 - p) * 0.12 : p)), PROGRESS_STEP_MS);
        const db = await dataServer().downloadSongsDb();
        stopEasing();
        // closed meanwhile: the download is not applied
        if (!open.current) return;
        if (!usableSongsDb(db)) {
          setState("error");
          return;
        }
        await songsDb.apply(db, published);
        if (!open.current) return;
        setProgress(100);
        done = setTimeout(() => open.current && setState("success"), SUCCESS_DELAY_MS);
      } catch {
        stopEasing();
        if (open.current) setState("error");
      }
    })();
    return () => {
      open.current = false;
      stopEasing();
      if (done !== null) clearTimeout(done);
    };
  }, [songsDb]);

  const line =
    state === "checking"
      ? "جارٍ الاتصال بالخادم…"
      : state === "downloading"
        ? `جارٍ التنزيل ${Math.round(progress)}%`
        : state === "success"
          ? "تم التحديث بنجاح"
          : online
            ? "تعذّر الاتصال بالخادم — حاول بعد قليل"
            : "لا يوجد اتصال بالإنترنت";

  return (
    <Dialog
      onClose={onClose}
      card={{
        "aria-labelledby": "songs-db-update-title",
        "data-testid": "songs-db-update",
        "data-state": state,
        className: "w-[320px] rounded-2xl border border-border bg-card p-4 text-card-foreground shadow-2xl",
      }}
    >
      <DialogHeader
        icon={
          <RefreshCw
            size={18}
            className={
              state === "checking" || state === "downloading"
                ? "mt-0.5 animate-spin text-primary"
                : "mt-0.5 text-primary"
            }
          />
        }
        titleId="songs-db-update-title"
        title="تحديث الترانيم"
        line={
          <p className="mt-0.5 text-[11px] text-muted-foreground" data-testid="songs-db-update-line">
            {line}
          </p>
        }
      />
      <div className="mt-4">
        {state === "checking" || state === "downloading" ? (
          <UpdateProgress
            checking={state === "checking"}
            progress={progress}
            stepMs={PROGRESS_STEP_MS}
            label={state === "checking" ? "جارٍ التحقق…" : "جارٍ تنزيل بيانات الترانيم الجديدة…"}
          />
        ) : state === "success" ? (
          <div className="flex flex-col items-center">
            <SuccessMessage message="اكتملت التحديثات" sub="قاعدة بيانات الترانيم محدّثة إلى أحدث إصدار" />
            <button
              type="button"
              className="mt-1 rounded-lg bg-primary px-5 py-1.5 text-[12px] font-semibold text-primary-foreground"
              onClick={onClose}
            >
              حسناً
            </button>
          </div>
        ) : (
          <div className="flex flex-col items-center gap-3 py-2 text-center">
            <p className="text-[12px] text-muted-foreground">تعذّر الاتصال بالخادم. تحقق من اتصالك بالإنترنت.</p>
            <button
              type="button"
              className="rounded-lg bg-muted px-5 py-1.5 text-[12px] font-semibold text-foreground hover:bg-muted/80"
              onClick={onClose}
            >
              إغلاق
            </button>
          </div>
        )}
      </div>
    </Dialog>
  );
}
