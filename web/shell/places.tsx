// The parts the console frames place that are not built yet, each a stand-in. A built part is
// imported by the frames from its own module and its block here goes.
import type { ReactNode } from "react";
import { NotBuiltCard, NotBuilt } from "../ui/NotBuilt";

// ── HelpPage ──────────────────────────────────────────────────────────────────────────────
export function HelpPage(): ReactNode {
  return <NotBuilt name="HelpPage" label="صفحة المساعدة" />;
}

// ── AppUpdateDialog (online services) ────────────────────────────────────────────────────
export function AppUpdateDialog({ onClose }: { onClose: () => void; initialUpdate?: unknown }): ReactNode {
  return <NotBuiltCard name="AppUpdateDialog" label="تحديث التطبيق" onClose={onClose} zIndex={200} />;
}

// ── AccountLimitDialog ────────────────────────────────────────────────────────────────────
export function AccountLimitDialog(): ReactNode {
  return null;
}

// ── UiZoomIntroDialog ─────────────────────────────────────────────────────────────────────
export function UiZoomIntroDialog({ onClose }: { onClose: () => void }): ReactNode {
  return <NotBuiltCard name="UiZoomIntroDialog" label="حجم الواجهة يناسب شاشتك" onClose={onClose} zIndex={250} />;
}

// ── sign-in and captcha (the account module) ─────────────────────────────────────────────
export type SignInResult =
  { user: { displayName: string; email: string }; error?: undefined } | { error: string; cancelled?: boolean };
const SIGN_IN_UNAVAILABLE = "تسجيل الدخول غير متاح في هذه النسخة";
export async function signInWithGoogle(): Promise<SignInResult> {
  return { error: SIGN_IN_UNAVAILABLE };
}
export async function signInWithEmail(_email: string, _password: string, _captchaToken: string): Promise<SignInResult> {
  return { error: SIGN_IN_UNAVAILABLE };
}
export function useCaptcha(): {
  token: string;
  setToken: (t: string) => void;
  resetKey: number;
  renew: () => void;
  pending: boolean;
} {
  return { token: "", setToken: () => {}, resetKey: 0, renew: () => {}, pending: false };
}
export function CaptchaFrame(_props: { onToken: (token: string) => void; resetKey: number }): ReactNode {
  return null;
}
