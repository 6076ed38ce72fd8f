// Account sync in the real program against the stand-in backend: signed in, a new song lands in
// that account's rows only (and its cache file, not in the device file); a device song's badge
// uploads it; a sign-out takes the account's songs out of the list, the cache stays. An edit and a
// delete made while the backend is away wait in the cache (the delete as a tombstone) until they
// reach the rows. A scene setup saved in the account is imported over this console's; a damaged one
// changes nothing; one saved through the screens panel's dialog lands in the rows, up to the
// account's limit. A song made while signed out stays on this computer through sign-in and out, and
// its cloud badge asks for a sign-in.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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
import * as page from "./lib/page.mjs";
import { signInStored } from "./lib/account.mjs";
import { startStandin } from "../standin/standin.mjs";

const LATER_DEVICE_SONG = "ترنيمة الجهاز الثانية";
let sb, started, s, folder, user, services;
const readJson = (name) => {
  const p = join(page.filesDir(started.dataRoot), name);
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
    page.zoomOne(root);
    page.writeFile(root, "local_songs.json", { version: 1, songs: [DEVICE_SONG] });
  };
  started = await startProgram({ args: [`--services=${services}`], prepare });
  s = started.s;
  await finishOnboarding(s);
});

after(async () => {
  try {
    await teardown(started ?? {});
  } finally {
    // the stand-in stops whatever the teardown met, or the suite never ends
    await sb?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  }
});

const hymnTitles = () =>
  s.exec("return [...document.querySelectorAll('[data-testid=hymn-list] [data-song-id]')].map((e) => e.innerText);");
/** The client's requests for the account's songs (their preflights included) cut off since the
 *  index `from` of sb.cutRequests. */
const songTries = (from) => sb.cutRequests.slice(from).filter((r) => r.path === "/rest/v1/user_songs");
const cloudRows = () => sb.asUser(user.id, (c) => c.query("select id, title from user_songs")).then((r) => r.rows);

/** A real click on the first element matching css whose text is `text`. */
const clickText = (css, text) => page.clickMatching(s, css, page.exactly(text));

/** Signed in as mina, through the session the client keeps. */
const signInPage = (t) => signInStored(t, sb, { email: "mina@example.com", password: "secret123" });

const typeKeys = (value) => page.typeKeys(s, value);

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
  page.zoomOne(secondRoot);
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
  const cutFrom = sb.cutRequests.length;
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
  // the server still listens and cuts: the client's try is seen, and the song stays in the cache
  await until(() => songTries(cutFrom).length > 0, "the client's try to upload it", 30000);
  assert.ok(!(await cloudRows()).some((x) => x.title === offline), "uploaded while unreachable");
  assert.ok(
    readJson("account_songs.json").items.some((x) => x.title === offline),
    "dropped from the cache",
  );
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

  // signed out, a new song stays on this computer (the next tests sign in and out around it)
  await clickText("[data-testid=songs-library] button", "ترنيمة جديدة");
  await until(() => s.exec("return !!document.querySelector('#song-editor-title');"), "the song editor");
  await s.exec("const f = document.querySelector('#song-editor-title'); f.focus(); f.select(); return true;");
  await typeKeys(LATER_DEVICE_SONG);
  await clickText("[data-testid=song-editor] button", "حفظ");
  await until(
    () => readJson("local_songs.json")?.songs?.some((x) => x.title === LATER_DEVICE_SONG),
    "the device song in local_songs.json",
  );
});

/** The pointer over the first element matching css (rows show their buttons on hover). */
const hoverCss = (t, css) => page.hover(t, css);

async function openAccountMenuItem(label) {
  await clickCss(s, "[data-testid=account-button]");
  await clickText("[role=menuitem]", label);
}

