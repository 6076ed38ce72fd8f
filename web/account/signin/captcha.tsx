// The captcha the program serves itself on its LAN server, in a frame that may run scripts on its
// own origin only (no top navigation, no pop-ups); its answers are heard only from that frame.
import { useCallback, useEffect, useRef, useState } from "react";
import { CAPTCHA_SITE_KEY, LOCAL_SERVER_ORIGIN } from "../../services/cloud/config";

export const CAPTCHA_SOURCE = "zlm-captcha";

export interface CaptchaMessage {
  token?: string | null;
  error?: string;
}

/** The message's captcha answer when it comes from the frame's window on the server's origin. */
export function acceptCaptchaMessage(
  e: Pick<MessageEvent, "origin" | "source" | "data">,
  frameWindow: Window | null | undefined,
): CaptchaMessage | null {
  if (e.origin !== LOCAL_SERVER_ORIGIN) return null;
  if (!frameWindow || e.source !== frameWindow) return null;
  const d = e.data as { source?: unknown } | null;
  if (!d || typeof d !== "object" || d.source !== CAPTCHA_SOURCE) return null;
  return d as CaptchaMessage;
}

export function captchaFrameUrl(): string {
  return `${LOCAL_SERVER_ORIGIN}/captcha?k=${encodeURIComponent(CAPTCHA_SITE_KEY)}&theme=dark`;
}

export function CaptchaFrame({
  onToken,
  resetKey = 0,
}: {
  onToken: (token: string | null) => void;
  resetKey?: number;
}) {
  const frame = useRef<HTMLIFrameElement>(null);
  const [failed, setFailed] = useState(false);
  const tokenRef = useRef(onToken);
  tokenRef.current = onToken;

  useEffect(() => {
    tokenRef.current(null);
    setFailed(false);
    const onMessage = (e: MessageEvent) => {
      const m = acceptCaptchaMessage(e, frame.current?.contentWindow);
      if (!m) return;
      if (m.error !== undefined && m.error !== null) {
        setFailed(true);
        tokenRef.current("");
      } else tokenRef.current(typeof m.token === "string" ? m.token : null);
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [resetKey]);

  return (
    <div className="flex w-full flex-col items-center">
      <iframe
        key={resetKey}
        ref={frame}
        title="التحقق"
        src={captchaFrameUrl()}
        sandbox="allow-scripts allow-same-origin"
        data-testid="captcha-frame"
        style={{ height: 70, width: "100%", maxWidth: 320, border: "none", background: "transparent" }}
      />
      {failed ? (
        <p className="mt-1 text-center text-[11px] text-muted-foreground" data-testid="captcha-failed">
          تعذّر تحميل التحقق — يمكنك المتابعة، وقد يُطلب منك إعادة المحاولة
        </p>
      ) : null}
    </div>
  );
}

export function useCaptcha() {
  const [token, setTokenState] = useState<string | null>(null);
  const [resetKey, setResetKey] = useState(0);
  const setToken = useCallback((t: string | null) => setTokenState(t), []);
  const renew = useCallback(() => {
    setTokenState(null);
    setResetKey((k) => k + 1);
  }, []);
  return { token, setToken, resetKey, renew, pending: token === null };
}
