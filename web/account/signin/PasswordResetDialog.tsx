// The password-reset request: mounted once, hidden until "open-forgot-password" arrives.
import { useEffect, useRef, useState } from "react";
import { requireOnline } from "../../notice/online";
import { sendPasswordReset } from "../../services/cloud/account";
import { CaptchaFrame, useCaptcha } from "./captcha";
import { OPEN_FORGOT_PASSWORD_EVENT } from "./events";
import { isResetEmail } from "./RegisterDialog";
import { AuthDialogShell, ButtonSpinner, ErrorLine, SAMPLE_EMAIL, inputClass, primaryButtonClass } from "./pieces";

export const RESEND_SECONDS = 60;

export function PasswordResetDialog() {
  const [open, setOpen] = useState(false);
  const [sent, setSent] = useState(false);
  const [email, setEmail] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState("");
  const [countdown, setCountdown] = useState(0);
  const captcha = useCaptcha();
  const sendingRef = useRef(false);

  useEffect(() => {
    const onOpen = (e: Event) => {
      const d = (e as CustomEvent).detail;
      setEmail(typeof d === "string" ? d : "");
      setSent(false);
      setError("");
      setOpen(true);
    };
    window.addEventListener(OPEN_FORGOT_PASSWORD_EVENT, onOpen);
    return () => window.removeEventListener(OPEN_FORGOT_PASSWORD_EVENT, onOpen);
  }, []);

  useEffect(() => {
    if (countdown <= 0) return;
    const t = setTimeout(() => setCountdown((n) => n - 1), 1000);
    return () => clearTimeout(t);
  }, [countdown]);

  if (!open) return null;

  const send = async () => {
    if (sendingRef.current || countdown > 0 || captcha.pending) return;
    // the trimmed address is what is sent, so it is what is checked
    const address = email.trim();
    if (!isResetEmail(address)) {
      setError("اكتب بريدك الإلكتروني");
      return;
    }
    if (!requireOnline("استعادة كلمة المرور")) return;
    sendingRef.current = true;
    setSending(true);
    setError("");
    const r = await sendPasswordReset(address, captcha.token ?? "");
    captcha.renew();
    sendingRef.current = false;
    setSending(false);
    if ("error" in r) setError(r.error);
    else {
      setSent(true);
      setCountdown(RESEND_SECONDS);
    }
  };

  const close = () => {
    if (!sendingRef.current) setOpen(false);
  };

  return (
    <AuthDialogShell onClose={close}>
      <div className="flex flex-col gap-3" data-testid="reset-dialog">
        <h2 className="text-center text-[16px] font-bold">استعادة كلمة المرور</h2>
        {sent ? (
          <>
            <div className="flex flex-col gap-2 rounded-lg border border-border bg-muted/40 p-3 text-[12.5px] leading-relaxed">
              <p>
                أرسلنا الرابط إلى{" "}
                <span dir="ltr" className="font-semibold">
                  {email.trim()}
                </span>
              </p>
              <p>
                افتح الرسالة واضغط <b>Reset password</b>، واختر كلمة المرور الجديدة في الصفحة التي تفتح. بعدها ارجع إلى
                هنا وسجّل الدخول بها.
              </p>
              <p className="text-muted-foreground">لم تصلك؟ تحقق من البريد غير المرغوب. استخدم أحدث رسالة فقط.</p>
            </div>
            <ErrorLine text={error} />
            <button type="button" className={primaryButtonClass} onClick={() => setOpen(false)}>
              تم
            </button>
            {countdown === 0 ? <CaptchaFrame onToken={captcha.setToken} resetKey={captcha.resetKey} /> : null}
            <button
              type="button"
              className="text-center text-[12px] font-semibold text-primary hover:underline disabled:text-muted-foreground disabled:no-underline"
              disabled={sending || countdown > 0 || captcha.pending}
              onClick={send}
            >
              {sending ? "…" : countdown > 0 ? `إعادة الإرسال بعد ${countdown} ثانية` : "إعادة إرسال الرابط"}
            </button>
            <p className="text-center text-[11px] text-muted-foreground">
              كل رسالة جديدة تُلغي الرابط السابق — استخدم أحدث رسالة فقط.
            </p>
          </>
        ) : (
          <>
            <p className="text-[12.5px] leading-relaxed text-muted-foreground">
              أدخل بريدك وسنرسل لك رابطاً. افتحه من أي جهاز — حتى الهاتف — واختر كلمة مرور جديدة، ثم ارجع وسجّل الدخول
              بها.
            </p>
            <input
              type="email"
              dir="ltr"
              autoFocus
              aria-label="البريد الإلكتروني"
              placeholder={SAMPLE_EMAIL}
              value={email}
              onChange={(e) => setEmail(e.target.value)}
              onKeyDown={(e) => e.key === "Enter" && send()}
              className={inputClass}
            />
            <ErrorLine text={error} />
            <CaptchaFrame onToken={captcha.setToken} resetKey={captcha.resetKey} />
            <button type="button" className={primaryButtonClass} onClick={send} disabled={sending || captcha.pending}>
              {sending ? <ButtonSpinner /> : null}
              إرسال رابط الاستعادة
            </button>
          </>
        )}
      </div>
    </AuthDialogShell>
  );
}