test("an edit and a delete made with the backend away wait in the cache and reach the rows when it returns", async () => {
  // The sign-in's read of the account's songs comes and is never answered; the backend goes away
  // under it, and the edit and the delete are made while the client waits for it.
  const read = sb.stall("GET", "/rest/v1/user_songs");
  await signInPage(s);
  const gone = "ترنيمة بلا اتصال";
  const kept = "ترنيمة الحساب بعد التعديل";
  await until(async () => (await hymnTitles()).some((t) => t.includes(gone)), "the account's songs back", 30000);
  const goneId = (await cloudRows()).find((r) => r.title === gone).id;
  const keptId = (await cloudRows()).find((r) => r.title === "ترنيمة الحساب").id;
  let readCame = false;
  void read.then(() => (readCame = true));
  await until(() => readCame, "the sign-in's read", 60000);
  await sb.stopHttp(); // the backend stopped: the read cut in flight, connections refused
  await openAccountMenuItem("الترانيم المخصصة");
  // the edit: the cache has it at once, the rows only once the backend is back
  const keptRow = `[data-testid=account-songs-dialog] [data-song-id="${keptId}"]`;
  await hoverCss(s, keptRow);
  await clickCss(s, `${keptRow} button[title="تعديل"]`);
  await until(() => s.exec("return !!document.querySelector('#song-editor-title');"), "the song editor");
  await s.exec("const f = document.querySelector('#song-editor-title'); f.focus(); f.select(); return true;");
  await typeKeys(kept);
  await clickText("[data-testid=song-editor] button", "حفظ");
  await until(
    () => readJson("account_songs.json")?.items?.some((x) => x.id === keptId && x.title === kept),
    "the edit in the account's cache",
  );
  const row = `[data-testid=account-songs-dialog] [data-song-id="${goneId}"]`;
  await hoverCss(s, row);
  await clickCss(s, `${row} button[title="حذف"]`);
  await clickCss(s, `${row} button[title="تأكيد الحذف"]`);
  await until(async () => !(await s.exec("return !!document.querySelector(arguments[0]);", [row])), "its row gone");
  assert.ok(!(await hymnTitles()).some((t) => t.includes(gone)), "still in the song list");
  const cache = await until(() => {
    const c = readJson("account_songs.json");
    return c?.deletedIds?.includes(goneId) && c;
  }, "the tombstone in the account's cache");
  assert.ok(!cache.items.some((x) => x.id === goneId));
  assert.ok(cache.items.some((x) => x.title === kept));

  // Listening again but cutting every request: the client's next try is seen, nothing reaches
  // the rows, and the cache and the list keep the edit and the delete. The connection back, as
  // the browser tells it, starts a pass at once instead of after the five-minute one.
  sb.set({ unreachable: true });
  const cutFrom = sb.cutRequests.length;
  await sb.startHttp();
  const connectionBack = () => s.exec("window.dispatchEvent(new Event('online')); return true;");
  await connectionBack();
  await until(() => songTries(cutFrom).length > 0, "the client's next try", 60000);
  assert.ok(!(await hymnTitles()).some((t) => t.includes(gone)), "the deleted song back in the list");
  assert.ok(
    (await cloudRows()).some((x) => x.id === goneId),
    "deleted while unreachable",
  );
  assert.equal((await cloudRows()).find((x) => x.id === keptId).title, "ترنيمة الحساب", "edited while unreachable");
  assert.ok(readJson("account_songs.json").deletedIds.includes(goneId), "the tombstone dropped before the push");
  assert.ok(
    readJson("account_songs.json").items.some((x) => x.title === kept),
    "the edit dropped before the push",
  );

  // back: the read cut in flight left nothing behind that stops the next passes
  sb.set({ unreachable: false });
  await connectionBack();
  await until(async () => !(await cloudRows()).some((x) => x.id === goneId), "the delete pushed", 60000);
  await until(() => !readJson("account_songs.json").deletedIds.includes(goneId), "the tombstone cleared", 20000);
  await until(async () => (await cloudRows()).find((x) => x.id === keptId)?.title === kept, "the edit pushed", 20000);
  await clickCss(s, "[data-testid=account-songs-dialog] button[aria-label=إغلاق]");

  // another computer signed in to the account has the other song and not the deleted one
  const secondRoot = tempDataRoot();
  page.zoomOne(secondRoot);
  const secondDriver = await startDriver(started.xvfb.display);
  try {
    const t = await newSession(secondDriver, secondRoot, [`--services=${services}`]);
    try {
      await finishOnboarding(t);
      await signInPage(t);
      const titles = await until(
        async () => {
          const list = await t.exec(
            "return [...document.querySelectorAll('[data-testid=hymn-list] [data-song-id]')].map((e) => e.innerText);",
          );
          return list.some((x) => x.includes(kept)) && list;
        },
        "the account's songs on the second computer",
        30000,
      );
      assert.ok(!titles.some((x) => x.includes(gone)), "the deleted song on the second computer");
      assert.ok(!titles.some((x) => x.includes(LATER_DEVICE_SONG)), "the first computer's device song there");
    } finally {
      await t.close();
    }
  } finally {
    secondDriver.stop();
    removeDir(secondRoot);
  }
});

