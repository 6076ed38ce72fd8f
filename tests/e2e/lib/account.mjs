// Signed in without the sign-in dialog: the stand-in backend's session for an account, stored where
// the client keeps it, then a fresh start of the page that restores it.
import assert from "node:assert/strict";

/** Signs the page of session `s` in to `email` on the stand-in `sb`; the page reloads. */
export async function signInStored(s, sb, { email, password }) {
  const res = await fetch(`${sb.url}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: sb.publishableKey, "Content-Type": "application/json" },
    body: JSON.stringify({ email, password }),
  });
  assert.equal(res.status, 200);
  const session = await res.json();
  session.expires_at ??= Math.floor(Date.now() / 1000) + session.expires_in;
  const key = `sb-${new URL(sb.url).hostname.split(".")[0]}-auth-token`;
  await s.exec(
    "localStorage.setItem(arguments[0], arguments[1]); setTimeout(() => location.reload(), 50); return true;",
    [key, JSON.stringify(session)],
  );
}
