// Account sync in the real program against the stand-in backend: signed in, a new song lands in
// that account's rows only (and its cache file, not in the device file); a device song's badge
// uploads it; a sign-out takes the account's songs out of the list, the cache stays.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  clickCss,
  finishOnboarding,
  newSession,
  removeDir,
  screenshot,
  startDriver,
  startProgram,
  teardown,
  tempDataRoot,
  until,
} from "./lib/harness.mjs";
import { startStandin } from "../standin/standin.mjs";

let sb, started, s, folder, user, services;
const filesDir = () => join(started.dataRoot, "data", "com.zelmora.app", "zelmora");
const readJson = (name) => {
  const p = join(filesDir(), name);
  return existsSync(p) ? JSON.parse(readFileSync(p, "utf8")) : null;
};
const DEVICE_SONG = {
  id: "song-device-1",
  title: "ترنيمة على الجهاز",
  tags: ["ترانيم"],
  slides: [{ id: "sl-d-0", content: "نص" }],
  isCustom: true,
  cloud: false,
  updatedAt: 1,
};

before(async () => {
  sb = await startStandin({ requireCaptcha: false });
  user = await sb.createUser({ email: "mina@example.com", password: "secret123" });
  // a complete profile: the profile gate stays away
  await sb.asUser(user.id, (c) => c.query("select set_my_details('EG', 'القاهرة', 'مار مرقس')"));
  folder = mkdtempSync(join(tmpdir(), "zlm-sync-"));
  services = join(folder, "services.json");
  writeFileSync(services, JSON.stringify({ cloudBackendUrl: sb.url, cloudPublishableKey: sb.publishableKey }));
  const prepare = (root) => {
    const dir = join(root, "data", "com.zelmora.app", "zelmora");
    mkdirSync(dir, { recursive: true });
    // zoom 1: page and window pixels agree, so the driver's clicks land where it aims
    writeFileSync(join(dir, "settings.json"), JSON.stringify({ uiZoom: 1 }));
    writeFileSync(join(dir, "local_songs.json"), JSON.stringify({ version: 1, songs: [DEVICE_SONG] }));
  };
  started = await startProgram({ args: [`--services=${services}`], prepare });
  s = started.s;
  await finishOnboarding(s);
});

