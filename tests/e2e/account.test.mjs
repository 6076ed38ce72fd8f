// Account and sign-in in the real program against the stand-in backend: e-mail sign-in behind the
// served captcha, the profile gate, sign-out, Google through the system browser by both roads, a
// forged hand-over, registration, reset, deletion, and the unconfigured and unreachable runs.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  clickCss,
  finishOnboarding,
  freePort,
  freeLanPort,
  launch,
  mainPageReady,
  nextFrames,
  screenshot,
  settled,
  startProgram,
  teardown,
  until,
} from "./lib/harness.mjs";
import { byCss, clickButtonIn, exists, find, textOf, zoomOne } from "./lib/page.mjs";
import { recordingBrowser } from "./lib/systemBrowser.mjs";
import { startStandin } from "../standin/standin.mjs";

const WEB = resolve(process.env.ZLM_WEB_DIR ?? join(import.meta.dirname, "../../web"));
const { chromium } = createRequire(join(WEB, "package.json"))("playwright-core");
const PASSWORD = "secret123";

let sb, lanPort, work, run, opened;

function servicesFile(dir, name, values) {
  const file = join(dir, `${name}.json`);
  writeFileSync(file, JSON.stringify(values));
  return file;
}

// Every wait for the program's answer (a captcha frame loading its script, a sign-in, a page):
// the ceiling only bounds a hang, on a machine however busy.
const HANG_MS = 90_000;

const standinServices = () => ({
  cloudBackendUrl: sb.url,
  cloudPublishableKey: sb.publishableKey,
  dataServerUrl: sb.url,
  websiteUrl: sb.url,
  captchaSiteKey: "0x4AAAAAAAstandinkey",
  captchaScriptUrl: `${sb.url}/captcha/api.js`,
  // the stub's script comes at once when it comes at all: the limit only bounds a hang (on a busy
  // machine a short one ran out before the stand-in's script arrived)
  captchaTimeoutMs: 60000,
});

// The interface zoom at 1, so the driver's clicks land where the page's boxes are.
const prepare = (root) => zoomOne(root, { version: 1 });

/** The program on these service settings, past its first-run guidance. */
async function program(file) {
  const started = await startProgram({ args: [`--lan-port=${lanPort}`, `--services=${file}`], prepare });
  const { s } = started;
  await s.exec("localStorage.setItem('onboarding-done', '1'); localStorage.setItem('ui-zoom-intro-seen', '1');");
  await s.post("/refresh", {});
  await mainPageReady(s);
  await until(() => present(s, "[data-testid=account-button]"), "the console's account button", HANG_MS);
  return started;
}

const present = exists;
const bodyHas = (s, text) => s.exec("return document.body.innerText.includes(arguments[0]);", [text]);

async function typeInto(s, css, text) {
  const id = await byCss(s, css);
  await s.post(`/element/${id}/clear`, {});
  await s.post(`/element/${id}/value`, { text });
}

/** Clicks the button whose text is exactly `label` inside `scope`. */
const clickText = (s, scope, label) => clickButtonIn(s, scope, label, { click: clickCss });

const buttonEnabled = (s, scope, label) =>
  s.exec(
    `const b = [...document.querySelectorAll(arguments[0] + " button")].find((b) => b.textContent.trim() === arguments[1]);
     return !!b && !b.disabled;`,
    [scope, label],
  );

async function signInByEmail(s, email, { shot } = {}) {
  // the live strip's account button opens the sign-in dialog
  await clickCss(s, "[data-testid=account-button]");
  await until(() => present(s, "[data-testid=login-dialog]"), "the sign-in dialog");
  await typeInto(s, "[data-testid=login-dialog] input[type=email]", email);
  await typeInto(s, "[data-testid=login-dialog] input[aria-label='كلمة المرور']", PASSWORD);
  await until(() => buttonEnabled(s, "[data-testid=login-dialog]", "دخول"), "the solved captcha", HANG_MS);
  if (shot) screenshot(run.xvfb.display, shot);
  await clickText(s, "[data-testid=login-dialog]", "دخول");
  await until(() => present(s, "[data-testid=account-button] [data-testid=user-avatar]"), "the avatar", HANG_MS);
}

/** Counts, in the console's page, the answers to the profile gate's question read in full. */
const PROFILE_READS = `
  window.__profileReads = 0;
  if (!window.__profileFetch) {
    window.__profileFetch = window.fetch;
    window.fetch = (input, init) =>
      window.__profileFetch(input, init).then((r) => {
        const url = String(input?.url ?? input);
        if (url.includes("/rest/v1/profiles") && url.includes("select=country_code"))
          r.clone().text().finally(() => window.__profileReads++);
        return r;
      });
  }
  return true;`;

