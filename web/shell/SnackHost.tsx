// Shows one snack at a time at the bottom of the console, and announces going off and on line.
import { useEffect, useRef, useState } from "react";
import { CircleAlert, Info, Wifi, WifiOff, type LucideIcon } from "lucide-react";
import { useOnlineStatus } from "../notice/online";
import { subscribeSnacks, type SnackKind, type SnackMessage } from "../notice/snack";
import { mergeClassNames } from "../ui/classNames";

export const SNACK_DURATION_MS = 4000;

export const SNACK_ICONS: Record<SnackKind, LucideIcon> = {
  info: Info,
  offline: WifiOff,
  online: Wifi,
  error: CircleAlert,
};

const SNACK_COLOURS: Record<SnackKind, string> = {
  offline: "border-amber-500/40 bg-amber-950/90 text-amber-100",
  online: "border-emerald-500/40 bg-emerald-950/90 text-emerald-100",
  error: "border-red-500/40 bg-red-950/90 text-red-100",
  info: "border-border bg-card text-card-foreground",
};

export const ONLINE_AGAIN_TEXT = "عاد الاتصال بالإنترنت";
export const OFFLINE_TEXT = "أنت غير متصل — التطبيق يعمل بالمحتوى المحفوظ على الجهاز";

export function SnackHost() {
  const [message, setMessage] = useState<SnackMessage | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const online = useOnlineStatus();
  const firstRender = useRef(true);

  const show = (m: SnackMessage) => {
    if (timer.current) clearTimeout(timer.current);
    setMessage(m);
    timer.current = setTimeout(() => {
      timer.current = null;
      setMessage(null);
    }, SNACK_DURATION_MS);
  };

  useEffect(() => {
    const stop = subscribeSnacks(show);
    return () => {
      stop();
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);

  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    show(
      online
        ? { id: Date.now(), text: ONLINE_AGAIN_TEXT, kind: "online" }
        : { id: Date.now(), text: OFFLINE_TEXT, kind: "offline" },
    );
  }, [online]);

  const Icon = message ? (SNACK_ICONS[message.kind] ?? Info) : null;
  return (
    <div
      role="status"
      aria-live="polite"
      dir="rtl"
      className="pointer-events-none fixed inset-x-0 bottom-5 flex justify-center px-4"
      style={{ zIndex: 300 }}
    >
      {message && Icon ? (
        <div
          key={message.id}
          data-testid="snack"
          data-kind={message.kind}
          onClick={() => {
            if (timer.current) clearTimeout(timer.current);
            timer.current = null;
            setMessage(null);
          }}
          className={mergeClassNames(
            "pointer-events-auto flex max-w-[520px] cursor-pointer items-center gap-2 rounded-lg border px-3.5 py-2 text-[12.5px] shadow-xl",
            SNACK_COLOURS[message.kind] ?? SNACK_COLOURS.info,
          )}
        >
          <Icon size={15} className="shrink-0" />
          <span>{message.text}</span>
        </div>
      ) : null}
    </div>
  );
}