test("a scene setup kept in the account is imported as saved; a damaged one changes nothing", async () => {
  const template = {
    id: "tpl-hall",
    name: "قالب القاعة",
    layers: [
      { id: "bg", type: "background", name: "الخلفية", visible: true, bgType: "color", bgColor: "#203040" },
      {
        id: "txt",
        type: "text",
        name: "النص",
        visible: true,
        isDynamic: true,
        dynamicSource: "current",
        fontSize: 64,
        color: "#ffffff",
        x: 100,
        y: 200,
        w: 1720,
        h: 600,
      },
    ],
  };
  const preset = (id, name) => ({
    id,
    name,
    screenTarget: "none",
    templateId: "tpl-hall",
    layerVisibility: {},
    isLive: false,
    screenMode: "current",
  });
  const good = {
    templates: [template],
    outputPresets: [preset("pr-hall", "شاشة القاعة"), preset("pr-side", "الشاشة الجانبية")],
    playlists: [{ id: "pl-hall", name: "قائمة القاعة", items: [], updatedAt: 1 }],
    settings: { theme: "light", activePresetId: "pr-side", slideChunkSize: 0 },
  };
  // a foreign row: its light theme must not come through when its preset id is unusable
  const damaged = {
    templates: [{ ...template, id: "tpl-foreign" }],
    outputPresets: [preset("../../pr-foreign", "غريب")],
    settings: { theme: "light" },
  };
  const insert = (name, data, at) =>
    sb
      .asUser(user.id, (c) =>
        c.query("insert into scene_setups (name, data, updated_at) values ($1, $2, $3) returning id", [name, data, at]),
      )
      .then((r) => r.rows[0].id);
  const goodId = await insert("إعداد القاعة", good, "2026-03-01T10:00:00Z");
  const damagedId = await insert("إعداد تالف", damaged, "2026-04-01T10:00:00Z");

  const rootClass = () => s.exec("return document.documentElement.className;");
  const fileText = (name) => {
    const p = join(page.filesDir(started.dataRoot), name);
    return existsSync(p) ? readFileSync(p, "utf8") : null;
  };
  assert.match(await rootClass(), /theme-dark/);
  await openAccountMenuItem("إعدادات المشاهد المحفوظة");
  const countLine = () => s.exec("return document.querySelector('[data-testid=saved-scenes-count]')?.innerText;");
  await until(async () => (await countLine()) === "2 إعداد محفوظ", "both saved setups listed", 15000);
  const names = await s.exec(
    "return [...document.querySelectorAll('[data-testid=saved-scenes] [data-scene-id]')].map((e) => e.dataset.sceneId);",
  );
  assert.deepEqual(names, [damagedId, goodId], "newest first");
  screenshot(started.xvfb.display, "saved-scenes-dialog");

  assert.ok(!(await s.exec("return document.body.innerText;")).includes("شاشة القاعة"));
  const settingsBefore = fileText("settings.json");
  const templatesBefore = fileText("templates.json");
  await clickCss(s, `[data-scene-id="${damagedId}"]`);
  await clickText("[data-testid=saved-scenes-question] button", "استيراد");
  await until(
    async () => !(await s.exec("return !!document.querySelector('[data-testid=saved-scenes-question]');")),
    "the question closed",
  );
  await new Promise((r) => setTimeout(r, 1500)); // past the settings saver's delay
  assert.ok(await s.exec("return !!document.querySelector('[data-testid=saved-scenes]');"), "the dialog stays");
  assert.match(await rootClass(), /theme-dark/);
  assert.equal(fileText("settings.json"), settingsBefore);
  assert.equal(fileText("templates.json"), templatesBefore);

  await clickCss(s, `[data-scene-id="${goodId}"]`);
  await clickText("[data-testid=saved-scenes-question] button", "استيراد");
  await until(
    async () => !(await s.exec("return !!document.querySelector('[data-testid=saved-scenes]');")),
    "the dialog closed after the import",
  );
  await until(async () => /theme-light/.test(await rootClass()), "the saved theme");
  const pageText = await s.exec("return document.body.innerText;");
  assert.ok(pageText.includes("شاشة القاعة") && pageText.includes("الشاشة الجانبية"), "the saved presets shown");
  const settings = await until(() => {
    const v = readJson("settings.json");
    return v?.theme === "light" && v;
  }, "the saved theme in settings.json");
  assert.deepEqual(settings.outputPresets, good.outputPresets);
  assert.equal(settings.activePresetId, "pr-side");
  assert.equal(settings.slideChunkSize, 0);
  // the saved playlist becomes a device playlist
  assert.deepEqual(
    settings.playlists.map((p) => [p.id, p.name, p.cloud]),
    [["pl-hall", "قائمة القاعة", false]],
  );
  const templates = await until(() => readJson("templates.json")?.templates, "templates.json written");
  assert.ok(
    templates.some((t) => t.id === "tpl-hall" && t.layers[0].bgColor === "#203040"),
    "the saved template",
  );
  assert.ok(!templates.some((t) => t.id === "tpl-foreign"));
  // the setup stays in the account
  const rows = await sb.asUser(user.id, (c) => c.query("select id from scene_setups"));
  assert.equal(rows.rows.length, 2);
  screenshot(started.xvfb.display, "saved-scene-imported");

  // the device song made while signed out was never uploaded; signing out keeps it and only it
  assert.ok(!(await cloudRows()).some((x) => x.title === LATER_DEVICE_SONG), "a device song uploaded");
  await clickCss(s, "[data-testid=account-button]");
  await clickText("[role=menuitem]", "تسجيل الخروج");
  await until(
    async () => !(await hymnTitles()).some((t) => t.includes("ترنيمة الحساب بعد التعديل")),
    "the account's songs gone after sign-out",
    20000,
  );
  assert.ok(
    (await hymnTitles()).some((t) => t.includes(LATER_DEVICE_SONG)),
    "the device song listed",
  );
  assert.deepEqual(
    readJson("local_songs.json").songs.map((x) => x.title),
    [LATER_DEVICE_SONG],
  );
});