/** The sign-in dialog, its success view included (it closes itself after 2 s), is gone. */
const dialogClosed = (s) =>
  until(
    () => present(s, "[data-testid=login-dialog], [data-testid=signin-success]").then((v) => !v),
    "the sign-in dialog closed",
  );

async function signOutByMenu(s) {
  await dialogClosed(s);
  await clickCss(s, "[data-testid=account-button]");
  await clickText(s, "[data-testid=account-menu]", "تسجيل الخروج");
  await until(() => present(s, "[data-testid=user-avatar]").then((v) => !v), "the signed-out icon");
}

async function userId(email) {
  return (await sb.db.query("select id from auth.users where email = $1", [email])).rows[0].id;
}

before(async () => {
  lanPort = await freeLanPort();
  work = mkdtempSync(join(tmpdir(), "zlm-account-e2e-"));
  opened = recordingBrowser(work);
  sb = await startStandin({ lanPort, googleEmail: "gina@example.com", googleName: "Gina" });
  await sb.createUser({ email: "amal@example.com", password: PASSWORD, metadata: { display_name: "أمل" } });
  await sb.db.query("update profiles set country_code = 'EG', city = 'Cairo', church = 'St Mark' where id = $1", [
    await userId("amal@example.com"),
  ]);
  // the Google account has its details, so no gate stands in front of its avatar
  await sb.createUser({ email: "gina@example.com", metadata: { full_name: "Gina" }, provider: "google" });
  await sb.db.query("update profiles set country_code = 'EG', city = 'Giza', church = 'St Mina' where id = $1", [
    await userId("gina@example.com"),
  ]);
  await sb.createUser({ email: "boulos@example.com", password: PASSWORD, metadata: { display_name: "بولس" } });
  await sb.db.query("delete from profiles where id = $1", [await userId("boulos@example.com")]);
  run = await program(servicesFile(work, "standin", standinServices()));
});

