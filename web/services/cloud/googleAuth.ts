// Sign-in with Google through the system browser: a fresh one-time state per attempt, the wait for
// the matching "oauth-callback" that settles once, and the session taken from what arrives.
import { hostPresent, listen, type HostEvent } from "../../host/bridge";
import { expectSignIn, openUrl } from "../../host/app";
import { isSupabaseConfigured, NOT_CONFIGURED, PRODUCT_SITE_URL } from "./config";
import { loadCloudModule } from "./load";
import { accountUserOf, type AccountUser } from "./session";

export const GOOGLE_SIGN_IN_TIMEOUT_MS = 300_000;
export type ProviderResult = { user: AccountUser } | { error: string; cancelled?: boolean };
export type Listen = (event: string, handler: (e: HostEvent<unknown>) => void) => Promise<() => void>;

const GOOGLE_FAILED = "فشل تسجيل الدخول بـ Google";

/** 32 lower-case hex digits from the platform's secure random source. */
export function newOAuthState(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export function googleRedirectUrl(state: string): string {
  return `${PRODUCT_SITE_URL}/app-signin.html?state=${encodeURIComponent(state)}`;
}

export async function completeOAuthCallback(payload: Record<string, unknown>): Promise<ProviderResult> {
  try {
    const str = (k: string) => (typeof payload[k] === "string" ? (payload[k] as string) : "");
    if (str("error")) return { error: GOOGLE_FAILED };
    const { supabase } = await loadCloudModule();
    if (!supabase) return { error: GOOGLE_FAILED };
    let res;
    if (str("code")) res = await supabase.auth.exchangeCodeForSession(str("code"));
    else if (str("access_token") && str("refresh_token"))
      res = await supabase.auth.setSession({ access_token: str("access_token"), refresh_token: str("refresh_token") });
    else return { error: GOOGLE_FAILED };
    if (res.error || !res.data.user) return { error: GOOGLE_FAILED };
    return { user: accountUserOf(res.data.user) };
  } catch {
    return { error: GOOGLE_FAILED };
  }
}

export function waitForOAuthCallback(
  listenFn: Listen,
  state: string,
  complete: (p: Record<string, unknown>) => Promise<ProviderResult> = completeOAuthCallback,
): Promise<ProviderResult> {
  return new Promise((resolve) => {
    let settled = false;
    let completing = false;
    let unlisten: (() => void) | null = null;
    const settle = (r: ProviderResult) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      unlisten?.();
      unlisten = null;
      resolve(r);
    };
    const timer = setTimeout(
      () => settle({ error: "انتهت مهلة تسجيل الدخول", cancelled: true }),
      GOOGLE_SIGN_IN_TIMEOUT_MS,
    );
    const onEvent = (e: HostEvent<unknown>) => {
      if (settled || completing) return;
      let payload: Record<string, unknown>;
      try {
        const raw = typeof e.payload === "string" ? JSON.parse(e.payload) : e.payload;
        if (!raw || typeof raw !== "object" || Array.isArray(raw)) throw new Error("not an object");
        payload = raw as Record<string, unknown>;
      } catch {
        settle({ error: GOOGLE_FAILED });
        return;
      }
      if (payload.type === "recovery" || payload.state !== state) return;
      // the first matching callback wins; a replay of it changes nothing
      completing = true;
      complete(payload).then(settle, () => settle({ error: GOOGLE_FAILED }));
    };
    listenFn("oauth-callback", onEvent).then(
      (stop) => {
        if (settled) stop();
        else unlisten = stop;
      },
      () => settle({ error: "تعذّر استقبال رد Google" }),
    );
  });
}

export async function signInWithGoogleRedirect(): Promise<ProviderResult> {
  if (!isSupabaseConfigured) return { error: NOT_CONFIGURED };
  try {
    const { supabase } = await loadCloudModule();
    const { error } = await supabase!.auth.signInWithOAuth({
      provider: "google",
      options: { redirectTo: window.location.origin },
    });
    if (error) return { error: GOOGLE_FAILED };
    return { error: "جارٍ إعادة التوجيه…", cancelled: true };
  } catch {
    return { error: GOOGLE_FAILED };
  }
}

export async function signInWithGoogle(): Promise<ProviderResult> {
  if (!isSupabaseConfigured) return { error: NOT_CONFIGURED };
  if (!hostPresent()) return signInWithGoogleRedirect();
  try {
    const state = newOAuthState();
    const { supabase } = await loadCloudModule();
    const { data, error } = await supabase!.auth.signInWithOAuth({
      provider: "google",
      options: { redirectTo: googleRedirectUrl(state), skipBrowserRedirect: true },
    });
    if (error || !data?.url) return { error: "تعذّر بدء تسجيل الدخول بـ Google" };
    const wait = waitForOAuthCallback(listen, state);
    // Only a hint (the awaited delivery passes a flood): a host that refuses it still signs in.
    await expectSignIn(state).catch(() => undefined);
    await openUrl(data.url);
    return await wait;
  } catch {
    return { error: GOOGLE_FAILED };
  }
}
