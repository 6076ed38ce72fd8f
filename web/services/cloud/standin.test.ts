// @vitest-environment jsdom
// The cloud module's wrappers with the real client against the stand-in backend.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startStandin } from "../../../tests/standin/standin.mjs";

type Standin = Awaited<ReturnType<typeof startStandin>>;
type Cloud = typeof import("./index");

let sb: Standin;
const PASSWORD = "secret123";
const users: Record<string, { id: string }> = {};

function servicesFor(s: Standin) {
  return {
    cloudBackendUrl: s.url,
    cloudPublishableKey: s.publishableKey,
    dataServerUrl: s.url,
    websiteUrl: s.url,
    captchaSiteKey: "",
    appleSignInAvailable: false,
    lanPort: 7878,
  };
}

/** A fresh page: new module instances reading the page globals and address as they are now. */
async function page(search = ""): Promise<Cloud> {
  const { vi } = await import("vitest");
  vi.resetModules();
  window.history.replaceState(null, "", `/${search}`);
  Object.defineProperty(window, "__ZLM__", {
    value: { label: "main", platform: "linux", fileBase: "", services: servicesFor(sb) },
    configurable: true,
    writable: true,
  });
  return import("./index");
}

const signIn = async (cloud: Cloud, who: string) => {
  const r = await cloud.signInWithEmail(`${who}@example.com`, PASSWORD, sb.captcha.token());
  expect(r).toMatchObject({ user: { email: `${who}@example.com` } });
};
const song = (id: string) => ({ id, title: `t-${id}`, tags: [], slides: [] });
const playlist = (id: string) => ({ id, name: `p-${id}`, items: [], cloud: false, updatedAt: 1 });
const sessionKey = (cloud: Cloud) => cloud.SESSION_STORAGE_KEY;

beforeAll(async () => {
  sb = await startStandin({ maxPlaylists: 20 });
  for (const who of ["amal", "boulos", "nochurch", "norow"])
    users[who] = await sb.createUser({
      email: `${who}@example.com`,
      password: PASSWORD,
      metadata: { display_name: who },
    });
  await sb.db.query("update profiles set country_code = 'EG', city = 'Cairo' where id = $1", [users.nochurch.id]);
  await sb.db.query("delete from profiles where id = $1", [users.norow.id]);
}, 240_000);
afterAll(async () => {
  await sb?.stop();
});

