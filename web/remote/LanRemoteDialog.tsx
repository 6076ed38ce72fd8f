// The console's remote dialog: opens the server to the network and shows the phones' QR code,
// address and PIN; switches the remote on or off and issues a new PIN.
import { useState } from "react";
import { KeyRound, RefreshCw, Smartphone, Wifi, WifiOff } from "lucide-react";
import { useAppStore } from "../content/store";
import { Dialog, DialogCloseButton, DialogTitle } from "../ui/Dialog";
import { PillSwitch } from "../ui/PillSwitch";
import { Tooltip } from "../ui/Tooltip";
import { serverAddress, useLanAccess } from "./useLanAccess";

function connectedText(count: number): { bold: string | null; plain: string | null } {
  if (count <= 0) return { bold: null, plain: "كل الأجهزة المتصلة" };
  return { bold: `${count} ${count === 1 ? "جهاز متصل" : "أجهزة متصلة"}`, plain: null };
}

export function LanRemoteDialog({ onClose }: { onClose: () => void }) {
  const enabled = useAppStore((s) => s.remoteEnabled);
  const count = useAppStore((s) => s.remoteConnectedCount);
  const setRemoteEnabled = useAppStore((s) => s.setRemoteEnabled);
  const { qr, address, error, pin, newPin } = useLanAccess();
  const [confirming, setConfirming] = useState(false);

  const fullAddress = serverAddress(address);
  const disconnect = connectedText(count);

  return (
    <Dialog
      onClose={onClose}
      frameTestId="lan-remote-dialog"
      closeOnScrim
      card={{
        "aria-labelledby": "lan-remote-title",
        className: "relative w-[300px] rounded-xl border border-border bg-card p-4 text-card-foreground shadow-2xl",
      }}
    >
      <DialogCloseButton
        testId="lan-remote-close"
        className="absolute left-3 top-3 rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
      />
      <DialogTitle id="lan-remote-title" className="mb-3 flex items-center gap-2 text-[15px] font-bold">
        <Smartphone size={18} className="text-accent" />
        التحكم عن بُعد
      </DialogTitle>

      <div className="mb-3 flex items-center gap-2 rounded-lg bg-muted/50 px-3 py-2 text-[13px]">
        {enabled ? <Wifi size={16} className="text-emerald-500" /> : <WifiOff size={16} />}
        <span data-testid="remote-status">{enabled ? "مفعّل" : "معطّل"}</span>
        {enabled && count > 0 ? (
          <span
            data-testid="remote-badge"
            className="rounded-full bg-emerald-500/15 px-2 py-0.5 text-[11px] font-semibold text-emerald-500"
          >
            {`${count} ${count === 1 ? "جهاز" : "أجهزة"}`}
          </span>
        ) : null}
        <div className="flex-1" />
        <PillSwitch
          on={enabled}
          onToggle={() => setRemoteEnabled(!enabled)}
          label="التحكم عن بُعد"
          testId="remote-switch"
        />
      </div>

      {enabled ? (
        <div className="flex flex-col items-center gap-3">
          <div
            data-testid="remote-qr"
            className={
              "flex h-[200px] w-[200px] items-center justify-center overflow-hidden rounded-lg p-2 text-center text-[12px] text-white/70" +
              (qr ? "" : " animate-pulse")
            }
            // the code is white on transparent, so its box is dark in every theme
            style={{ background: "#111114" }}
          >
            {qr ? <img src={qr} alt="QR Code" className="h-full w-full" /> : error || "جاري التحميل..."}
          </div>
          <p className="text-center text-[12px] text-muted-foreground">افتح الكاميرا وامسح الرمز للتحكم من هاتفك</p>

          <div className="flex w-full items-center gap-2 rounded-lg bg-muted/50 px-3 py-2">
            <KeyRound size={15} className="text-accent" />
            <span className="text-[12px] text-muted-foreground">رمز التحكم</span>
            <div className="flex-1" />
            <span
              dir="ltr"
              data-testid="remote-pin"
              className="font-mono text-[22px] font-bold"
              style={{ letterSpacing: "0.3em" }}
            >
              {pin || "····"}
            </span>
            <Tooltip content="رمز جديد">
              <button
                type="button"
                aria-label="رمز جديد"
                data-testid="remote-new-pin"
                onClick={() => setConfirming(true)}
                className="rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
              >
                <RefreshCw size={15} />
              </button>
            </Tooltip>
          </div>

          {confirming ? (
            <div
              data-testid="remote-confirm"
              className="w-full rounded-lg border border-amber-500/40 bg-amber-500/10 p-3"
            >
              <p className="text-[12px] leading-relaxed">
                {"سيتم فصل "}
                {disconnect.bold ? <b>{disconnect.bold}</b> : disconnect.plain}
                {"، وعليها مسح الرمز الجديد أو إدخاله للاتصال مجدداً."}
              </p>
              <div className="mt-2 flex gap-2">
                <button
                  type="button"
                  data-testid="remote-confirm-yes"
                  onClick={() => void newPin(() => setConfirming(false))}
                  className="flex-1 rounded-md bg-amber-500 px-3 py-1.5 text-[12px] font-semibold text-black"
                >
                  رمز جديد
                </button>
                <button
                  type="button"
                  onClick={() => setConfirming(false)}
                  className="flex-1 rounded-md bg-muted px-3 py-1.5 text-[12px]"
                >
                  إلغاء
                </button>
              </div>
            </div>
          ) : null}

          <div
            dir="ltr"
            data-testid="remote-address"
            title={fullAddress}
            className="w-full select-all truncate rounded-md bg-muted/50 px-2 py-1 text-center font-mono text-[12px]"
          >
            {fullAddress}
          </div>
          <p className="text-center text-[11px] text-muted-foreground">يجب أن يكون هاتفك على نفس شبكة الـ WiFi</p>
        </div>
      ) : (
        <p className="text-center text-[12px] text-muted-foreground">قم بتفعيل الخاصية للسماح بالتحكم من الهاتف</p>
      )}
    </Dialog>
  );
}