after(async () => {
  await teardown(run ?? {});
  await sb?.stop();
  opened?.restore();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe("e-mail sign-in", () => {
  test("the account button opens the sign-in, the stub solves the captcha, the avatar shows; sign out", async () => {
    const { s } = run;
    // The gate is decided on the profile's answer: its absence counts only once that answer is in.
    await s.exec(PROFILE_READS);
    await signInByEmail(s, "amal@example.com", { shot: "account-login-captcha" });
    assert.equal(await textOf(s, "[data-testid=user-avatar]"), "أ");
    await until(() => s.exec("return window.__profileReads > 0;"), "the profile's answer read", HANG_MS);
    await nextFrames(s);
    assert.equal(await present(s, "[data-testid=details-gate]"), false);
    await signOutByMenu(s);
    assert.ok(sb.logouts.some((l) => l.scope === "global"));
  });

  test("an account without a profile row meets the gate; saving ends it", async () => {
    const { s } = run;
    await signInByEmail(s, "boulos@example.com");
    await until(() => present(s, "[data-testid=details-gate]"), "the profile gate");
    await clickCss(s, "[data-testid=details-gate] button[aria-label='الدولة']");
    await typeInto(s, "[data-testid=details-gate] input[aria-label='بحث عن دولة']", "مصر");
    const search = await find(s, "css selector", "input[aria-label='بحث عن دولة']");
    await s.post(`/element/${search}/value`, { text: "\uE007" });
    await typeInto(s, "#details-city", "الإسكندرية");
    await typeInto(s, "#details-church", "كنيسة مار مرقس");
    screenshot(run.xvfb.display, "account-details-gate");
    await clickText(s, "[data-testid=details-gate]", "حفظ");
    await until(() => present(s, "[data-testid=details-gate]").then((v) => !v), "the gate gone");
    const row = await sb.db.query("select country_code, city, church from profiles where id = $1", [
      await userId("boulos@example.com"),
    ]);
    assert.deepEqual(row.rows[0], { country_code: "EG", city: "الإسكندرية", church: "كنيسة مار مرقس" });
    await signOutByMenu(s);
  });
});

describe("Google sign-in", () => {
  test("the system browser gets the authorize address; the landing page hands the tokens to the console", async () => {
    const { s } = run;
    const before = opened().length;
    await clickCss(s, "[data-testid=account-button]");
    await clickText(s, "[data-testid=login-dialog]", "تسجيل الدخول بـ Google");
    const url = await until(() => opened().slice(before)[0], "the authorize address in the default browser", HANG_MS);
    const authorize = new URL(url);
    assert.equal(authorize.origin + authorize.pathname, `${sb.url}/auth/v1/authorize`);
    const redirect = new URL(authorize.searchParams.get("redirect_to"));
    assert.equal(redirect.origin + redirect.pathname, `${sb.url}/app-signin.html`);
    assert.match(redirect.searchParams.get("state"), /^[0-9a-f]{32}$/);

    const profile = mkdtempSync(join(work, "chromium-"));
    const browser = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: ["--no-sandbox"],
    });
    // every wait of the system browser bounds a hang only
    browser.setDefaultTimeout(HANG_MS);
    browser.setDefaultNavigationTimeout(HANG_MS);
    try {
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForURL(new RegExp(`^http://localhost:${lanPort}/auth/callback`));
      await page.waitForFunction(() => document.body.innerText.includes("تم تسجيل الدخول بنجاح"));
      assert.equal(new URL(page.url()).hash, "", "the tokens leave the address bar");
    } finally {
      await browser.close();
    }
    await until(() => present(s, "[data-testid=user-avatar]"), "the avatar after Google", HANG_MS);
    assert.equal(await textOf(s, "[data-testid=user-avatar]"), "G");
    await signOutByMenu(s);
  });

  test("a forged state changes nothing, the genuine hand-over after it signs in; so does a second launch's deep link", async () => {
    const { s } = run;
    const googleSignIn = async () => {
      const before = opened().length;
      await clickCss(s, "[data-testid=account-button]");
      await clickText(s, "[data-testid=login-dialog]", "تسجيل الدخول بـ Google");
      const url = await until(() => opened().slice(before)[0], "the authorize address", HANG_MS);
      const state = new URL(new URL(url).searchParams.get("redirect_to")).searchParams.get("state");
      const res = await fetch(url, { redirect: "manual" });
      return { state, tokens: new URL(res.headers.get("location")).hash.slice(1) };
    };
    const deliver = async (query) =>
      assert.equal((await fetch(`http://127.0.0.1:${lanPort}/auth/deliver?${query}`)).status, 200);
    // every text the avatar shows from now on
    await s.exec(`window.__avatars = [];
      const seen = () => { const a = document.querySelector('[data-testid=user-avatar]'); if (a) window.__avatars.push(a.textContent); };
      new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true });
      return true;`);

    const first = await googleSignIn();
    // someone else's tokens under another state, during the wait
    const forged = await sb.issueSession(await userId("amal@example.com"));
    await deliver(
      new URLSearchParams({
        state: "0".repeat(32),
        access_token: forged.access_token,
        refresh_token: forged.refresh_token,
      }),
    );
    // The genuine hand-over over the same road comes after it: the forged one was acted on first.
    await deliver(`state=${first.state}&${first.tokens}`);
    await until(
      async () => (await textOf(s, "[data-testid=user-avatar]")) === "G",
      "the avatar after the hand-over",
      HANG_MS,
    );
    const shown = await s.exec("return window.__avatars;");
    assert.ok(shown.length > 0 && shown.every((t) => t === "G"), `the avatar showed ${JSON.stringify(shown)}`);
    await signOutByMenu(s);

    const second = await googleSignIn();
    assert.equal(
      await launch(run.driver.env, run.dataRoot, [`zelmora://auth/callback?state=${second.state}#${second.tokens}`]),
      0,
    );
    await until(() => present(s, "[data-testid=user-avatar]"), "the avatar after the deep link", HANG_MS);
    assert.equal(await textOf(s, "[data-testid=user-avatar]"), "G");
    await signOutByMenu(s);
  });
});

