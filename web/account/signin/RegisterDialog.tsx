// Registration in two steps: the account, then the user's country, city and church.
import { useState } from "react";
import { Check, X } from "lucide-react";
import { requireOnline } from "../../notice/online";
import { SuccessMessage } from "../../ui/SuccessMessage";
import { APPLE_SIGN_IN_AVAILABLE } from "../../services/cloud/config";
import { signUpWithEmail } from "../../services/cloud/auth";
import { EMPTY_DETAILS, isProfileComplete, type ProfileDetails } from "../../services/cloud/profile";
import { DetailsPurposeNote, ProfileDetailsFields } from "../countries";
import { CaptchaFrame } from "./captcha";
import { PasswordInput } from "./LoginDialog";
import { useSignIn } from "./useSignIn";
import {
  AuthDialogShell,
  ButtonSpinner,
  ErrorLine,
  GoogleLogo,
  OrDivider,
  SAMPLE_EMAIL,
  inputClass,
  primaryButtonClass,
  secondaryButtonClass,
} from "./pieces";

// Lengths count UTF-16 code units, as the backend's limit does.
export const PASSWORD_RULES: { test: (p: string) => boolean; label: string }[] = [
  { test: (p) => p.length >= 8, label: "8 أحرف على الأقل" },
  { test: (p) => /[A-Za-z]/.test(p), label: "حرف إنجليزي واحد على الأقل" },
  { test: (p) => /[0-9]/.test(p), label: "رقم واحد على الأقل" },
  { test: (p) => p.length <= 72, label: "72 حرفاً كحد أقصى" },
];
export const isPasswordValid = (p: string) => PASSWORD_RULES.every((r) => r.test(p));
export const isRegistrationEmail = (e: string) => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(e.trim());
export const isResetEmail = (e: string) => /^\S+@\S+\.\S+$/.test(e);

export function PasswordRuleList({ password }: { password: string }) {
  return (
    <ul className="flex flex-wrap gap-x-3 gap-y-1 text-[11px]" data-testid="password-rules">
      {PASSWORD_RULES.map((r, i) => {
        const ok = r.test(password);
        if (i === 3 && ok) return null;
        return (
          <li key={r.label} data-ok={ok} className={ok ? "text-emerald-500" : "text-red-500"}>
            {ok ? "✓" : "✕"} {r.label}
          </li>
        );
      })}
    </ul>
  );
}

export function RegisterSteps({ step }: { step: 1 | 2 }) {
  const circle = (n: 1 | 2) =>
    n === step
      ? "bg-primary text-primary-foreground"
      : n < step
        ? "bg-primary/20 text-primary"
        : "bg-muted text-muted-foreground";
  return (
    <div aria-label={`الخطوة ${step} من 2`} className="flex items-center justify-center gap-2 text-[11px]">
      {(["الحساب", "بياناتك"] as const).map((label, i) => {
        const n = (i + 1) as 1 | 2;
        return (
          <div key={label} className="flex items-center gap-2">
            {n === 2 ? <span className={`h-0.5 w-8 ${step >= 2 ? "bg-primary" : "bg-border"}`} /> : null}
            <span className={`flex h-6 w-6 items-center justify-center rounded-full font-bold ${circle(n)}`}>
              {n < step ? <Check size={13} /> : n}
            </span>
            <span className={n === step ? "font-semibold" : "text-muted-foreground"}>{label}</span>
          </div>
        );
      })}
    </div>
  );
}

/**
 * One component because both steps' fields live here: going back keeps what was typed, and the
 * second step sends the first step's account with the details.
 */
