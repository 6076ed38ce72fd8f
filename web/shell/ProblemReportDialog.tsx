// "أبلغ عن مشكلة": the user describes what happened; the report goes out by their hand only.
import { useCallback, useEffect, useRef, useState } from "react";
import { Bug, Check, Copy } from "lucide-react";
import { useAppStore } from "../content/store";
import { isOnline } from "../notice/online";
import { showSnack } from "../notice/snack";
import { getRecentErrors } from "../notice/errorRing";
import { getSignedInUser } from "../services/online";
import { Dialog, DialogCloseButton, DialogTitle } from "../ui/Dialog";
import { buildProblemReport, copyText, openWhatsAppReport, reportSectionLabel } from "./problemReport";

export const COPIED_MARK_MS = 1800;

export function recentErrorsLine(count: number): string {
  const base = "اكتب ما حدث وماذا كنت تفعل. سيُرفق تلقائياً رقم النسخة ونظام التشغيل";
  if (count === 0) return `${base}.`;
  return `${base} و${count === 1 ? "خطأ واحد سُجّل" : `${count} أخطاء سُجّلت`} مؤخراً.`;
}

interface Inputs {
  description: string;
  account: string | null;
  section: string;
}
const keyOf = (i: Inputs) => JSON.stringify([i.description, i.account, i.section]);

/**
 * One component: the preview, the send and the copy read the one report built from the dialog's
 * inputs, and a send before the preview caught up builds it again from the latest ones.
 */
export function ProblemReportDialog({ onClose }: { onClose: () => void }) {
  const [description, setDescription] = useState("");
  const [account, setAccount] = useState<string | null>(null);
  const [preview, setPreview] = useState<{ key: string; text: string }>({ key: "", text: "" });
  const [copied, setCopied] = useState(false);
  const isSignedIn = useAppStore((s) => s.isSignedIn);
  const userName = useAppStore((s) => s.userName);
  const activeSection = useAppStore((s) => s.activeSection);
  const textRef = useRef<HTMLTextAreaElement>(null);
  const buildSeq = useRef(0);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const inputs: Inputs = { description, account, section: reportSectionLabel(activeSection) };
  const inputsRef = useRef(inputs);
  inputsRef.current = inputs;

  useEffect(
    () => () => {
      if (copiedTimer.current) clearTimeout(copiedTimer.current);
    },
    [],
  );

  useEffect(() => textRef.current?.focus(), []);

  useEffect(() => {
    if (!isSignedIn) {
      setAccount(null);
      return;
    }
    let alive = true;
    getSignedInUser()
      .catch(() => null)
      .then((user) => {
        if (!alive) return;
        const parts = [userName, user?.email ?? ""].filter((p) => p);
        setAccount(parts.length ? parts.join(" — ") : null);
      });
    return () => {
      alive = false;
    };
  }, [isSignedIn, userName]);

  const build = useCallback(
    (i: Inputs) => buildProblemReport({ description: i.description, account: i.account, section: i.section }),
    [],
  );

  const key = keyOf(inputs);
  useEffect(() => {
    const seq = ++buildSeq.current;
    const i = inputsRef.current;
    void build(i).then((text) => {
      if (seq === buildSeq.current) setPreview({ key: keyOf(i), text });
    });
  }, [key, build]);
  // a build still running when the dialog closes lands nowhere
  useEffect(
    () => () => {
      buildSeq.current++;
    },
    [],
  );

  /** The report of what is in the dialog now; the preview may lag a build still running. */
  const currentReport = async (): Promise<string> => {
    const i = inputsRef.current;
    if (preview.key === keyOf(i)) return preview.text;
    return build(i);
  };

  const send = async () => {
    if (!isOnline()) {
      showSnack("لا يوجد اتصال — انسخ التقرير وأرسله عند الاتصال", "offline");
      return;
    }
    await openWhatsAppReport(await currentReport());
    onClose();
  };

  const copy = async () => {
    if (await copyText(await currentReport())) {
      setCopied(true);
      if (copiedTimer.current) clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS);
    }
  };

  return (
    <Dialog
      onClose={onClose}
      zIndex={210}
      frameTestId="problem-report"
      closeOnScrim="mousedown"
      card={{
        "aria-labelledby": "problem-report-title",
        className:
          "relative w-[440px] max-w-[92vw] rounded-lg border border-border bg-card p-5 text-card-foreground shadow-2xl",
      }}
    >
      <DialogCloseButton className="absolute left-3 top-3 rounded-md p-1 text-muted-foreground hover:bg-muted" />
      <div className="mb-2 flex items-center gap-2">
        <Bug size={18} className="text-primary" />
        <DialogTitle id="problem-report-title" className="t-panel-title">
          أبلغ عن مشكلة
        </DialogTitle>
      </div>
      <p className="mb-3 text-[12px] leading-relaxed text-muted-foreground">
        {recentErrorsLine(getRecentErrors().length)}
      </p>
      <textarea
        ref={textRef}
        rows={4}
        value={description}
        onChange={(e) => setDescription(e.target.value)}
        placeholder="مثال: عند فتح ترنيمة من القائمة المحفوظة لا تظهر الشرائح…"
        className="w-full resize-none rounded-md border border-border bg-input p-2 text-[13px] text-foreground outline-none focus:border-primary"
      />
      <details className="mt-2 text-[12px]">
        <summary className="cursor-pointer text-muted-foreground">ما سيُرسَل</summary>
        <pre
          data-testid="problem-report-preview"
          className="mt-1 max-h-48 overflow-auto whitespace-pre-wrap rounded-md bg-muted p-2 font-[inherit] text-[11px]"
        >
          {preview.text}
        </pre>
      </details>
      <div className="mt-4 flex gap-2">
        <button
          type="button"
          onClick={() => void send()}
          className="flex-1 rounded-md px-3 py-2 text-[13px] font-semibold text-white"
          style={{ background: "#25D366" }}
        >
          إرسال عبر واتساب
        </button>
        <button
          type="button"
          onClick={() => void copy()}
          className="flex items-center gap-1.5 rounded-md bg-secondary px-3 py-2 text-[13px] font-semibold text-secondary-foreground"
        >
          {copied ? <Check size={14} /> : <Copy size={14} />}
          {copied ? "تم النسخ" : "نسخ"}
        </button>
      </div>
    </Dialog>
  );
}
