// Session helpers that need no backend client: display names, the stored session entry and the
// platform this program runs on.
import { isStoreInstall } from "../../host/app";
import { invoke } from "../../host/bridge";
import { SESSION_STORAGE_KEY } from "./config";

export interface AccountUser {
  displayName: string;
  email: string;
}

interface UserLike {
  id?: unknown;
  email?: unknown;
  user_metadata?: Record<string, unknown> | null;
}

export function displayNameOf(user: UserLike | null | undefined): string {
  if (!user) return "مستخدم";
  const meta = user.user_metadata ?? {};
  for (const key of ["display_name", "full_name", "name", "username"]) {
    const v = meta[key];
    if (typeof v === "string" && v.trim() !== "") return v;
  }
  const email = typeof user.email === "string" ? user.email : "";
  const local = email.split("@")[0];
  return local !== "" ? local : "مستخدم";
}

export function accountUserOf(user: UserLike): AccountUser {
  return { displayName: displayNameOf(user), email: typeof user.email === "string" ? user.email : "" };
}

/** The user of the session entry this device keeps, even while the library cannot restore it. */
export function storedSessionUser(): UserLike | null {
  try {
    if (!SESSION_STORAGE_KEY) return null;
    const raw = window.localStorage.getItem(SESSION_STORAGE_KEY);
    if (!raw) return null;
    const entry = JSON.parse(raw) as { refresh_token?: unknown; user?: UserLike } | null;
    if (!entry || !entry.refresh_token || !entry.user || !entry.user.id) return null;
    return entry.user;
  } catch {
    return null;
  }
}

/** Drops this device's session entry (what sign-out leaves when the backend cannot be reached). */
export function dropStoredSession(): void {
  try {
    if (SESSION_STORAGE_KEY) window.localStorage.removeItem(SESSION_STORAGE_KEY);
  } catch {
    // no storage: nothing kept
  }
}

export { isStoreInstall };

export async function detectPlatform(): Promise<"msstore" | "mac" | "windows"> {
  let store = false;
  try {
    store = await isStoreInstall();
  } catch {
    store = false;
  }
  if (store) return "msstore";
  const ua = typeof navigator === "undefined" ? "" : navigator.userAgent;
  return /mac/i.test(ua) ? "mac" : "windows";
}