describe("registration, reset and deletion", () => {
  test("a registration waiting for its e-mail shows the confirmation text", async () => {
    const { s } = run;
    sb.set({ autoconfirm: false });
    try {
      await clickCss(s, "[data-testid=account-button]");
      await clickText(s, "[data-testid=login-dialog]", "سجّل الآن");
      await until(() => present(s, "[data-testid=register-dialog]"), "the registration dialog");
      await typeInto(s, "[data-testid=register-dialog] input[placeholder='اسمك هنا']", "مريم");
      await typeInto(s, "[data-testid=register-dialog] input[type=email]", "mariam@example.com");
      await typeInto(s, "[data-testid=register-dialog] input[aria-label='كلمة المرور']", "abc12345");
      await typeInto(s, "[data-testid=register-dialog] input[aria-label='تأكيد كلمة المرور']", "abc12345");
      await clickText(s, "[data-testid=register-dialog]", "التالي");
      await clickCss(s, "[data-testid=register-dialog] button[aria-label='الدولة']");
      await typeInto(s, "input[aria-label='بحث عن دولة']", "EG");
      await clickCss(s, "li[data-code=EG]");
      await typeInto(s, "#details-city", "القاهرة");
      await typeInto(s, "#details-church", "مار جرجس");
      await until(
        () => buttonEnabled(s, "[data-testid=register-dialog]", "إنشاء الحساب"),
        "the solved captcha",
        HANG_MS,
      );
      await clickText(s, "[data-testid=register-dialog]", "إنشاء الحساب");
      await until(
        () => bodyHas(s, "تم إنشاء الحساب — تحقق من بريدك الإلكتروني لتأكيده"),
        "the confirmation text",
        HANG_MS,
      );
      assert.equal(await present(s, "[data-testid=user-avatar]"), false);
      assert.deepEqual(sb.signups.at(-1).metadata, {
        username: "مريم",
        display_name: "مريم",
        platform: "windows",
        country_code: "EG",
        city: "القاهرة",
        church: "مار جرجس",
      });
      await clickCss(
        s,
        "[data-testid=register-dialog] ~ button[aria-label='إغلاق'], [role=dialog] button[aria-label='إغلاق']",
      );
    } finally {
      sb.set({ autoconfirm: true });
    }
  });

  test("the forgot link opens the reset with the e-mail; one request is recorded", async () => {
    const { s } = run;
    await clickCss(s, "[data-testid=account-button]");
    await typeInto(s, "[data-testid=login-dialog] input[type=email]", "amal@example.com");
    await clickText(s, "[data-testid=login-dialog]", "نسيت كلمة المرور؟");
    await until(() => present(s, "[data-testid=reset-dialog]"), "the reset dialog");
    const n = sb.resetRequests.length;
    await until(
      () => buttonEnabled(s, "[data-testid=reset-dialog]", "إرسال رابط الاستعادة"),
      "the solved captcha",
      HANG_MS,
    );
    await clickText(s, "[data-testid=reset-dialog]", "إرسال رابط الاستعادة");
    await until(() => bodyHas(s, "إعادة الإرسال بعد"), "the countdown");
    assert.equal(sb.resetRequests.length, n + 1);
    assert.equal(sb.resetRequests.at(-1).email, "amal@example.com");
    assert.equal(sb.resetRequests.at(-1).redirectTo, `${sb.url}/reset-password.html`);
    assert.match(sb.resetRequests.at(-1).captchaToken, /^stand-in-captcha-/);
    await clickText(s, "[data-testid=reset-dialog]", "تم");
  });

  test("deletion waits for the tick, makes one call, signs out here and on the other device", async () => {
    const { s } = run;
    const other = await sb.issueSession(await userId("amal@example.com"));
    await signInByEmail(s, "amal@example.com");
    await dialogClosed(s);
    await clickCss(s, "[data-testid=account-button]");
    await clickText(s, "[data-testid=account-menu]", "حذف الحساب");
    await until(() => present(s, "[data-testid=delete-account]"), "the deletion dialog");
    assert.equal(await buttonEnabled(s, "[data-testid=delete-account]", "اطلب حذف حسابي"), false);
    await clickCss(s, "[data-testid=delete-account] input[type=checkbox]");
    const calls = () =>
      sb.requests.filter((r) => r.method === "POST" && r.path === "/rest/v1/rpc/request_account_deletion").length;
    await clickText(s, "[data-testid=delete-account]", "اطلب حذف حسابي");
    await until(() => bodyHas(s, "تم طلب حذف الحساب"), "the done view", HANG_MS);
    assert.equal(calls(), 1);
    await until(() => present(s, "[data-testid=user-avatar]").then((v) => !v), "the signed-out icon");
    const refresh = await fetch(`${sb.url}/auth/v1/token?grant_type=refresh_token`, {
      method: "POST",
      headers: { apikey: sb.publishableKey, "Content-Type": "application/json" },
      body: JSON.stringify({ refresh_token: other.refresh_token }),
    });
    assert.equal(refresh.status, 400);
    await clickText(s, "[data-testid=delete-account]", "حسناً");
  });
});

