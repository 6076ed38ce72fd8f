// The full-page crash screen and the boundary that shows it. Styled inline so that it works
// whatever state the theme classes are in.
import { Component, useState, type CSSProperties, type ErrorInfo, type ReactNode } from "react";
import { invoke } from "../host/bridge";
import { hostPresent } from "../host/bridge";
import { recordRecentError } from "../notice/errorRing";
import { IS_OUTPUT_PAGE } from "./pageRole";
import { buildProblemReport, copyText, openWhatsAppReport } from "./problemReport";

const BUTTON: CSSProperties = {
  padding: "10px 18px",
  borderRadius: 12,
  fontSize: 14,
  fontWeight: 600,
  border: "none",
  cursor: "pointer",
  fontFamily: "inherit",
};

/** The longest "إعادة التشغيل" waits for the console's owed writes: a host that never answers
 *  must not hold the restart. */
export const RESTART_WRITES_WAIT_MS = 5000;

/** Reloads the page once what `beforeRestart` waits for has settled, or after the ceiling. */
function restartAfter(beforeRestart: () => Promise<unknown>): void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const ceiling = new Promise<void>((resolve) => (timer = setTimeout(resolve, RESTART_WRITES_WAIT_MS)));
  const owed = Promise.resolve()
    .then(beforeRestart)
    .catch(() => undefined);
  void Promise.race([owed, ceiling]).then(() => {
    clearTimeout(timer);
    window.location.reload();
  });
}

export function CrashScreen({
  error,
  beforeRestart = () => Promise.resolve(),
}: {
  error: Error;
  /** What the restart waits for first: the console's runtime disposed, its owed writes written. */
  beforeRestart?: () => Promise<unknown>;
}) {
  const [copied, setCopied] = useState(false);
  const report = () => buildProblemReport({ description: "", crash: error });
  return (
    <div
      dir="rtl"
      data-testid="crash-screen"
      style={{
        minHeight: "100vh",
        height: "100%",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: "hsl(222,20%,8%)",
        color: "hsl(210,20%,92%)",
        fontFamily: "'Tajawal', system-ui, sans-serif",
        padding: 24,
        boxSizing: "border-box",
        overflow: "auto",
      }}
    >
      <div style={{ maxWidth: 440, width: "100%", textAlign: "center" }}>
        <div style={{ fontSize: 40 }}>⚠️</div>
        <h1 style={{ fontSize: 20, margin: "12px 0 8px" }}>حدث خطأ غير متوقع</h1>
        <p style={{ fontSize: 14, color: "hsl(215,15%,60%)", lineHeight: 1.8, margin: "0 0 16px" }}>
          نأسف لذلك. أرسل لنا التقرير عبر واتساب لنصلحه بسرعة، ثم أعد تشغيل التطبيق.
        </p>
        <pre
          dir="ltr"
          data-testid="crash-message"
          style={{
            fontFamily: "ui-monospace, monospace",
            fontSize: 12,
            color: "#f88",
            background: "hsl(222,20%,12%)",
            padding: 12,
            borderRadius: 8,
            whiteSpace: "pre-wrap",
            wordBreak: "break-word",
            overflowWrap: "anywhere",
            textAlign: "left",
            margin: "0 0 20px",
          }}
        >
          {error.message}
        </pre>
        <div style={{ display: "flex", flexWrap: "wrap", gap: 10, justifyContent: "center" }}>
          <button
            type="button"
            style={{ ...BUTTON, background: "#25D366", color: "#fff" }}
            onClick={() =>
              void report()
                .then(openWhatsAppReport)
                .catch(() => {})
            }
          >
            إرسال عبر واتساب
          </button>
          <button
            type="button"
            style={{ ...BUTTON, background: "hsl(220,15%,18%)", color: "hsl(210,20%,92%)" }}
            onClick={() =>
              void report()
                .then(copyText)
                .then((ok) => ok && setCopied(true))
                .catch(() => {})
            }
          >
            {copied ? "تم النسخ ✓" : "نسخ التقرير"}
          </button>
          <button
            type="button"
            style={{ ...BUTTON, background: "hsl(25,95%,55%)", color: "#fff" }}
            onClick={() => restartAfter(beforeRestart)}
          >
            إعادة التشغيل
          </button>
        </div>
      </div>
    </div>
  );
}

interface BoundaryState {
  error: Error | null;
}

interface BoundaryProps {
  children: ReactNode;
  isOutputPage?: boolean;
  /** Handed to the crash screen's restart. */
  beforeRestart?: () => Promise<unknown>;
}

export class AppErrorBoundary extends Component<BoundaryProps, BoundaryState> {
  state: BoundaryState = { error: null };
  private unmounted = false;

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("React error:", error, info.componentStack);
    recordRecentError(error);
  }

  componentDidMount(): void {
    const output = this.props.isOutputPage ?? IS_OUTPUT_PAGE;
    if (output || !hostPresent()) return;
    invoke<string | null>("take_renderer_crash").then(
      (text) => {
        if (typeof text !== "string" || !text || this.unmounted) return;
        const error = new Error(text);
        recordRecentError(error, "renderer-crash");
        this.setState({ error });
      },
      () => {},
    );
  }

  componentWillUnmount(): void {
    this.unmounted = true;
  }

  render(): ReactNode {
    return this.state.error ? (
      <CrashScreen error={this.state.error} beforeRestart={this.props.beforeRestart} />
    ) : (
      this.props.children
    );
  }
}