export function RegisterDialog({
  onClose,
  onSignIn,
  onSwitchToLogin,
}: {
  onClose: () => void;
  onSignIn?: (name: string) => void;
  onSwitchToLogin?: () => void;
}) {
  const [step, setStep] = useState<1 | 2>(1);
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [shown, setShown] = useState(false);
  const [shownConfirm, setShownConfirm] = useState(false);
  const [details, setDetails] = useState<ProfileDetails>(EMPTY_DETAILS);
  const { status, error, done, captcha, edited, submit, google } = useSignIn({
    closeDelayMs: 1000,
    onDone: (n) => {
      onSignIn?.(n);
      onClose();
    },
  });
  const doneName = done?.name ?? null;

  const step1Valid =
    name.trim() !== "" &&
    isRegistrationEmail(email) &&
    isPasswordValid(password) &&
    confirm !== "" &&
    confirm === password;
  const detailsOk = isProfileComplete(details);
  const canSend = step1Valid && (detailsOk || APPLE_SIGN_IN_AVAILABLE) && status !== "loading" && !captcha.pending;

  const edit =
    <T,>(set: (v: T) => void) =>
    (v: T) => {
      set(v);
      edited();
    };

  const next = () => step1Valid && setStep(2);

  const send = async () => {
    if (!canSend || status === "success") return;
    if (!requireOnline("إنشاء الحساب")) return;
    await submit(async (token) => {
      const r = await signUpWithEmail(name.trim(), email.trim(), password, token, detailsOk ? details : undefined);
      if ("error" in r) return r;
      // The account exists but signs in only once its address is confirmed.
      return r.needsConfirmation ? { error: "تم إنشاء الحساب — تحقق من بريدك الإلكتروني لتأكيده" } : r;
    });
  };

  const match = confirm === "" ? null : confirm === password ? "ok" : "bad";

  return (
    <AuthDialogShell onClose={onClose}>
      {doneName !== null ? (
        <SuccessMessage message="تم إنشاء الحساب" sub={`مرحباً بك يا ${doneName}!`} />
      ) : (
        <div className="flex flex-col gap-3" data-testid="register-dialog">
          <div className="flex flex-col items-center gap-2">
            <img src="/Logo_wide.png" alt="Zelmora" className="h-10 object-contain" draggable={false} />
            <h2 className="text-[16px] font-bold">إنشاء حساب جديد</h2>
          </div>
          <RegisterSteps step={step} />
          {step === 1 ? (
            <>
              <button
                type="button"
                className={secondaryButtonClass}
                onClick={() => void google()}
                disabled={status !== "idle"}
              >
                <GoogleLogo /> التسجيل بـ Google
              </button>
              <OrDivider />
              <label className="flex flex-col gap-1 text-[12px] font-semibold">
                اسم المستخدم
                <input
                  placeholder="اسمك هنا"
                  value={name}
                  onChange={(e) => edit(setName)(e.target.value)}
                  className={inputClass}
                />
              </label>
              <label className="flex flex-col gap-1 text-[12px] font-semibold">
                البريد الإلكتروني
                <input
                  type="email"
                  dir="ltr"
                  placeholder={SAMPLE_EMAIL}
                  value={email}
                  onChange={(e) => edit(setEmail)(e.target.value)}
                  className={inputClass}
                />
              </label>
              <div className="flex flex-col gap-1 text-[12px] font-semibold">
                <span>كلمة المرور</span>
                <PasswordInput
                  ariaLabel="كلمة المرور"
                  value={password}
                  onChange={edit(setPassword)}
                  shown={shown}
                  onToggle={() => setShown((v) => !v)}
                />
                {password ? <PasswordRuleList password={password} /> : null}
              </div>
              <div className="flex flex-col gap-1 text-[12px] font-semibold">
                <span>تأكيد كلمة المرور</span>
                <PasswordInput
                  ariaLabel="تأكيد كلمة المرور"
                  value={confirm}
                  onChange={setConfirm}
                  onEnter={next}
                  shown={shownConfirm}
                  onToggle={() => setShownConfirm((v) => !v)}
                  invalid={match}
                />
                {match === "ok" ? (
                  <p className="flex items-center gap-1 text-[11px] text-emerald-500">
                    <Check size={12} /> كلمات المرور متطابقة
                  </p>
                ) : match === "bad" ? (
                  <p className="flex items-center gap-1 text-[11px] text-red-500">
                    <X size={12} /> كلمات المرور غير متطابقة
                  </p>
                ) : null}
              </div>
              <ErrorLine text={status === "error" ? error : ""} />
              <button type="button" className={primaryButtonClass} onClick={next} disabled={!step1Valid}>
                التالي
              </button>
            </>
          ) : (
            <>
              <DetailsPurposeNote />
              <ProfileDetailsFields value={details} onChange={edit(setDetails)} />
              <ErrorLine text={status === "error" ? error : ""} />
              <CaptchaFrame onToken={captcha.setToken} resetKey={captcha.resetKey} />
              <div className="flex gap-2">
                <button
                  type="button"
                  className={`${secondaryButtonClass} w-auto px-4`}
                  onClick={() => setStep(1)}
                  disabled={status === "loading"}
                >
                  رجوع
                </button>
                <button type="button" className={primaryButtonClass} onClick={send} disabled={!canSend}>
                  {status === "loading" ? <ButtonSpinner /> : null}
                  إنشاء الحساب
                </button>
              </div>
            </>
          )}
          <p className="text-center text-[12px] text-muted-foreground">
            لديك حساب بالفعل؟{" "}
            <button type="button" className="font-semibold text-primary hover:underline" onClick={onSwitchToLogin}>
              سجّل دخولك
            </button>
          </p>
        </div>
      )}
    </AuthDialogShell>
  );
}