test("a scene setup saved through the dialog is in the account and comes back; the 21st is refused", async () => {
  await signInPage(s);
  const SAVE = 'button[aria-label="حفظ في الحساب"]';
  const DIALOG = '[role=dialog][aria-label="حفظ في الحساب"]';
  const rootClass = () => s.exec("return document.documentElement.className;");
  const sceneRows = () =>
    sb
      .asUser(user.id, (c) => c.query("select id, name, data from scene_setups order by updated_at desc"))
      .then((r) => r.rows);
  const saveThroughDialog = async (name) => {
    await clickCss(s, SAVE, 30000);
    await clickCss(s, "#save-scene-name");
    await typeKeys(name);
    await clickText(`${DIALOG} button[type=submit]`, "حفظ في الحساب");
  };
  // the previous import left the light theme and its two presets
  await until(async () => /theme-light/.test(await rootClass()), "the imported theme");
  const before = (await sceneRows()).length;

  const name = "إعداد الأحد الصباحي";
  await saveThroughDialog(name);
  await until(
    () => s.exec("return document.body.innerText.includes('تم حفظ الإعداد في حسابك');"),
    "the saved message",
    20000,
  );
  const saved = await until(async () => (await sceneRows()).find((r) => r.name === name), "the row in scene_setups");
  assert.equal((await sceneRows()).length, before + 1);
  assert.equal(saved.data.settings.theme, "light");
  assert.deepEqual(
    saved.data.outputPresets.map((p) => p.id),
    ["pr-hall", "pr-side"],
  );
  assert.ok(!("version" in saved.data) && !("exportedAt" in saved.data), "the account copy carries no file fields");
  await until(async () => !(await page.exists(s, DIALOG)), "the dialog closed after the save");

  // another theme chosen, then the saved setup imported brings the light one back
  await clickCss(s, "[data-tour=sidebar] [data-section=settings]");
  await clickCss(s, "[data-testid=settings-tab-theme]");
  await clickCss(s, "[data-testid=settings-theme-dark]");
  await until(async () => /theme-dark/.test(await rootClass()), "the dark theme");
  await openAccountMenuItem("إعدادات المشاهد المحفوظة");
  await until(
    async () =>
      (await s.exec("return document.querySelector('[data-testid=saved-scenes-count]')?.innerText;")) ===
      `${before + 1} إعداد محفوظ`,
    "the saved setup counted",
    15000,
  );
  const first = await s.exec(
    "const e = document.querySelector('[data-testid=saved-scenes] [data-scene-id]'); return e && [e.dataset.sceneId, e.innerText];",
  );
  assert.equal(first[0], saved.id, "newest first");
  assert.ok(first[1].includes(name));
  await clickCss(s, `[data-scene-id="${saved.id}"]`);
  await clickText("[data-testid=saved-scenes-question] button", "استيراد");
  await until(async () => !(await page.exists(s, "[data-testid=saved-scenes]")), "the dialog closed after the import");
  await until(async () => /theme-light/.test(await rootClass()), "the saved theme back");

  // up to the account's 20, then a save through the dialog is refused with the account-limit notice
  const fill = 20 - (await sceneRows()).length;
  for (let i = 0; i < fill; i++)
    await sb.asUser(user.id, (c) => c.query("insert into scene_setups (name, data) values ($1, '{}')", [`ملء ${i}`]));
  assert.equal((await sceneRows()).length, 20);
  await saveThroughDialog("الإعداد الحادي والعشرون");
  await until(() => page.exists(s, "[data-testid=account-limit]"), "the account-limit notice", 20000);
  assert.equal(
    await page.innerTextOf(s, "[data-testid=account-limit-text]"),
    "يمكن لكل حساب حفظ 20 إعداد عرض كحد أقصى. لإضافة جديد، احذف بعض العناصر من الإعدادات المحفوظة أولاً.",
  );
  assert.equal(await page.innerTextOf(s, `${DIALOG} [role=alert]`), "حدث خطأ أثناء الحفظ، حاول مرة أخرى");
  assert.equal((await sceneRows()).length, 20);
  screenshot(started.xvfb.display, "saved-scenes-limit");
  await clickText("[data-testid=account-limit] button", "حسناً");
  await clickCss(s, `${DIALOG} button[aria-label=إغلاق]`);
  await until(async () => !(await page.exists(s, DIALOG)), "the save dialog closed");

  await openAccountMenuItem("تسجيل الخروج");
  await until(async () => !(await page.exists(s, SAVE)), "signed out");
});

