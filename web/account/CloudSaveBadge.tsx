// The mark beside a song or playlist saying where it is kept; on a device item it uploads it.
import { Cloud, Loader2 } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { useAppStore } from "../content/store";
import { mergeClassNames } from "../ui/classNames";
import { useAccountSync } from "../services/sync/context";
import { saveToAccount } from "../services/sync/saveToAccount";

export const SAVE_MESSAGE_MS = 4500;

export interface CloudSaveBadgeProps {
  kind: "song" | "playlist";
  id: string;
  cloud?: boolean;
  size?: number;
  className?: string;
}

export function CloudSaveBadge({ kind, id, cloud, size = 12, className }: CloudSaveBadgeProps) {
  const signedIn = useAppStore((s) => s.isSignedIn);
  const sync = useAccountSync();
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const alive = useRef(true);
  const hide = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (hide.current !== null) clearTimeout(hide.current);
    };
  }, []);

  const base = "flex h-6 w-6 shrink-0 items-center justify-center rounded-full";
  if (cloud) {
    return (
      <span
        title="محفوظة في الحساب"
        data-testid="cloud-badge"
        data-cloud=""
        className={mergeClassNames(base, "relative text-primary", className)}
      >
        <Cloud size={size} />
        <span className="absolute bottom-[5px] left-[5px] h-1.5 w-1.5 rounded-full bg-primary" />
      </span>
    );
  }

  const upload = async () => {
    if (busy) return;
    setBusy(true);
    let answer: string | null = null;
    try {
      answer = await saveToAccount(sync, kind, id);
    } catch {
      answer = null;
    }
    if (!alive.current) return;
    setBusy(false);
    if (answer) {
      setMessage(answer);
      if (hide.current !== null) clearTimeout(hide.current);
      hide.current = setTimeout(() => alive.current && setMessage(null), SAVE_MESSAGE_MS);
    }
  };
  const onClick = (e: MouseEvent) => {
    e.stopPropagation();
    e.preventDefault();
    void upload();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Enter" && e.key !== " ") return;
    e.stopPropagation();
    e.preventDefault();
    void upload();
  };
  return (
    <span className={mergeClassNames("relative inline-flex", className)}>
      <span
        role="button"
        tabIndex={0}
        aria-busy={busy || undefined}
        data-testid="cloud-badge"
        title={
          signedIn
            ? "محفوظة على هذا الجهاز فقط — اضغط للحفظ في حسابك"
            : "محفوظة على هذا الجهاز فقط — سجّل الدخول لحفظها في حسابك"
        }
        className={mergeClassNames(base, "cursor-pointer text-muted-foreground hover:bg-muted hover:text-primary")}
        onClick={onClick}
        onKeyDown={onKeyDown}
      >
        {busy ? <Loader2 size={size} className="animate-spin" /> : <Cloud size={size} />}
      </span>
      {message ? (
        <span
          role="alert"
          dir="rtl"
          className="absolute right-0 top-full z-30 mt-1 w-56 rounded-md border border-red-500/30 bg-card px-2 py-1.5 text-right text-[11px] leading-snug text-red-500 shadow-lg"
          onClick={(e) => {
            e.stopPropagation();
            e.preventDefault();
          }}
        >
          {message}
        </span>
      ) : null}
    </span>
  );
}
