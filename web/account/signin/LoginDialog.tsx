// Sign-in by e-mail and password, or with Google through the system browser.
import { useState } from "react";
import { motion } from "framer-motion";
import { Check, Eye, EyeOff, LogIn, Music2, User } from "lucide-react";
import { requireOnline } from "../../notice/online";
import { signInWithEmail } from "../../services/cloud/auth";
import { Dialog, DialogTitle } from "../../ui/Dialog";
import { openForgotPassword } from "./events";
import { CaptchaFrame } from "./captcha";
import { useSignIn, type SignInStatus } from "./useSignIn";
import {
  AccountCardStripe,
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

export type DialogStatus = SignInStatus;

export function SignedInView({ name, email }: { name: string; email: string }) {
  return (
    <div className="flex flex-col items-center gap-2 py-3" data-testid="signin-success">
      <div
        className="flex h-16 w-16 items-center justify-center rounded-full text-[26px] font-bold text-white"
        style={{ background: "linear-gradient(135deg, hsl(var(--primary)), #f59e0b)" }}
      >
        {name.charAt(0)}
      </div>
      <p className="flex items-center gap-1 text-[13px] font-semibold text-emerald-500">
        <Check size={16} /> تم تسجيل الدخول
      </p>
      <p className="text-[15px] font-bold">{name}</p>
      {email ? (
        <p dir="ltr" className="text-[12px] text-muted-foreground">
          {email}
        </p>
      ) : null}
      <div className="mt-2 h-1 w-40 overflow-hidden rounded-full bg-muted">
        <motion.div
          className="h-full bg-primary"
          initial={{ width: "0%" }}
          animate={{ width: "100%" }}
          transition={{ delay: 0.3, duration: 1.7, ease: "linear" }}
        />
      </div>
    </div>
  );
}

export function PasswordInput({
  value,
  onChange,
  onEnter,
  shown,
  onToggle,
  ariaLabel,
  invalid,
  disabled,
}: {
  value: string;
  onChange: (v: string) => void;
  onEnter?: () => void;
  shown: boolean;
  onToggle: () => void;
  ariaLabel: string;
  invalid?: "ok" | "bad" | null;
  disabled?: boolean;
}) {
  const border = invalid === "bad" ? "border-red-500" : invalid === "ok" ? "border-emerald-500" : "";
  return (
    <div className="relative">
      <input
        type={shown ? "text" : "password"}
        dir="ltr"
        aria-label={ariaLabel}
        placeholder="••••••••"
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && onEnter?.()}
        className={`${inputClass} pl-9 ${border}`}
      />
      <button
        type="button"
        aria-label={shown ? "إخفاء كلمة المرور" : "إظهار كلمة المرور"}
        onClick={onToggle}
        className="absolute left-2 top-1/2 -translate-y-1/2 text-muted-foreground hover:text-foreground"
      >
        {shown ? <EyeOff size={15} /> : <Eye size={15} />}
      </button>
    </div>
  );
}

export function LoginDialog({
  onClose,
  onSignIn,
  onSwitchToRegister,
}: {
  onClose: () => void;
  onSignIn?: (name: string) => void;
  onSwitchToRegister?: () => void;
}) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [shown, setShown] = useState(false);
  const { status, error, done, captcha, edited, submit, google } = useSignIn({
    closeDelayMs: 2000,
    onDone: (name) => {
      onSignIn?.(name);
      onClose();
    },
  });

  const edit = (set: (v: string) => void) => (v: string) => {
    set(v);
    edited();
  };

  const send = async () => {
    if (!email || !password || status !== "idle" || captcha.pending) return;
    if (!requireOnline("تسجيل الدخول")) return;
    await submit((token) => signInWithEmail(email, password, token));
  };

  return (
    <AuthDialogShell onClose={onClose}>
      {done ? (
        <SignedInView name={done.name} email={done.email} />
      ) : (
        <div className="flex flex-col gap-3" data-testid="login-dialog">
          <div className="flex flex-col items-center gap-2">
            <img src="/Logo_wide.png" alt="Zelmora" className="h-10 object-contain" draggable={false} />
            <h2 className="text-[16px] font-bold">مرحباً بك مجدداً</h2>
          </div>
          <button
            type="button"
            className={secondaryButtonClass}
            onClick={() => void google()}
            disabled={status !== "idle"}
          >
            <GoogleLogo /> تسجيل الدخول بـ Google
          </button>
          <OrDivider />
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
            <div className="flex items-center justify-between">
              <span>كلمة المرور</span>
              <button
                type="button"
                className="text-[11px] font-normal text-primary hover:underline"
                onClick={() => {
                  onClose();
                  openForgotPassword(email.trim());
                }}
              >
                نسيت كلمة المرور؟
              </button>
            </div>
            <PasswordInput
              ariaLabel="كلمة المرور"
              value={password}
              onChange={edit(setPassword)}
              onEnter={send}
              shown={shown}
              onToggle={() => setShown((v) => !v)}
            />
          </div>
          <ErrorLine text={status === "error" ? error : ""} />
          <CaptchaFrame onToken={captcha.setToken} resetKey={captcha.resetKey} />
          <button
            type="button"
            className={primaryButtonClass}
            onClick={send}
            disabled={status === "loading" || captcha.pending}
          >
            {status === "loading" ? <ButtonSpinner /> : null}
            دخول
          </button>
          <p className="text-center text-[12px] text-muted-foreground">
            ليس لديك حساب؟{" "}
            <button type="button" className="font-semibold text-primary hover:underline" onClick={onSwitchToRegister}>
              سجّل الآن
            </button>
          </p>
        </div>
      )}
    </AuthDialogShell>
  );
}

const PROMPT_TEXT: Record<string, string> = {
  download: "سجّل دخولك لتحميل الموسيقى التصويرية والاستماع إليها بدون إنترنت.",
  create: "سجّل دخولك لإضافة ترانيمك الخاصة وحفظها في حسابك.",
  play: "سجّل دخولك للاستماع إلى الموسيقى التصويرية المصاحبة للترانيم.",
};

export function signInPromptText(action: string): string {
  return PROMPT_TEXT[action === "download" || action === "create" ? action : "play"];
}

export function SignInRequiredPrompt({
  onClose,
  onSignIn,
  action = "play",
}: {
  onClose: () => void;
  onSignIn: () => void;
  action?: string;
}) {
  const Icon = action === "create" ? User : Music2;
  return (
    <Dialog
      onClose={onClose}
      scrim="layer"
      closeOnScrim
      card={{
        "data-testid": "signin-required",
        className:
          "relative flex w-[360px] max-w-[92vw] flex-col items-center gap-3 overflow-hidden rounded-2xl border border-border bg-card p-6 pt-7 text-center text-card-foreground shadow-2xl",
      }}
    >
      <AccountCardStripe />
      <div className="flex h-16 w-16 items-center justify-center rounded-full bg-primary/15 text-primary">
        <Icon size={28} />
      </div>
      <DialogTitle className="text-[16px] font-bold">تسجيل الدخول مطلوب</DialogTitle>
      <p className="text-[13px] leading-relaxed text-muted-foreground">{signInPromptText(action)}</p>
      <button type="button" className={primaryButtonClass} onClick={onSignIn}>
        <LogIn size={16} /> تسجيل الدخول
      </button>
      <button type="button" className={secondaryButtonClass} onClick={onClose}>
        ليس الآن
      </button>
      <p className="text-[11px] text-muted-foreground">الترانيم والكتاب المقدس والألحان متاحة دائماً بدون تسجيل دخول.</p>
    </Dialog>
  );
}
