// Sign-in, registration and sign-out against the backend. Every wrapper answers its result; none
// throws on a backend refusal.
import { isOutputPage, isSupabaseConfigured, NOT_CONFIGURED } from "./config";
import { authErrorMessage, messageOf } from "./errors";
import { loadCloudModule } from "./load";
import { accountUserOf, detectPlatform, dropStoredSession, storedSessionUser, type AccountUser } from "./session";
import { normalizeDetails, type ProfileDetails } from "./profile";

export type AuthResult = { user: AccountUser } | { error: string };
export type SignUpResult = { user: AccountUser; needsConfirmation: boolean } | { error: string };

export const LIVE_SESSION_WAIT_MS = 1000;

export async function getSignedInUser(): Promise<AccountUser | null> {
  if (!isSupabaseConfigured) return null;
  const { supabase } = await loadCloudModule();
  const live = supabase!.auth.getSession().then(
    ({ data }) => data.session?.user ?? null,
    () => null,
  );
  const stored = storedSessionUser();
  // With an expired token and no backend the library retries its refresh for half a minute: the
  // stored entry already tells who is signed in on this device.
  const user = stored
    ? ((await Promise.race([live, new Promise<null>((r) => setTimeout(() => r(null), LIVE_SESSION_WAIT_MS))])) ??
      stored)
    : await live;
  return user ? accountUserOf(user) : null;
}

export async function signInWithEmail(email: string, password: string, captchaToken: string): Promise<AuthResult> {
  if (!isSupabaseConfigured) return { error: NOT_CONFIGURED };
  const { supabase } = await loadCloudModule();
  const { data, error } = await supabase!.auth.signInWithPassword({
    email,
    password,
    ...(captchaToken ? { options: { captchaToken } } : {}),
  });
  if (error || !data.user) return { error: authErrorMessage(error?.message) };
  return { user: accountUserOf(data.user) };
}

export async function signUpWithEmail(
  name: string,
  email: string,
  password: string,
  captchaToken: string,
  details?: ProfileDetails,
): Promise<SignUpResult> {
  if (!isSupabaseConfigured) return { error: NOT_CONFIGURED };
  const { supabase } = await loadCloudModule();
  const data: Record<string, string> = { username: name, display_name: name, platform: await detectPlatform() };
  if (details) {
    const d = normalizeDetails(details);
    Object.assign(data, { country_code: d.countryCode, city: d.city, church: d.church });
  }
  const res = await supabase!.auth.signUp({
    email,
    password,
    options: { data, ...(captchaToken ? { captchaToken } : {}) },
  });
  if (res.error || !res.data.user) return { error: authErrorMessage(res.error?.message) };
  return { user: accountUserOf(res.data.user), needsConfirmation: !res.data.session };
}

/**
 * The sign-outs asked for on this device and not yet finished: a sign-out event outside them is
 * the backend ending the session (a refused refresh). The page makes one (`pageSignOuts`).
 */
export class SignOuts {
  private running = 0;

  /**
   * Ends the session on this device, also when the backend cannot be reached: the library keeps
   * its stored session when the logout request fails, so the entry is dropped and the same
   * sign-out path runs again (its listeners hear the sign-out either way).
   */
  readonly signOut = async (): Promise<void> => {
    if (!isSupabaseConfigured) return;
    this.running++;
    try {
      await endSession();
    } finally {
      this.running--;
    }
  };

  /** Whether the sign-out now under way was asked for here (the menu, a deletion). */
  readonly asked = (): boolean => this.running > 0;
}

export const pageSignOuts = new SignOuts();
export const signOut = pageSignOuts.signOut;
export const signOutAsked = pageSignOuts.asked;

async function endSession(): Promise<void> {
  const { supabase } = await loadCloudModule();
  let failed = false;
  try {
    failed = !!(await supabase!.auth.signOut()).error;
  } catch {
    failed = true;
  }
  // an output page holds no session of its own: the stored one is the console's
  if (isOutputPage() || (!failed && !storedSessionUser())) return;
  dropStoredSession();
  try {
    await supabase!.auth.signOut({ scope: "local" });
  } catch {
    // the entry is gone already
  }
  dropStoredSession();
}

export async function noteMyPlatform(): Promise<void> {
  if (!isSupabaseConfigured) return;
  try {
    const { supabase } = await loadCloudModule();
    await supabase!.rpc("note_my_platform", { p: await detectPlatform() });
  } catch {
    // only a statistic
  }
}

export { messageOf };
