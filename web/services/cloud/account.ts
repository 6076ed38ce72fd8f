// Account deletion, the Apple revocation it may need, and the password-reset request.
import { invoke } from "../../host/bridge";
import { fetchWithTimeout } from "../../notice/online";
import {
  APPLE_SIGN_IN_AVAILABLE,
  DATA_SERVER_URL,
  NOT_CONFIGURED,
  PRODUCT_SITE_URL,
  isSupabaseConfigured,
} from "./config";
import { signOut } from "./auth";
import { authErrorMessage, messageOf } from "./errors";
import { loadCloudModule } from "./load";

type Result = { ok: true } | { error: string };

const SEND_FAILED = "تعذّر إرسال الطلب الآن — تحقق من الاتصال وحاول مرة أخرى";
const SESSION_ENDED = "انتهت الجلسة — سجّل الدخول مرة أخرى";

export async function revokeAppleSignIn(): Promise<string | null> {
  let code: string | null = null;
  try {
    const answer = await invoke<{ authorizationCode?: unknown }>("apple_sign_in", { nonce: null });
    code = typeof answer?.authorizationCode === "string" ? answer.authorizationCode : null;
  } catch (e) {
    if (messageOf(e).includes("canceled")) return "أكّد بحساب Apple لإتمام حذف الحساب";
    return null;
  }
  if (!code) return null;
  try {
    const { supabase } = await loadCloudModule();
    const token = (await supabase!.auth.getSession()).data.session?.access_token;
    if (!token) return null;
    await fetchWithTimeout(`${DATA_SERVER_URL}/apple-revoke.php`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: JSON.stringify({ code }),
    });
  } catch {
    // deletion goes on
  }
  return null;
}

export async function requestAccountDeletion(): Promise<Result> {
  if (!isSupabaseConfigured) return { error: "الخدمة السحابية غير متاحة الآن" };
  try {
    const { supabase } = await loadCloudModule();
    const { data } = await supabase!.auth.getUser();
    const apple = (data.user?.identities ?? []).some((i) => i.provider === "apple");
    if (apple) {
      if (!APPLE_SIGN_IN_AVAILABLE)
        return {
          error: "هذا الحساب مرتبط بـ Apple — احذفه من تطبيق زلمورا على iPhone أو iPad أو من نسخة Mac App Store",
        };
      const refusal = await revokeAppleSignIn();
      if (refusal) return { error: refusal };
    }
    const { error } = await supabase!.rpc("request_account_deletion");
    if (error) {
      const t = (error.message ?? "").toLowerCase();
      if (t.includes("staff")) return { error: "حسابات فريق العمل تُحذف من لوحة التحكم" };
      if (t.includes("not signed in") || t.includes("jwt")) return { error: SESSION_ENDED };
      return { error: SEND_FAILED };
    }
  } catch {
    return { error: SEND_FAILED };
  }
  await signOut();
  return { ok: true };
}

export async function sendPasswordReset(email: string, captchaToken: string): Promise<Result> {
  if (!DATA_SERVER_URL) return { error: NOT_CONFIGURED };
  try {
    const res = await fetchWithTimeout(`${DATA_SERVER_URL}/reset.php`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({
        email,
        redirectTo: `${PRODUCT_SITE_URL}/reset-password.html`,
        captchaToken: captchaToken || null,
      }),
    });
    if (res.ok) return { ok: true };
    let message: unknown = null;
    try {
      message = ((await res.json()) as { error?: unknown } | null)?.error;
    } catch {
      message = null;
    }
    return { error: typeof message === "string" && message ? message : "تعذّر إرسال الرسالة الآن — حاول بعد قليل" };
  } catch (e) {
    return { error: authErrorMessage(messageOf(e)) };
  }
}
