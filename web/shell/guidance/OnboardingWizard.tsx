// The first-run wizard: welcome, theme / interface size / mode (applied at once behind it), and an
// optional sign-in. Every way out calls onClose; the status bar decides what follows.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { motion } from "framer-motion";
import { Check, ChevronLeft, ChevronRight, Eye, EyeOff, Layers, Monitor } from "lucide-react";
import { useAppStore, type AppMode, type Theme } from "../../content/store";
import { requireOnline } from "../../notice/online";
import { UiZoomControl, UiZoomShortcuts } from "../uiZoom";
import { signInWithEmail } from "../../services/cloud/auth";
import { CaptchaFrame } from "../../account/signin/captcha";
import { useSignIn } from "../../account/signin/useSignIn";
import { Dialog, DialogCloseButton } from "../../ui/Dialog";

export const THEME_CHOICES: readonly { id: Theme; label: string; bg: string; accent: string }[] = [
  { id: "dark", label: "داكن", bg: "#141414", accent: "#ff6b00" },
  { id: "light", label: "فاتح", bg: "#f0f0f0", accent: "#ff6b00" },
  { id: "stage", label: "المسرح", bg: "#0a0a1a", accent: "#7c5cff" },
];

export const MODE_CHOICES: readonly { id: AppMode; label: string; description: string; Icon: typeof Layers }[] = [
  { id: "advanced", label: "متقدم", description: "أعمدة متعددة للتحكم الكامل بكل التفاصيل", Icon: Layers },
  { id: "simple", label: "بسيط", description: "واجهة مبسطة تُركز على العرض السريع", Icon: Monitor },
];

export const SIGN_IN_CLOSE_DELAY_MS = 1100;
const SIGN_IN_LABEL = "تسجيل الدخول";

export function GoogleLogo({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 48 48" aria-hidden="true">
      <path
        fill="#EA4335"
        d="M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22l7.98 6.19C12.43 13.72 17.74 9.5 24 9.5z"
      />
      <path
        fill="#4285F4"
        d="M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6c4.51-4.18 7.09-10.36 7.09-17.65z"
      />
      <path
        fill="#FBBC05"
        d="M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59s.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24c0 3.88.92 7.54 2.56 10.78l7.97-6.19z"
      />
      <path
        fill="#34A853"
        d="M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91l-7.98 6.19C6.51 42.62 14.62 48 24 48z"
      />
    </svg>
  );
}

export function LoadingSpinner() {
  return (
    <span
      data-testid="loading-spinner"
      className="inline-block h-4 w-4 rounded-full border-2 border-current/30 border-t-current"
      style={{ animation: "spin 0.7s linear infinite" }}
    />
  );
}

export function WelcomeStep({ onNext }: { onNext: () => void }) {
  const fade = (delay: number) => ({
    initial: { opacity: 0, y: 8 },
    animate: { opacity: 1, y: 0 },
    transition: { delay, duration: 0.25 },
  });
  return (
    <div className="flex flex-col items-center text-center" dir="rtl">
      <motion.img
        src="/Logo_wide.png"
        alt="Zelmora"
        className="h-20 w-auto"
        draggable={false}
        initial={{ scale: 0.6, opacity: 0 }}
        animate={{ scale: 1, opacity: 1 }}
        transition={{ type: "spring", stiffness: 380, damping: 22, delay: 0.05 }}
      />
      <motion.h2 {...fade(0.1)} className="mt-4 text-[22px] font-bold leading-tight">
        مرحباً بك في
        <br />
        زلمورا
      </motion.h2>
      <motion.p {...fade(0.18)} className="mt-2 text-[13px] text-muted-foreground">
        منصة احترافية لإدارة وعرض الترانيم والكتاب المقدس
        <br />
        في الكنائس والاجتماعات
      </motion.p>
      <motion.div {...fade(0.22)} className="mt-4 flex flex-wrap justify-center gap-1.5">
        {["ترانيم وتسابيح", "كتاب مقدس", "بث مباشر", "قوالب مخصصة", "وسائط"].map((chip) => (
          <span key={chip} className="rounded-full bg-muted px-2.5 py-1 text-[11px] text-muted-foreground">
            {chip}
          </span>
        ))}
      </motion.div>
      <motion.button
        {...fade(0.22)}
        type="button"
        data-testid="onboarding-start"
        onClick={onNext}
        className="mt-6 flex w-full items-center justify-center gap-1 rounded-lg bg-primary py-2.5 text-[14px] font-semibold text-primary-foreground"
      >
        ابدأ الإعداد <ChevronLeft size={16} />
      </motion.button>
    </div>
  );
}

