// The update dialog: check, offer, download with progress, restart (the steps in useAppUpdate).
import { ArrowDownToLine } from "lucide-react";
import { useAppVersion } from "../../ui/appVersion";
import { Dialog, DialogCloseButton, DialogHeader, DialogIcon } from "../../ui/Dialog";
import { SuccessMessage } from "../../ui/SuccessMessage";
import { UpdateProgress } from "../../ui/UpdateProgress";
import type { AppUpdate } from "../../services/appUpdate";
import { useAppUpdate, type AppUpdateFlow, type AppUpdateState } from "./useAppUpdate";

const primary =
  "rounded-lg bg-primary px-4 py-1.5 text-[12px] font-semibold text-primary-foreground hover:bg-primary/90";
const secondary = "rounded-lg bg-muted px-4 py-1.5 text-[12px] font-semibold text-foreground hover:bg-muted/80";

export function AppUpdateDialog({ onClose, initialUpdate }: { onClose: () => void; initialUpdate?: AppUpdate | null }) {
  const flow = useAppUpdate(initialUpdate, onClose);
  const { state, update, progress, mandatory, dismissable } = flow;
  const version = useAppVersion();

  const line: Record<AppUpdateState, string> = {
    checking: "جارٍ التحقق من آخر إصدار…",
    available: mandatory ? "تحديث مطلوب لمتابعة الاستخدام" : "يتوفر إصدار جديد",
    downloading: update?.store ? "يتم التحديث عبر Microsoft Store" : `جارٍ التنزيل ${Math.round(progress)}%`,
    noUpdate: "التطبيق محدّث بالفعل",
    success: "جاهز لإعادة التشغيل",
    offline: "لا يوجد اتصال بالإنترنت",
    error: "تعذّر التحقق من التحديثات",
  };

  return (
    <Dialog
      onClose={onClose}
      zIndex={260}
      card={{
        "aria-labelledby": "app-update-title",
        "data-testid": "app-update",
        "data-state": state,
        className:
          "w-[340px] max-w-[calc(100vw-32px)] rounded-2xl border border-border bg-card p-4 text-card-foreground shadow-2xl",
      }}
    >
      <DialogHeader
        icon={
          <DialogIcon>
            <ArrowDownToLine size={18} />
          </DialogIcon>
        }
        titleId="app-update-title"
        title="تحديث التطبيق"
        line={
          <p className="text-[11px] text-muted-foreground" data-testid="app-update-line">
            {line[state]}
          </p>
        }
        close={dismissable && state !== "downloading" ? <DialogCloseButton /> : null}
      />

      {version ? (
        <p
          className="mt-3 flex items-center gap-1.5 text-[12px] text-muted-foreground"
          data-testid="app-update-versions"
        >
          <span>الإصدار الحالي</span>
          <span dir="ltr" className="font-semibold text-foreground">{`v${version}`}</span>
          {update && state !== "noUpdate" ? (
            <>
              <span>←</span>
              <span dir="ltr" className="font-semibold text-primary">{`v${update.version}`}</span>
            </>
          ) : null}
        </p>
      ) : null}

      <div className="mt-3">
        <UpdateStep flow={flow} onClose={onClose} />
      </div>
    </Dialog>
  );
}

/** The dialog's body for the step it is at. */
function UpdateStep({ flow, onClose }: { flow: AppUpdateFlow; onClose: () => void }) {
  const { state, update, progress, mandatory, install, restart } = flow;
  return state === "checking" || state === "downloading" ? (
    <UpdateProgress
      checking={state === "checking"}
      progress={progress}
      stepMs={120}
      label={
        state === "checking"
          ? "جارٍ التحقق…"
          : update?.store
            ? "أكمل التحديث في نافذة Microsoft Store"
            : "جارٍ تنزيل التحديث… لا تغلق التطبيق"
      }
    />
  ) : state === "available" ? (
    <div className="flex flex-col gap-3">
      {update?.body ? (
        <div className="max-h-[160px] overflow-y-auto whitespace-pre-line rounded-lg bg-muted/50 p-2 text-[12px] leading-relaxed">
          {update.body}
        </div>
      ) : null}
      <p className="text-[11px] text-amber-500">سيُعاد تشغيل التطبيق بعد التحديث — تجنّب التحديث أثناء العرض المباشر.</p>
      <div className="flex gap-2">
        <button type="button" className={primary} onClick={() => void install()}>
          تحديث الآن
        </button>
        {!mandatory ? (
          <button type="button" className={secondary} onClick={onClose}>
            لاحقاً
          </button>
        ) : null}
      </div>
    </div>
  ) : state === "noUpdate" ? (
    <div className="flex flex-col items-center">
      <SuccessMessage message="أحدث إصدار" sub="التطبيق محدّث بالفعل" />
      <button type="button" className={primary} onClick={onClose}>
        حسناً
      </button>
    </div>
  ) : state === "success" ? (
    <div className="flex flex-col items-center">
      <SuccessMessage message="اكتمل التحديث" sub="أعد تشغيل التطبيق لتطبيق التحديث" />
      <button type="button" className={primary} onClick={() => void restart()}>
        إعادة التشغيل
      </button>
    </div>
  ) : (
    <div className="flex flex-col items-center gap-3 py-1 text-center">
      <p className="text-[12px] text-red-500">
        {state === "offline"
          ? "تحقق من اتصالك بالإنترنت ثم حاول مرة أخرى"
          : "تعذّر الوصول إلى خادم التحديثات، حاول لاحقاً"}
      </p>
      <button type="button" className={secondary} onClick={onClose}>
        إغلاق
      </button>
    </div>
  );
}