describe("the first-run wizard", () => {
  test("its account step signs in behind the stub captcha; the account menu shows the user", async () => {
    await sb.createUser({ email: "wafaa@example.com", password: PASSWORD, metadata: { display_name: "وفاء" } });
    await sb.db.query("update profiles set country_code = 'EG', city = 'Asyut', church = 'St Mary' where id = $1", [
      await userId("wafaa@example.com"),
    ]);
    await teardown(run);
    run = null;
    // a first start: a data folder of its own, the wizard not yet done
    run = await startProgram({
      args: [`--lan-port=${lanPort}`, `--services=${servicesFile(work, "wizard", standinServices())}`],
      prepare,
    });
    const { s } = run;
    const signIns = () =>
      sb.requests.filter(
        (r) => r.method === "POST" && r.path === "/auth/v1/token" && r.query.includes("grant_type=password"),
      );
    const before = signIns().length;
    const shown = await finishOnboarding(s, {
      ms: 30000,
      atAccount: async () => {
        await typeInto(s, "[data-testid=onboarding-email]", "wafaa@example.com");
        await typeInto(s, "[data-testid=onboarding-password]", PASSWORD);
        await until(
          () => s.exec("return document.querySelector('[data-testid=onboarding-email-submit]')?.disabled === false;"),
          "the solved captcha",
          HANG_MS,
        );
        screenshot(run.xvfb.display, "account-wizard-sign-in");
        await clickCss(s, "[data-testid=onboarding-email-submit]");
        await until(() => present(s, "[data-testid=onboarding-success]"), "the wizard's success panel", HANG_MS);
      },
    });
    assert.equal(shown, true, "a first start shows the wizard");
    assert.equal(signIns().length, before + 1);
    await until(() => present(s, "[data-testid=account-button] [data-testid=user-avatar]"), "the avatar", HANG_MS);
    assert.equal(await textOf(s, "[data-testid=user-avatar]"), "و");
    await clickCss(s, "[data-testid=account-button]");
    await until(() => present(s, "[data-testid=account-menu]"), "the account menu");
    assert.match(await textOf(s, "[data-testid=account-menu]"), /وفاء/);
    await settled(s);
    screenshot(run.xvfb.display, "account-wizard-menu");
    await clickText(s, "[data-testid=account-menu]", "تسجيل الخروج");
    await until(() => present(s, "[data-testid=user-avatar]").then((v) => !v), "the signed-out icon");
  });
});

describe("without the backend", () => {
  test("unconfigured, unreachable and offline runs each say what cannot work", async () => {
    await teardown(run);
    run = null;
    const dead = `http://127.0.0.1:${await freePort()}`;
    for (const [name, values, press, want] of [
      ["unconfigured", {}, "google", "الخدمة السحابية غير مُهيأة"],
      // the data server answers: only the sign-in meets the dead backend
      [
        "unreachable",
        { ...standinServices(), cloudBackendUrl: dead },
        "send",
        "تعذّر الوصول إلى الخادم — تحقق من الاتصال",
      ],
      // nothing answers: the boot's data-server check already marks the program offline
      [
        "offline",
        { ...standinServices(), cloudBackendUrl: dead, dataServerUrl: dead },
        "send",
        "تسجيل الدخول يحتاج اتصالاً بالإنترنت",
      ],
    ]) {
      run = await program(servicesFile(work, name, values));
      const { s } = run;
      if (name === "offline")
        await until(
          () => bodyHas(s, "أنت غير متصل — التطبيق يعمل بالمحتوى المحفوظ على الجهاز"),
          "the offline notice",
          30000,
        );
      await clickCss(s, "[data-testid=account-button]");
      if (press === "google") {
        await clickText(s, "[data-testid=login-dialog]", "تسجيل الدخول بـ Google");
      } else {
        await typeInto(s, "[data-testid=login-dialog] input[type=email]", "amal@example.com");
        await typeInto(s, "[data-testid=login-dialog] input[aria-label='كلمة المرور']", PASSWORD);
        await until(() => buttonEnabled(s, "[data-testid=login-dialog]", "دخول"), "the solved captcha", HANG_MS);
        await clickText(s, "[data-testid=login-dialog]", "دخول");
      }
      await until(() => bodyHas(s, want), `the ${name} text`, 30000).catch(async (e) => {
        throw new Error(`${e.message}; the dialog says: ${await textOf(s, "[role=alert]")}`);
      });
      await teardown(run);
      run = null;
    }
  });
});
