// The notice for a cloud save refused because the account holds as many playlists or scene
// setups as it may.
import { useEffect, useState } from "react";
import { TriangleAlert } from "lucide-react";
import { Dialog, DialogTitle } from "../../ui/Dialog";
import { ACCOUNT_LIMIT_EVENT, type AccountLimitNotice } from "../../services/cloud/tables";

export const ACCOUNT_LIMIT_LABELS: Readonly<Record<AccountLimitNotice["kind"], { many: string; where: string }>> = {
  playlists: { many: "قائمة محفوظة", where: "القوائم المحفوظة" },
  scenes: { many: "إعداد عرض", where: "الإعدادات المحفوظة" },
};

export function AccountLimitDialog() {
  const [notice, setNotice] = useState<AccountLimitNotice | null>(null);
  useEffect(() => {
    const on = (e: Event) => {
      const d = (e as CustomEvent).detail as Partial<AccountLimitNotice> | null;
      if (d && typeof d.kind === "string" && Object.hasOwn(ACCOUNT_LIMIT_LABELS, d.kind)) {
        setNotice({ kind: d.kind as AccountLimitNotice["kind"], max: Number(d.max) });
      }
    };
    window.addEventListener(ACCOUNT_LIMIT_EVENT, on);
    return () => window.removeEventListener(ACCOUNT_LIMIT_EVENT, on);
  }, []);
  if (!notice) return null;
  const label = ACCOUNT_LIMIT_LABELS[notice.kind];
  const close = () => setNotice(null);
  return (
    <Dialog
      onClose={close}
      zIndex={220}
      frameTestId="account-limit"
      closeOnScrim
      card={{
        className:
          "w-[380px] max-w-[92vw] rounded-xl border border-border bg-card p-5 text-center text-card-foreground shadow-2xl",
      }}
    >
      <span className="mx-auto flex h-12 w-12 items-center justify-center rounded-full bg-amber-500/15 text-amber-500">
        <TriangleAlert size={22} />
      </span>
      <DialogTitle asChild>
        <h3 className="mt-3 text-[15px] font-bold">وصلت للحد الأقصى</h3>
      </DialogTitle>
      <p className="mt-2 text-[12.5px] leading-relaxed text-muted-foreground" data-testid="account-limit-text">
        {"يمكن لكل حساب حفظ "}
        <b>{`${notice.max} ${label.many}`}</b>
        {" كحد أقصى. لإضافة جديد، احذف بعض العناصر من "}
        <b>{label.where}</b>
        {" أولاً."}
      </p>
      <button
        type="button"
        onClick={close}
        className="mt-4 w-full rounded-md bg-primary py-2 text-[13px] font-semibold text-primary-foreground"
      >
        حسناً
      </button>
    </Dialog>
  );
}