describe("cloud module against the stand-in", () => {
  it("two users see only their own rows through every wrapper", async () => {
    let cloud = await page();
    await signIn(cloud, "amal");
    await cloud.upsertCloudSongs([song("s1"), song("s2")]);
    await cloud.upsertCloudPlaylists([playlist("p1")]);
    expect(await cloud.insertSceneSetup("Sunday", { layers: 1 })).toBe(true);
    const [scene] = await cloud.listSceneSetups();
    expect(scene).toMatchObject({ name: "Sunday" });
    expect((await cloud.listCloudSongs()).map((s) => [s.id, s.cloud, s.isCustom])).toEqual([
      ["s1", true, true],
      ["s2", true, true],
    ]);
    await cloud.signOut();

    cloud = await page();
    await signIn(cloud, "boulos");
    expect(await cloud.listCloudSongs()).toEqual([]);
    expect(await cloud.listCloudPlaylists()).toEqual([]);
    expect(await cloud.listSceneSetups()).toEqual([]);
    expect(await cloud.fetchSceneSetupData(scene.id)).toBeNull();
    await cloud.removeCloudSongs(["s1", "s2"]);
    await cloud.removeCloudPlaylists(["p1"]);
    await cloud.renameSceneSetup(scene.id, "stolen");
    await cloud.deleteSceneSetup(scene.id);
    await cloud.upsertCloudSongs([{ ...song("s1"), title: "boulos's own" }]);
    expect((await cloud.listCloudSongs()).map((s) => s.title)).toEqual(["boulos's own"]);
    await cloud.signOut();

    cloud = await page();
    await signIn(cloud, "amal");
    expect((await cloud.listCloudSongs()).map((s) => s.title)).toEqual(["t-s1", "t-s2"]);
    expect((await cloud.listCloudPlaylists()).map((p) => [p.id, p.cloud])).toEqual([["p1", true]]);
    expect((await cloud.listSceneSetups()).map((s) => s.name)).toEqual(["Sunday"]);
    expect(await cloud.fetchSceneSetupData(scene.id)).toEqual({ layers: 1 });
    await cloud.signOut();
  });

  it("rows another version wrote without tags, or with tags null, are read as songs", async () => {
    await sb.createUser({ email: "tagless@example.com", password: PASSWORD, metadata: { display_name: "tagless" } });
    const cloud = await page();
    await signIn(cloud, "tagless");
    const slides = [{ id: "a", content: "سطر" }];
    await cloud.upsertCloudSongs([
      { id: "old-1", title: "بلا وسوم", slides },
      { id: "old-2", title: "وسوم فارغة", tags: null, slides },
    ] as never);
    expect((await cloud.listCloudSongs()).map((s) => [s.id, s.title, s.tags, s.slides])).toEqual([
      ["old-1", "بلا وسوم", ["ترانيم"], slides],
      ["old-2", "وسوم فارغة", ["ترانيم"], slides],
    ]);
    await cloud.signOut();
  });

  it("saves details normalised, refuses incomplete ones without a request, and reads the profile", async () => {
    const cloud = await page();
    await signIn(cloud, "boulos");
    const before = sb.requests.length;
    expect(await cloud.saveMyDetails({ countryCode: "eg", city: "x", church: "y" })).toEqual({
      error: "أكمل الدولة والمدينة والكنيسة",
    });
    expect(sb.requests.length).toBe(before);
    expect(
      await cloud.saveMyDetails({ countryCode: " eg ", city: "  New   Cairo ", church: "St\tMark  Church" }),
    ).toEqual({ ok: true });
    const row = await sb.db.query("select country_code, city, church from profiles where id = $1", [users.boulos.id]);
    expect(row.rows[0]).toEqual({ country_code: "EG", city: "New Cairo", church: "St Mark Church" });
    expect(await cloud.fetchMyProfile()).toEqual({
      complete: true,
      details: { countryCode: "EG", city: "New Cairo", church: "St Mark Church" },
    });
    await cloud.signOut();
    for (const who of ["nochurch", "norow"]) {
      const c = await page();
      await signIn(c, who);
      expect(await c.fetchMyProfile()).toEqual({ complete: false, details: null });
      await c.signOut();
    }
  });

  it("a full account announces its limit while the upsert still throws; empty lists send nothing", async () => {
    const cloud = await page();
    await signIn(cloud, "boulos");
    await cloud.upsertCloudPlaylists(Array.from({ length: 20 }, (_, i) => playlist(`q${i}`)));
    const notices: unknown[] = [];
    const on = (e: Event) => notices.push((e as CustomEvent).detail);
    window.addEventListener("zlm:account-limit", on);
    try {
      await expect(cloud.upsertCloudPlaylists([playlist("one-too-many")])).rejects.toMatchObject({
        message: expect.stringMatching(/\(20 max\)/),
      });
    } finally {
      window.removeEventListener("zlm:account-limit", on);
    }
    expect(notices).toEqual([{ kind: "playlists", max: 20 }]);
    const before = sb.requests.length;
    await cloud.upsertCloudSongs([]);
    await cloud.removeCloudPlaylists([]);
    await cloud.removeCloudSongs([]);
    await cloud.upsertCloudPlaylists([]);
    expect(sb.requests.length).toBe(before);
    await cloud.signOut();
  });

  it("Google callbacks: tokens sign in, a code fails under the implicit flow, an error fails", async () => {
    sb.set({ googleEmail: "gina@example.com" });
    const cloud = await page();
    const { completeOAuthCallback } = await import("./googleAuth");
    const res = await fetch(
      `${sb.url}/auth/v1/authorize?provider=google&redirect_to=${encodeURIComponent(`${sb.url}/app-signin.html?state=s`)}`,
      {
        redirect: "manual",
      },
    );
    const frag = new URLSearchParams(new URL(res.headers.get("location")!).hash.slice(1));
    const tokens = { state: "s", access_token: frag.get("access_token")!, refresh_token: frag.get("refresh_token")! };
    const failed = { error: "فشل تسجيل الدخول بـ Google" };
    expect(await completeOAuthCallback({ state: "s", code: "abc" })).toEqual(failed);
    expect(await completeOAuthCallback({ ...tokens, error: "access_denied" })).toEqual(failed);
    expect(await completeOAuthCallback({ state: "s", access_token: tokens.access_token })).toEqual(failed);
    expect(await cloud.getSignedInUser()).toBeNull();
    expect(await completeOAuthCallback(tokens)).toEqual({
      user: { displayName: "Google User", email: "gina@example.com" },
    });
    expect(await cloud.getSignedInUser()).toEqual({ displayName: "Google User", email: "gina@example.com" });
    await cloud.signOut();
  });

  it("registration carries its metadata and tells when the e-mail must be confirmed", async () => {
    const cloud = await page();
    const details = { countryCode: "eg", city: " Alexandria ", church: "St  Mina" };
    const r = await cloud.signUpWithEmail("Mariam", "mariam@example.com", PASSWORD, sb.captcha.token(), details);
    expect(r).toEqual({ user: { displayName: "Mariam", email: "mariam@example.com" }, needsConfirmation: false });
    expect(sb.signups.at(-1)!.metadata).toEqual({
      username: "Mariam",
      display_name: "Mariam",
      platform: "windows",
      country_code: "EG",
      city: "Alexandria",
      church: "St Mina",
    });
    await cloud.signOut();
    sb.set({ autoconfirm: false });
    try {
      const wait = await cloud.signUpWithEmail("Nada", "nada@example.com", PASSWORD, sb.captcha.token());
      expect(wait).toMatchObject({ needsConfirmation: true });
      expect(await cloud.signInWithEmail("nada@example.com", PASSWORD, sb.captcha.token())).toEqual({
        error: "يجب تأكيد بريدك الإلكتروني أولاً",
      });
      expect(await cloud.signUpWithEmail("Nada", "nada@example.com", PASSWORD, sb.captcha.token())).toEqual({
        error: "هذا البريد مُسجَّل بالفعل",
      });
    } finally {
      sb.set({ autoconfirm: true });
    }
    expect(await cloud.signInWithEmail("amal@example.com", "wrong-pass", sb.captcha.token())).toEqual({
      error: "بريد أو كلمة مرور خاطئة",
    });
    expect(await cloud.signInWithEmail("amal@example.com", PASSWORD, "")).toEqual({
      error: "تعذّر التحقق من أنك لست روبوت — أعد المحاولة",
    });
  });

  it("the reset request is sent once with its fields; a refusal's own text is shown", async () => {
    const cloud = await page();
    const n = sb.resetRequests.length;
    expect(await cloud.sendPasswordReset("a@b.co", "")).toEqual({ ok: true });
    expect(sb.resetRequests.slice(n)).toEqual([
      { email: "a@b.co", redirectTo: `${sb.url}/reset-password.html`, captchaToken: null },
    ]);
    sb.set({ resetAnswer: { status: 429, body: { error: "انتظر قليلاً" } } });
    expect(await cloud.sendPasswordReset("a@b.co", "tok")).toEqual({ error: "انتظر قليلاً" });
    sb.set({ resetAnswer: { status: 500, body: "oops" } });
    expect(await cloud.sendPasswordReset("a@b.co", "tok")).toEqual({
      error: "تعذّر إرسال الرسالة الآن — حاول بعد قليل",
    });
    sb.set({ resetAnswer: null });
  });

  it("deletion is requested once, signs this device out, and another device's session ends", async () => {
    await sb.createUser({ email: "leaving@example.com", password: PASSWORD });
    const other = await page();
    await signIn(other, "leaving");
    const otherEntry = JSON.parse(localStorage.getItem(sessionKey(other))!);
    const cloud = await page();
    await signIn(cloud, "leaving");
    const calls = () => sb.requests.filter((r) => r.path === "/rest/v1/rpc/request_account_deletion").length;
    expect(await cloud.requestAccountDeletion()).toEqual({ ok: true });
    expect(calls()).toBe(1);
    expect(localStorage.getItem(sessionKey(cloud))).toBeNull();
    expect(await cloud.getSignedInUser()).toBeNull();
    const refresh = await fetch(`${sb.url}/auth/v1/token?grant_type=refresh_token`, {
      method: "POST",
      headers: { apikey: sb.publishableKey, "Content-Type": "application/json" },
      body: JSON.stringify({ refresh_token: otherEntry.refresh_token }),
    });
    expect(refresh.status).toBe(400);
  });

  it("an output page's client never writes the session key, even while the console is signed in", async () => {
    const console = await page();
    await signIn(console, "amal");
    const key = sessionKey(console);
    const stored = localStorage.getItem(key);
    expect(stored).not.toBeNull();
    const output = await page("?outputMode=1");
    const writes: string[] = [];
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k: string, v: string) {
      writes.push(k);
      return original.call(this, k, v);
    };
    try {
      await signIn(output, "boulos");
      await output.signOut();
    } finally {
      Storage.prototype.setItem = original;
    }
    expect(writes.filter((k) => k.startsWith("sb-"))).toEqual([]);
    expect(localStorage.getItem(key)).toBe(stored);
  });

  it("sign-out with the backend stopped still ends the session on this device (last: stops the stand-in)", async () => {
    const cloud = await page();
    await signIn(cloud, "amal");
    expect(cloud.storedSessionUser()).not.toBeNull();
    await sb.stopHttp();
    await cloud.signOut();
    expect(localStorage.getItem(sessionKey(cloud))).toBeNull();
    expect(cloud.storedSessionUser()).toBeNull();
    expect(await cloud.getSignedInUser()).toBeNull();
  });
});

describe("a stored session while the backend is unreachable", () => {
  it("names the stored user without waiting for the library's refresh retries", { timeout: 10_000 }, async () => {
    const cloud = await page();
    const entry = {
      access_token: "expired.token.here",
      refresh_token: "r1",
      expires_at: Math.floor(Date.now() / 1000) - 60,
      expires_in: 3600,
      token_type: "bearer",
      user: { id: users.amal.id, email: "amal@example.com", user_metadata: { display_name: "أمل" } },
    };
    localStorage.setItem(cloud.SESSION_STORAGE_KEY, JSON.stringify(entry));
    const fresh = await page();
    expect(await fresh.getSignedInUser()).toEqual({ displayName: "أمل", email: "amal@example.com" });
    localStorage.removeItem(cloud.SESSION_STORAGE_KEY);
  });
});