after(async () => {
  await teardown(started ?? {});
  await sb?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const hymnTitles = () =>
  s.exec("return [...document.querySelectorAll('[data-testid=hymn-list] [data-song-id]')].map((e) => e.innerText);");
const cloudRows = () => sb.asUser(user.id, (c) => c.query("select id, title from user_songs")).then((r) => r.rows);

/** A real click on the first element matching css whose text is `text`. */
async function clickText(css, text) {
  await until(
    () =>
      s.exec(
        `document.querySelectorAll('[data-e2e-pick]').forEach((e) => e.removeAttribute('data-e2e-pick'));
         const e = [...document.querySelectorAll(arguments[0])].find((x) => x.innerText.trim() === arguments[1]);
         if (e) e.setAttribute('data-e2e-pick', ''); return !!e;`,
        [css, text],
      ),
    `"${text}"`,
  );
  await clickCss(s, "[data-e2e-pick]");
}

/** A session the way the client keeps it, then a fresh start of the page that restores it. */
async function signInPage(page) {
  const res = await fetch(`${sb.url}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: sb.publishableKey, "Content-Type": "application/json" },
    body: JSON.stringify({ email: "mina@example.com", password: "secret123" }),
  });
  assert.equal(res.status, 200);
  const session = await res.json();
  session.expires_at ??= Math.floor(Date.now() / 1000) + session.expires_in;
  const key = `sb-${new URL(sb.url).hostname.split(".")[0]}-auth-token`;
  await page.exec(
    "localStorage.setItem(arguments[0], arguments[1]); setTimeout(() => location.reload(), 50); return true;",
    [key, JSON.stringify(session)],
  );
}

async function typeKeys(value) {
  const actions = [];
  for (const ch of value) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await s.post("/actions", { actions: [{ type: "key", id: "kb", actions }] });
}

test("signed in, a new song and a badge's upload go to the account's rows; signing out takes them away", async () => {
  await signInPage(s);
  await until(
    async () => (await hymnTitles()).some((t) => t.includes(DEVICE_SONG.title)),
    "the device song listed",
    30000,
  );
  await until(() => readJson("account_songs.json")?.ownerId === user.id, "the account's cache", 20000);

  const title = "ترنيمة الحساب";
  await clickText("[data-testid=songs-library] button", "ترنيمة جديدة");
  await until(() => s.exec("return !!document.querySelector('#song-editor-title');"), "the song editor");
  await s.exec("const f = document.querySelector('#song-editor-title'); f.focus(); f.select(); return true;");
  await typeKeys(title);
  await clickText("[data-testid=song-editor] button", "حفظ");
  const rows = await until(
    async () => {
      const r = await cloudRows();
      return r.some((x) => x.title === title) ? r : null;
    },
    "the song in the account's rows",
    20000,
  );
  assert.deepEqual(
    rows.map((r) => r.title),
    [title],
  );
  const other = await sb.createUser({ email: "other@example.com", password: "secret123" });
  const theirs = await sb.asUser(other.id, (c) => c.query("select id from user_songs"));
  assert.equal(theirs.rows.length, 0, "another account sees none of them");
  await until(() => readJson("account_songs.json")?.items?.some((x) => x.title === title), "the song in the cache");
  assert.deepEqual(
    readJson("local_songs.json").songs.map((x) => x.id),
    [DEVICE_SONG.id],
  );
  screenshot(started.xvfb.display, "account-sync-signed-in");

  // a second computer (its own data folder) signed in to the same account shows the song
  const secondRoot = tempDataRoot();
  mkdirSync(join(secondRoot, "data", "com.zelmora.app", "zelmora"), { recursive: true });
  writeFileSync(join(secondRoot, "data", "com.zelmora.app", "zelmora", "settings.json"), JSON.stringify({ uiZoom: 1 }));
  const secondDriver = await startDriver(started.xvfb.display);
  try {
    const t = await newSession(secondDriver, secondRoot, [`--services=${services}`]);
    try {
      await finishOnboarding(t);
      await signInPage(t);
      const titlesOf = () =>
        t.exec(
          "return [...document.querySelectorAll('[data-testid=hymn-list] [data-song-id]')].map((e) => e.innerText);",
        );
      await until(
        async () => (await titlesOf()).some((x) => x.includes(title)),
        "the song on the second computer",
        30000,
      );
    } finally {
      await t.close();
    }
  } finally {
    secondDriver.stop();
    removeDir(secondRoot);
  }

  // the device song's badge uploads it: it becomes an account song
  await clickCss(s, `[data-song-id="${DEVICE_SONG.id}"] [data-testid=cloud-badge][role=button]`);
  await until(async () => (await cloudRows()).some((x) => x.id === DEVICE_SONG.id), "the device song uploaded", 20000);
  await until(
    () =>
      s.exec(
        `return !!document.querySelector('[data-song-id="${DEVICE_SONG.id}"] [data-testid=cloud-badge][data-cloud]');`,
      ),
    "its badge saying it is in the account",
  );
  await until(() => readJson("local_songs.json")?.songs?.length === 0, "the device file without it");

  // with the backend unreachable a new song waits in the account's cache and goes up when it returns
  sb.set({ unreachable: true });
  const offline = "ترنيمة بلا اتصال";
  await clickText("[data-testid=songs-library] button", "ترنيمة جديدة");
  await until(() => s.exec("return !!document.querySelector('#song-editor-title');"), "the song editor");
  await s.exec("const f = document.querySelector('#song-editor-title'); f.focus(); f.select(); return true;");
  await typeKeys(offline);
  await clickText("[data-testid=song-editor] button", "حفظ");
  await until(
    () => readJson("account_songs.json")?.items?.some((x) => x.title === offline),
    "the offline song in the cache",
  );
  await new Promise((r) => setTimeout(r, 2000));
  assert.ok(!(await cloudRows()).some((x) => x.title === offline), "uploaded while unreachable");
  sb.set({ unreachable: false });
  await until(async () => (await cloudRows()).some((x) => x.title === offline), "the offline song uploaded", 60000);

  await clickCss(s, "[data-testid=account-button]");
  await clickText("[role=menuitem]", "تسجيل الخروج");
  await until(
    async () => !(await hymnTitles()).some((t) => t.includes(title)),
    "the account's song gone after sign-out",
    20000,
  );
  assert.ok(
    !(await hymnTitles()).some((t) => t.includes(DEVICE_SONG.title)),
    "the uploaded song left with the account",
  );
  assert.deepEqual(readJson("local_songs.json").songs, []);
  assert.ok(
    readJson("account_songs.json").items.some((x) => x.title === title),
    "the cache stays for the next sign-in",
  );
});
