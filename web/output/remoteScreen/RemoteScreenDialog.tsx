// The room dialog of the web remote screen: QR code and link of the room, its code, and whether a
// screen is watching. Closing it leaves the channel open; the feed closes it.
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import QRCode from "qrcode";
import { Check, Copy, Globe } from "lucide-react";
import { PRODUCT_SITE_URL } from "../../services/cloud/config";
import { showSnack } from "../../notice/snack";
import { Dialog, DialogCloseButton, DialogTitle } from "../../ui/Dialog";
import { useRemoteScreenChannel, type RemoteScreenChannel } from "./channel";
import { formatRoomCode } from "./signing";

export const REMOTE_QR_OPTIONS = { width: 360, margin: 2, color: { dark: "#000000", light: "#ffffff" } } as const;

function siteHost(): string {
  try {
    return new URL(PRODUCT_SITE_URL).host;
  } catch {
    return PRODUCT_SITE_URL;
  }
}

/** The status line's dot colour and text. */
export function remoteStatusText(failed: boolean, count: number): { tone: "green" | "red" | "grey"; text: string } {
  if (count > 0) return { tone: "green", text: `متصل — ${count} ${count === 1 ? "شاشة" : "شاشات"}` };
  if (failed) return { tone: "red", text: "تعذّر الاتصال — تأكد من الإنترنت" };
  return { tone: "grey", text: "في انتظار الشاشة..." };
}

const DOT = { green: "bg-emerald-500", red: "bg-red-500", grey: "bg-muted-foreground/60" } as const;

/** The dialog over the console's running channel; outside a console (no channel) it shows nothing. */
export function RemoteScreenDialog({ onClose }: { onClose: () => void }) {
  const channel = useRemoteScreenChannel();
  return channel ? <RoomDialog channel={channel} onClose={onClose} /> : null;
}

function RoomDialog({ channel, onClose }: { channel: RemoteScreenChannel; onClose: () => void }) {
  const [qr, setQr] = useState("");
  const [failed, setFailed] = useState(false);
  const [count, setCount] = useState(() => channel.screenCount());
  const [copied, setCopied] = useState(false);
  const open = useRef(true);
  const [link, setLink] = useState<string | null>(null);
  const room = channel.room();

  useEffect(() => {
    open.current = true;
    channel.connect().catch(() => {
      if (open.current) setFailed(true);
    });
    const unsubscribe = channel.onScreenCountChange((n) => {
      if (open.current) setCount(n);
    });
    // the link carries the room's public key, which may have to be made first
    channel
      .link()
      .then((made) => {
        if (open.current) setLink(made);
        return QRCode.toDataURL(made, REMOTE_QR_OPTIONS);
      })
      .then(
        (image) => {
          if (open.current) setQr(image);
        },
        () => {},
      );
    return () => {
      open.current = false;
      unsubscribe();
    };
  }, [channel]);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(t);
  }, [copied]);

  const copy = async () => {
    if (!link) return;
    try {
      await navigator.clipboard.writeText(link);
    } catch {
      return;
    }
    if (!open.current) return;
    setCopied(true);
    showSnack("نُسخ الرابط", "online");
  };

  const status = remoteStatusText(failed, count);

  return createPortal(
    <Dialog
      onClose={onClose}
      frameTestId="remote-screen-popup"
      closeOnScrim="mousedown"
      closeOnEscape="first"
      card={{
        "aria-label": "شاشة عن بُعد",
        className: "relative w-[340px] rounded-xl border border-border bg-card p-4 text-card-foreground shadow-2xl",
      }}
    >
      <DialogCloseButton className="absolute left-3 top-3 rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground" />
      <DialogTitle className="mb-1 flex items-center gap-2 text-[15px] font-bold">
        <Globe size={18} className="text-accent" />
        شاشة عن بُعد
      </DialogTitle>
      <p className="mb-3 text-[12px] text-muted-foreground">
        على التلفزيون أو لابتوب البروجكتور: امسح الكود أو افتح الرابط
      </p>
      <div className="mx-auto mb-3 flex h-[176px] w-[176px] items-center justify-center rounded-lg bg-white p-2">
        {qr ? (
          <img src={qr} alt="" className="h-full w-full" data-testid="remote-qr" />
        ) : (
          <span className="text-[13px] text-neutral-500">…</span>
        )}
      </div>
      <div
        data-testid="remote-code"
        dir="ltr"
        className="mb-1 text-center font-mono text-[30px] font-bold tracking-[0.2em]"
      >
        {formatRoomCode(room.code)}
      </div>
      <p className="mb-3 text-center text-[12px] text-muted-foreground">
        {"أو افتح "}
        <span dir="ltr">{`${siteHost()}/presentation.html`}</span>
        {" واكتب الكود"}
      </p>
      <button
        type="button"
        onClick={() => void copy()}
        className="mb-3 flex w-full items-center justify-center gap-2 rounded-md border border-border px-3 py-1.5 text-[13px] hover:bg-muted"
      >
        {copied ? <Check size={14} className="text-emerald-500" data-testid="remote-copied" /> : <Copy size={14} />}
        نسخ الرابط
      </button>
      <div data-testid="remote-status" className="mb-3 flex items-center gap-2 text-[13px]">
        <span className={`inline-block h-2 w-2 rounded-full ${DOT[status.tone]}`} data-tone={status.tone} />
        <span>{status.text}</span>
      </div>
      <details className="mb-3 text-[12px] text-muted-foreground">
        <summary className="cursor-pointer">طرق أخرى للعرض</summary>
        <ul className="mt-2 list-disc space-y-1 pr-4">
          <li>
            <b>كابل HDMI:</b>
            {" اختر الشاشة المتصلة من «شاشات متصلة» — أفضل جودة ويعمل بدون إنترنت."}
          </li>
          <li>
            <b>OBS أو بث مباشر:</b>
            {" اختر «نافذة عائمة» والتقطها في OBS."}
          </li>
          <li>الشاشة عن بُعد تحتاج إنترنت على الجهازين؛ الفيديو المرفوع من جهازك يظهر عليها كصورة ثابتة.</li>
        </ul>
      </details>
      <button
        type="button"
        onClick={onClose}
        className="w-full rounded-md bg-primary px-4 py-1.5 text-[13px] font-semibold text-primary-foreground"
      >
        تم
      </button>
    </Dialog>,
    document.body,
  );
}