test("signed out, a custom song's cloud badge asks for a sign-in, whose button opens the sign-in dialog", async () => {
  const PROMPT = "[data-testid=signin-required]";
  await clickCss(s, "[data-tour=sidebar] [data-section=songs]");
  const id = await until(
    () =>
      s.exec(
        "const e = [...document.querySelectorAll('[data-testid=hymn-list] [data-song-id]')].find((x) => x.innerText.includes(arguments[0])); return e?.dataset.songId;",
        [LATER_DEVICE_SONG],
      ),
    "the device song listed",
  );
  await clickCss(s, `[data-song-id="${id}"] [data-testid=cloud-badge][role=button]`);
  await until(() => page.exists(s, PROMPT), "the sign-in prompt");
  const text = await page.innerTextOf(s, PROMPT);
  for (const line of [
    "تسجيل الدخول مطلوب",
    "سجّل دخولك لإضافة ترانيمك الخاصة وحفظها في حسابك.",
    "ليس الآن",
    "الترانيم والكتاب المقدس والألحان متاحة دائماً بدون تسجيل دخول.",
  ])
    assert.ok(text.includes(line), `the prompt without "${line}": ${text}`);
  await page.settled(s);
  screenshot(started.xvfb.display, "sign-in-prompt");
  await clickText(`${PROMPT} button`, "تسجيل الدخول");
  await until(() => page.exists(s, "[data-testid=login-dialog]"), "the sign-in dialog");
  assert.ok(!(await page.exists(s, PROMPT)), "the prompt stays over the sign-in dialog");
  await clickCss(s, "[role=dialog]:has([data-testid=login-dialog]) > button[aria-label=إغلاق]");
  await until(async () => !(await page.exists(s, "[data-testid=login-dialog]")), "the sign-in dialog closed");
  assert.ok(!(await page.exists(s, PROMPT)), "the prompt back after the sign-in dialog");
});