export function AppearanceStep() {
  const theme = useAppStore((s) => s.theme);
  const appMode = useAppStore((s) => s.appMode);
  const setTheme = useAppStore((s) => s.setTheme);
  const setAppMode = useAppStore((s) => s.setAppMode);
  return (
    <div dir="rtl" className="flex flex-col gap-4">
      <div>
        <h2 className="text-[18px] font-bold">تخصيص التجربة</h2>
        <p className="text-[12.5px] text-muted-foreground">اختر المظهر والوضع المناسب — تُطبّق التغييرات فوراً</p>
      </div>
      <div>
        <p className="mb-2 text-[12px] font-semibold text-muted-foreground">المظهر</p>
        <div className="grid grid-cols-3 gap-2">
          {THEME_CHOICES.map((c) => {
            const current = theme === c.id;
            return (
              <button
                key={c.id}
                type="button"
                data-testid={`onboarding-theme-${c.id}`}
                aria-pressed={current}
                onClick={() => setTheme(c.id)}
                className={"rounded-lg border-2 p-1.5 text-[12px] " + (current ? "border-primary" : "border-border")}
              >
                <div className="relative h-[42px] overflow-hidden rounded-md" style={{ background: c.bg }}>
                  <div className="absolute inset-x-0 top-0 flex h-2 items-center bg-white/10 px-1">
                    <span className="h-1 w-4 rounded-full" style={{ background: c.accent }} />
                  </div>
                  <span className="absolute bottom-2 right-1.5 h-0.5 w-8 rounded bg-white/20" />
                  <span className="absolute bottom-1 right-1.5 h-0.5 w-5 rounded bg-white/10" />
                </div>
                <span className="mt-1 flex items-center justify-center gap-1">
                  {current ? <Check size={12} className="text-primary" /> : null}
                  {c.label}
                </span>
              </button>
            );
          })}
        </div>
      </div>
      <div data-testid="onboarding-ui-zoom" className="rounded-lg border border-border p-3">
        <p className="text-[12px] font-semibold text-muted-foreground">حجم الواجهة</p>
        <p className="mb-2 text-[11.5px] text-muted-foreground">
          يختار التطبيق الحجم الأنسب لشاشتك تلقائياً — أو اختره بنفسك
        </p>
        <UiZoomControl hint={false} />
        <div className="mt-2">
          <UiZoomShortcuts />
        </div>
      </div>
      <div>
        <p className="mb-2 text-[12px] font-semibold text-muted-foreground">وضع الواجهة</p>
        <div className="flex flex-col gap-2">
          {MODE_CHOICES.map(({ id, label, description, Icon }) => {
            const current = appMode === id;
            return (
              <button
                key={id}
                type="button"
                data-testid={`onboarding-mode-${id}`}
                aria-pressed={current}
                onClick={() => setAppMode(id)}
                className={
                  "flex items-center gap-3 rounded-lg border-2 p-2.5 text-right " +
                  (current ? "border-primary" : "border-border")
                }
              >
                <Icon size={18} className="text-primary" />
                <span className="flex-1">
                  <span className="block text-[13px] font-semibold">{label}</span>
                  <span className="block text-[11.5px] text-muted-foreground">{description}</span>
                </span>
                {current ? <Check size={16} className="text-primary" /> : null}
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
}

export function AccountStep({ onClose }: { onClose: () => void }) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const { status, error, captcha, fail, submit, google } = useSignIn({
    closeDelayMs: SIGN_IN_CLOSE_DELAY_MS,
    onDone: () => onClose(),
    failedStatus: "idle",
  });

  const emailSignIn = async () => {
    if (status !== "idle" || captcha.pending) return;
    if (!email || !password) {
      fail("أدخل البريد الإلكتروني وكلمة المرور");
      return;
    }
    if (!requireOnline(SIGN_IN_LABEL)) return;
    await submit((token) => signInWithEmail(email, password, token));
  };

  const busy = status !== "idle";
  const onPasswordKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      void emailSignIn();
    }
  };

  return (
    <div dir="rtl" className="relative flex flex-col gap-3">
      <div>
        <h2 className="text-[18px] font-bold">تسجيل الدخول</h2>
        <p className="text-[12.5px] text-muted-foreground">اختياري — يمكنك البدء بدون حساب</p>
      </div>
      <button
        type="button"
        data-testid="onboarding-google"
        disabled={busy}
        onClick={() => void google()}
        className="flex w-full items-center justify-center gap-2 rounded-lg border border-border bg-background py-2.5 text-[13px] font-semibold disabled:opacity-60"
      >
        <GoogleLogo /> تسجيل الدخول بـ Google
      </button>
      <div className="flex items-center gap-2 text-[11px] text-muted-foreground">
        <span className="h-px flex-1 bg-border" />
        أو
        <span className="h-px flex-1 bg-border" />
      </div>
      <label className="flex flex-col gap-1 text-[12px]">
        البريد الإلكتروني
        <input
          type="email"
          dir="ltr"
          data-testid="onboarding-email"
          placeholder="name@example.com"
          value={email}
          disabled={busy}
          onChange={(e) => setEmail(e.target.value)}
          className="rounded-md border border-border bg-background px-3 py-2 text-[13px]"
        />
      </label>
      <label className="flex flex-col gap-1 text-[12px]">
        كلمة المرور
        <span className="relative flex">
          <input
            type={showPassword ? "text" : "password"}
            dir="ltr"
            data-testid="onboarding-password"
            placeholder="••••••••"
            value={password}
            disabled={busy}
            onChange={(e) => setPassword(e.target.value)}
            onKeyDown={onPasswordKey}
            className="w-full rounded-md border border-border bg-background px-3 py-2 pl-9 text-[13px]"
          />
          <button
            type="button"
            aria-label={showPassword ? "إخفاء كلمة المرور" : "إظهار كلمة المرور"}
            disabled={busy}
            onClick={() => setShowPassword(!showPassword)}
            className="absolute left-2 top-1/2 -translate-y-1/2 text-muted-foreground"
          >
            {showPassword ? <EyeOff size={15} /> : <Eye size={15} />}
          </button>
        </span>
      </label>
      {error ? (
        <p data-testid="onboarding-error" className="text-[12px] text-red-500">
          {error}
        </p>
      ) : null}
      <CaptchaFrame onToken={captcha.setToken} resetKey={captcha.resetKey} />
      <button
        type="button"
        data-testid="onboarding-email-submit"
        disabled={busy || captcha.pending}
        onClick={() => void emailSignIn()}
        className="flex w-full items-center justify-center rounded-lg bg-primary py-2.5 text-[13px] font-semibold text-primary-foreground disabled:opacity-60"
      >
        {status === "loading" ? <LoadingSpinner /> : "دخول"}
      </button>
      <button
        type="button"
        data-testid="onboarding-skip"
        onClick={onClose}
        className="text-[12px] text-muted-foreground underline-offset-2 hover:underline"
      >
        تخطي — ابدأ بدون حساب
      </button>
      {status === "success" ? (
        <div
          data-testid="onboarding-success"
          className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-card"
        >
          <motion.span
            initial={{ scale: 0 }}
            animate={{ scale: 1 }}
            transition={{ type: "spring", stiffness: 380, damping: 20 }}
            className="flex h-14 w-14 items-center justify-center rounded-full bg-emerald-500 text-white"
          >
            <Check size={28} />
          </motion.span>
          <p className="text-[15px] font-bold">تم تسجيل الدخول</p>
          <p className="text-[12px] text-muted-foreground">جاهز للبدء!</p>
        </div>
      ) : null}
    </div>
  );
}

const EASE = [0.32, 0.72, 0, 1] as const;
/** How long the outgoing step slides out, and then the incoming one in. */
export const STEP_SLIDE_MS = 200;

/**
 * The step drawn in the body: on a move, the step shown slides out first (taking no click), then
 * the newest asked-for step slides in. A move made while a step leaves only changes what follows.
 * Timed by the clock, not by the animation's end, so a step never stays for good on screen.
 */
function useShownStep(step: number): { shown: number; leaving: boolean } {
  const [shown, setShown] = useState(step);
  const latest = useRef(step);
  latest.current = step;
  const leaving = shown !== step;
  useEffect(() => {
    if (!leaving) return;
    const t = setTimeout(() => setShown(latest.current), STEP_SLIDE_MS);
    return () => clearTimeout(t);
  }, [leaving, shown]);
  return { shown, leaving };
}

export function OnboardingWizard({ onClose }: { onClose: () => void }) {
  const [step, setStep] = useState(1);
  const [direction, setDirection] = useState(1);
  const [moved, setMoved] = useState(false);
  const { shown, leaving } = useShownStep(step);
  const go = (k: number) => {
    setDirection(k > step ? 1 : -1);
    setMoved(true);
    setStep(k);
  };
  return (
    <Dialog
      onClose={onClose}
      zIndex={70}
      frameTestId="onboarding-wizard"
      frameData={{ "data-step": step }}
      frameMotion={{
        initial: { opacity: 0 },
        animate: { opacity: 1 },
        exit: { opacity: 0 },
        transition: { duration: 0.18 },
      }}
      scrim="layer"
      scrimTestId="onboarding-backdrop"
      closeOnScrim
      card={{
        "aria-label": "دليل الإعداد",
        className:
          "relative flex w-[480px] max-w-[calc(100vw-24px)] flex-col overflow-hidden rounded-2xl border border-border bg-card text-card-foreground shadow-2xl",
        style: { maxHeight: "88vh" },
      }}
      motion={{
        initial: { y: 44, scale: 0.93, opacity: 0 },
        animate: { y: 0, scale: 1, opacity: 1 },
        exit: { y: 24, scale: 0.96, opacity: 0 },
        transition: { type: "spring", stiffness: 360, damping: 28 },
      }}
    >
      <div className="h-[3px] shrink-0 bg-gradient-to-l from-orange-500 via-primary to-amber-400" />
      <div className="flex shrink-0 items-center px-4 pt-3" dir="ltr">
        <DialogCloseButton
          testId="onboarding-close"
          className="rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
        />
        <div className="flex flex-1 items-center justify-center gap-1.5" dir="rtl">
          {[1, 2, 3].map((k) => (
            <span
              key={k}
              data-state={k === step ? "current" : k < step ? "done" : "ahead"}
              className={
                k === step
                  ? "h-1.5 w-6 rounded-full bg-primary"
                  : k < step
                    ? "h-1.5 w-1.5 rounded-full bg-primary/40"
                    : "h-1.5 w-1.5 rounded-full bg-muted-foreground/25"
              }
            />
          ))}
        </div>
        <span data-testid="onboarding-counter" className="text-[12px] tabular-nums text-muted-foreground">
          {`${step}/3`}
        </span>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto overflow-x-hidden px-6 py-5">
        <motion.div
          key={shown}
          initial={moved ? { x: 56 * direction, opacity: 0 } : false}
          animate={leaving ? { x: -56 * direction, opacity: 0 } : { x: 0, opacity: 1 }}
          transition={{ duration: STEP_SLIDE_MS / 1000, ease: EASE }}
          style={leaving ? { pointerEvents: "none" } : undefined}
          {...(leaving ? { inert: "", "data-leaving": "" } : {})}
        >
          {shown === 1 ? <WelcomeStep onNext={() => go(2)} /> : null}
          {shown === 2 ? <AppearanceStep /> : null}
          {shown === 3 ? <AccountStep onClose={onClose} /> : null}
        </motion.div>
      </div>
      {step > 1 ? (
        <div className="flex shrink-0 items-center justify-between border-t border-border px-4 py-3" dir="rtl">
          <button
            type="button"
            data-testid="onboarding-back"
            onClick={() => go(step - 1)}
            className="flex items-center gap-1 rounded-md px-2 py-1 text-[13px] text-muted-foreground hover:text-foreground"
          >
            <ChevronRight size={15} /> السابق
          </button>
          {step === 2 ? (
            <button
              type="button"
              data-testid="onboarding-next"
              onClick={() => go(3)}
              className="flex items-center gap-1 rounded-md bg-primary px-4 py-1.5 text-[13px] font-semibold text-primary-foreground"
            >
              التالي <ChevronLeft size={15} />
            </button>
          ) : null}
        </div>
      ) : null}
    </Dialog>
  );
}
