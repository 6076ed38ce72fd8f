// The sign-in flow the login dialog, the registration dialog and the onboarding's account step
// share: the request's status and message, the captcha's one-use token, Google through the system
// browser, and on success the account marked signed in and, a moment later, the caller's close.
import { useEffect, useRef, useState } from "react";
import { useAppStore } from "../../content/store";
import { requireOnline } from "../../notice/online";
import { signInWithGoogle } from "../../services/cloud/googleAuth";
import type { AccountUser } from "../../services/cloud/session";
import { useCaptcha } from "./captcha";

const SIGN_IN_LABEL = "تسجيل الدخول";
const GOOGLE_FAILED = "فشل تسجيل الدخول بـ Google";

export type SignInStatus = "idle" | "loading" | "success" | "error";

export const nameOfUser = (u: Pick<AccountUser, "displayName" | "email">) => u.displayName || u.email.split("@")[0];

/** What a request to the backend answers: the user signed in, or a message for the form. */
export type SignInAnswer = { user: Pick<AccountUser, "displayName" | "email"> } | { error: string };

export interface SignInOptions {
  /** How long the success shows before `onDone`; an unmount before then drops it. */
  closeDelayMs: number;
  onDone: (name: string) => void;
  /**
   * The status a failure leaves: "error" until the next edit (the dialogs), or "idle" with the
   * message still shown (the onboarding's form, usable again at once).
   */
  failedStatus?: "error" | "idle";
}

export function useSignIn({ closeDelayMs, onDone, failedStatus = "error" }: SignInOptions) {
  const setAuth = useAppStore((s) => s.setAuth);
  const [status, setStatusState] = useState<SignInStatus>("idle");
  const [error, setError] = useState("");
  const [done, setDone] = useState<{ name: string; email: string } | null>(null);
  const captcha = useCaptcha();
  // Read by callbacks that run before the next render (an offline Google press cancels at once).
  const statusRef = useRef(status);
  const setStatus = (next: SignInStatus) => {
    statusRef.current = next;
    setStatusState(next);
  };
  const statusNow = () => statusRef.current;
  const onDoneRef = useRef(onDone);
  onDoneRef.current = onDone;

  useEffect(() => {
    if (!done) return;
    const t = setTimeout(() => onDoneRef.current(done.name), closeDelayMs);
    return () => clearTimeout(t);
  }, [done, closeDelayMs]);

  const fail = (message: string) => {
    setError(message);
    setStatus(failedStatus);
  };

  const succeed = (name: string, email = "") => {
    setAuth(true, name);
    setDone({ name, email });
    setStatus("success");
  };

  /** After an edit of the form: a failure's state and message go. */
  const edited = () => {
    if (statusRef.current === "error") setStatus("idle");
    setError("");
  };

  /** One request with the captcha's token, which is used up whatever the answer. */
  const submit = async (request: (captchaToken: string) => Promise<SignInAnswer>) => {
    setError("");
    setStatus("loading");
    try {
      const r = await request(captcha.token ?? "");
      captcha.renew();
      if ("error" in r) fail(r.error);
      else succeed(r.user.displayName, r.user.email);
    } catch {
      captcha.renew();
      fail("تعذّر الاتصال بالخادم");
    }
  };

  /** Google through the system browser; a sign-in that timed out or was left returns to the form. */
  const google = async () => {
    if (statusRef.current !== "idle" || !requireOnline(SIGN_IN_LABEL)) return;
    setError("");
    setStatus("loading");
    try {
      const r = await signInWithGoogle();
      if ("user" in r) succeed(nameOfUser(r.user), r.user.email);
      else if (!r.cancelled) fail(r.error);
      else if (statusNow() === "loading") setStatus("idle");
    } catch {
      fail(GOOGLE_FAILED);
    }
  };

  return { status, error, done, captcha, edited, fail, submit, google };
}
