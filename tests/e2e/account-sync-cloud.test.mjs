// Account sync in the real program against the stand-in backend: signed in, a new song lands in
// that account's rows only (and its cache file, not in the device file); a device song's badge
// uploads it; a sign-out takes the account's songs out of the list, the cache stays. An edit and a
// delete made while the backend is away wait in the cache (the delete as a tombstone) until they
// reach the rows. A scene setup saved in the account is imported over this console's; a damaged one
// changes nothing; one saved through the screens panel's dialog lands in the rows, up to the
// account's limit. A song made while signed out stays on this computer through sign-in and out, and
// its cloud badge asks for a sign-in. A device playlist saved to the account, renamed and deleted
// (also with the backend stopped) reaches the rows and another computer with its items. With short
// access tokens a song still goes up through the client's refresh; a refused refresh keeps it in
// the cache and tells the operator the session ended.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  alive,
  clickCss,
  descendants,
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

const hymnTitles = () => hymnTitlesOf(s);
/** The client's requests for the account's songs cut off since the index `from` of sb.cutRequests
 *  whose method (or, for a preflight, the method it asks for) is one of `methods`. */
const songRequests = (from, methods) =>
  sb.cutRequests
    .slice(from)
    .filter((r) => r.path === "/rest/v1/user_songs" && methods.includes(r.method === "OPTIONS" ? r.before : r.method));
/** Its writes (upserts, deletes, their preflights), each with what it carried; its reads. */
const songTries = (from) => songRequests(from, ["POST", "DELETE"]);
const songReads = (from) => songRequests(from, ["GET"]);
/** Those writes that carried `text` (an upsert's rows in its body, a delete's ids in its query). */
const triesCarrying = (from, text) => songTries(from).filter((r) => `${r.query} ${r.body ?? ""}`.includes(text));
/** The writes of the account's songs that the stand-in answered since the index `from` of sb.requests. */
const answeredWrites = (from) =>
  sb.requests
    .slice(from)
    .filter((r) => r.path === "/rest/v1/user_songs" && (r.method === "POST" || r.method === "DELETE"));
const cloudRows = () => sb.asUser(user.id, (c) => c.query("select id, title from user_songs")).then((r) => r.rows);

/** A real click on the first element matching css whose text is `text`. */
const clickText = (css, text) => page.clickMatching(s, css, page.exactly(text));

/** Signed in as mina, through the session the client keeps; resolves once the page that reloads
 *  for it shows the account (each page here starts signed out). */
async function signInPage(t) {
  await signInStored(t, sb, { email: "mina@example.com", password: "secret123" });
  await until(
    async () => {
      const title = await t.exec("return document.querySelector('[data-testid=account-button]')?.title ?? null;");
      return title !== null && title !== "تسجيل الدخول";
    },
    "signed in",
    60000,
  );
}

const typeKeys = (value) => page.typeKeys(s, value);

/** A new song through the editor, saved. */
async function newSong(title) {
  await clickText("[data-testid=songs-library] button", "ترنيمة جديدة");
  await until(() => s.exec("return !!document.querySelector('#song-editor-title');"), "the song editor");
  await s.exec("const f = document.querySelector('#song-editor-title'); f.focus(); f.select(); return true;");
  await typeKeys(title);
  await clickText("[data-testid=song-editor] button", "حفظ");
}

/** A second computer (its own data folder) signed in to the same account; `look(t)` runs there. */
async function onSecondComputer(look) {
  const root = tempDataRoot();
  page.zoomOne(root);
  const driver = await startDriver(started.xvfb.display);
  let programs = [];
  try {
    const t = await newSession(driver, root, [`--services=${services}`]);
    try {
      await finishOnboarding(t);
      await signInPage(t);
      return await look(t);
    } finally {
      programs = descendants(driver.pid).map((p) => p.pid);
      await t.close();
    }
  } finally {
    driver.stop();
    // its web processes write their storage into the folder as they exit
    await until(() => !programs.some(alive), "the second computer's processes ended", 60000);
    removeDir(root);
  }
}

const hymnTitlesOf = (t) =>
  t.exec("return [...document.querySelectorAll('[data-testid=hymn-list] [data-song-id]')].map((e) => e.innerText);");

const SESSION_ENDED_NOTICE = "انتهت الجلسة — سجّل الدخول مرة أخرى";

test("signed in, a new song and a badge's upload go to the account's rows; signing out takes them away", async () => {
  await signInPage(s);
  await until(
    async () => (await hymnTitles()).some((t) => t.includes(DEVICE_SONG.title)),
    "the device song listed",
    30000,
  );
  await until(() => readJson("account_songs.json")?.ownerId === user.id, "the account's cache", 20000);

  const title = "ترنيمة الحساب";
  await newSong(title);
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
  await onSecondComputer((t) =>
    until(async () => (await hymnTitlesOf(t)).some((x) => x.includes(title)), "the song on the second computer", 30000),
  );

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
  const answeredFrom = sb.requests.length;
  const offline = "ترنيمة بلا اتصال";
  await newSong(offline);
  await until(
    () => readJson("account_songs.json")?.items?.some((x) => x.title === offline),
    "the offline song in the cache",
  );
  // the server still listens and cuts, keeping what each request carried: the client's upload of
  // the song is seen, and then a second one, which comes only after the first failure was handled
  // and only while the client still holds the song unpushed; only after that are the rows and the
  // cache read. The write that would have put the song in the rows came and was cut: a stand-in
  // that let it through (or took it before cutting the answer) shows here.
  await until(() => triesCarrying(cutFrom, offline).length > 0, "the client's try to upload it", 30000);
  const firstTries = triesCarrying(cutFrom, offline).length;
  await s.exec("window.dispatchEvent(new Event('online')); return true;");
  await until(() => triesCarrying(cutFrom, offline).length > firstTries, "the client's next try to upload it", 60000);
  assert.deepEqual(answeredWrites(answeredFrom), [], "a write answered while unreachable");
  assert.ok(!(await cloudRows()).some((x) => x.title === offline), "uploaded while unreachable");
  assert.ok(
    readJson("account_songs.json").items.some((x) => x.title === offline),
    "dropped from the cache",
  );
  sb.set({ unreachable: false });
  await until(async () => (await cloudRows()).some((x) => x.title === offline), "the offline song uploaded", 60000);

  // a sign-out the operator asked for is no ended session: its notice is watched for from here on
  await s.exec(
    `window.__sessionEnded = document.body.innerText.includes(arguments[0]);
     new MutationObserver(() => { if (document.body.innerText.includes(arguments[0])) window.__sessionEnded = true; })
       .observe(document.body, { subtree: true, childList: true, characterData: true });
     return true;`,
    [SESSION_ENDED_NOTICE],
  );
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
  await newSong(LATER_DEVICE_SONG);
  await until(
    () => readJson("local_songs.json")?.songs?.some((x) => x.title === LATER_DEVICE_SONG),
    "the device song in local_songs.json",
  );
  // that save came after the sign-out and its last push had ended
  assert.equal(await s.exec("return window.__sessionEnded;"), false, "the session-ended notice after a sign-out");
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
  const answeredFrom = sb.requests.length;
  await sb.startHttp();
  const connectionBack = () => s.exec("window.dispatchEvent(new Event('online')); return true;");
  await connectionBack();
  // The client never read the rows (its sign-in's read was cut): its tries are reads of them, and
  // it writes nothing before one is answered, or the edit and the delete would go over rows it
  // has not seen. Each write that came was kept with what it carried.
  await until(() => songReads(cutFrom).length > 0, "the client's next try", 60000);
  // and one more, started only once that one's failure was handled: the list, the rows and the
  // cache are read after it, so a change the failure lost or a push that came would show
  const firstTries = songReads(cutFrom).length;
  await connectionBack();
  await until(() => songReads(cutFrom).length > firstTries, "the client's try after that", 60000);
  assert.deepEqual(
    songTries(cutFrom).map((r) => `${r.method} ${r.query}`),
    [],
    "a write tried before the rows were read",
  );
  assert.deepEqual(answeredWrites(answeredFrom), [], "a write answered while unreachable");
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
  const titles = await onSecondComputer((t) =>
    until(
      async () => {
        const list = await hymnTitlesOf(t);
        return list.some((x) => x.includes(kept)) && list;
      },
      "the account's songs on the second computer",
      30000,
    ),
  );
  assert.ok(!titles.some((x) => x.includes(gone)), "the deleted song on the second computer");
  assert.ok(!titles.some((x) => x.includes(LATER_DEVICE_SONG)), "the first computer's device song there");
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
  assert.ok(await s.exec("return !!document.querySelector('[data-testid=saved-scenes]');"), "the dialog stays");
  // A save the refused setup caused would reach the files no later than a change of ours made
  // after it: settings.json may differ only by our zoom steps, templates.json not at all.
  for (const text of await page.zoomThereAndBack(s, started.dataRoot))
    assert.ok(page.sameBesideZoom(text, settingsBefore), "settings.json changed");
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

const CHIP = "[data-testid=playlist-chip]";
/** The playlists shown, as [id, name, where it is kept] in their order. */
const chipsOf = (t) =>
  t.exec(
    "return [...document.querySelectorAll('[data-testid=playlist-chip]')].map((c) => [c.dataset.playlistId, c.querySelector('.truncate')?.textContent ?? '', c.querySelector('[title]')?.title ?? '']);",
  );
const playlistRows = () =>
  sb.asUser(user.id, (c) => c.query("select id, name, data from user_playlists order by id")).then((r) => r.rows);

async function newPlaylist(name) {
  await clickText("[data-testid=playlists-panel] button", "جديدة");
  await until(
    () => page.exists(s, "[data-testid=playlists-panel] input[placeholder='اسم القائمة...']"),
    "the name field",
  );
  await typeKeys(name);
  await page.press(s, ["Enter"]);
  return until(async () => (await chipsOf(s)).find((c) => c[1] === name)?.[0], `the playlist ${name}`);
}

/** The active playlist's item titles, in their order. */
const itemTitlesOf = (t) =>
  t.exec(
    "return [...document.querySelectorAll('[data-testid=playlist-items] [data-nav-index]')].map((r) => r.querySelector('.truncate')?.textContent.trim() ?? '');",
  );

/** The hymn list's row `index` added to the playlist named `name`; answers {songId, title}. */
async function addHymnTo(index, name) {
  const row = `[data-testid=hymn-list] [data-nav-index="${index}"]`;
  const song = await until(
    () =>
      s.exec(
        "const e = document.querySelector(arguments[0]); const id = e?.closest('[data-song-id]')?.dataset.songId ?? e?.querySelector('[data-song-id]')?.dataset.songId ?? e?.dataset.songId; return id ? { songId: id, title: e.querySelector('.truncate')?.textContent.trim() } : null;",
        [row],
      ),
    `the hymn row ${index}`,
  );
  await hoverCss(s, row);
  await clickCss(s, `${row} button[aria-label='إضافة لقائمة']`);
  await page.clickMatching(s, "[data-testid=add-to-playlist-menu] button", `^${name}`);
  await until(async () => !(await page.exists(s, "[data-testid=add-to-playlist-menu]")), "the add menu closed");
  return song;
}

async function renamePlaylist(id, name) {
  const chip = `${CHIP}[data-playlist-id="${id}"]`;
  await hoverCss(s, chip);
  await clickCss(s, `${chip} button[title="تسمية"]`);
  await until(() => page.exists(s, `${chip} input`), "the rename field");
  await typeKeys(name); // the old name is selected: typing replaces it
  await page.press(s, ["Enter"]);
  await until(async () => (await chipsOf(s)).some((c) => c[0] === id && c[1] === name), "the new name shown");
}

async function deletePlaylist(id) {
  const chip = `${CHIP}[data-playlist-id="${id}"]`;
  await hoverCss(s, chip);
  await clickCss(s, `${chip} button[title="حذف"]`);
  await clickText("[data-testid=playlist-delete-confirm] button", "حذف");
  await until(async () => !(await chipsOf(s)).some((c) => c[0] === id), "the playlist gone");
}

test("a device playlist saved to the account, renamed and deleted reaches the rows and another computer; edits with the backend stopped go up when it returns", async () => {
  await clickCss(s, "[data-tour=sidebar] [data-section=playlists]");
  // the imported scene's playlist is a device playlist
  await until(
    async () => (await chipsOf(s)).find((c) => c[0] === "pl-hall")?.[2] === "على هذا الجهاز فقط",
    "the imported scene's playlist",
  );
  // made while signed out: a device playlist, kept in settings.json
  const sunday = await newPlaylist("قائمة الأحد");
  await until(
    () => readJson("settings.json")?.playlists?.some((p) => p.id === sunday && p.cloud === false),
    "the device playlist in settings.json",
  );
  // two hymns in it: the account's copy and the other computer must carry them
  await clickCss(s, "[data-tour=sidebar] [data-section=songs]");
  const sundayItems = [await addHymnTo(0, "قائمة الأحد"), await addHymnTo(1, "قائمة الأحد")];
  assert.notEqual(sundayItems[0].songId, sundayItems[1].songId);
  const itemsOf = (p) => (p?.items ?? []).map((i) => ({ songId: i.songId, title: i.title }));
  await until(
    () => itemsOf(readJson("settings.json")?.playlists?.find((p) => p.id === sunday)).length === 2,
    "the items in settings.json",
  );
  assert.deepEqual(itemsOf(readJson("settings.json").playlists.find((p) => p.id === sunday)), sundayItems);
  await clickCss(s, "[data-tour=sidebar] [data-section=playlists]");

  await signInPage(s);
  await until(() => readJson("account_playlists.json")?.ownerId === user.id, "the account's playlist cache", 30000);
  await clickCss(s, "[data-tour=sidebar] [data-section=playlists]");
  const sundayChip = `${CHIP}[data-playlist-id="${sunday}"]`;
  await until(async () => (await chipsOf(s)).some((c) => c[0] === sunday), "the device playlist after sign-in", 30000);
  // the chip's cloud mark saves it to the account
  await hoverCss(s, sundayChip);
  const badge = `${sundayChip} [data-testid=cloud-badge][role=button]`;
  assert.equal(
    await s.exec("return document.querySelector(arguments[0])?.title;", [badge]),
    "محفوظة على هذا الجهاز فقط — اضغط للحفظ في حسابك",
  );
  await clickCss(s, badge);
  const saved = await until(
    async () => (await playlistRows()).find((r) => r.id === sunday),
    "the saved playlist in the rows",
    30000,
  );
  assert.equal(saved.name, "قائمة الأحد");
  assert.deepEqual(itemsOf(saved.data), sundayItems, "the saved playlist's items");
  // the sign-in uploaded no other device playlist (the imported scene's among them)
  assert.deepEqual(
    (await playlistRows()).map((r) => r.id),
    [sunday],
  );
  assert.equal(saved.data.cloud, true);
  await until(
    async () => (await chipsOf(s)).find((c) => c[0] === sunday)?.[2] === "محفوظة في الحساب",
    "its chip saying it is in the account",
  );
  await until(() => !readJson("settings.json")?.playlists?.some((p) => p.id === sunday), "settings.json without it");
  await until(
    () => readJson("account_playlists.json")?.items?.some((p) => p.id === sunday),
    "the account's cache with it",
  );
  // made while signed in: an account playlist at once
  const thursday = await newPlaylist("قائمة الخميس");
  await until(async () => (await playlistRows()).some((r) => r.id === thursday), "the new playlist in the rows", 30000);
  assert.ok(!readJson("settings.json").playlists.some((p) => p.id === thursday), "the account playlist on the device");

  await renamePlaylist(sunday, "قداس الأحد");
  await until(
    async () => (await playlistRows()).find((r) => r.id === sunday)?.name === "قداس الأحد",
    "the rename in the rows",
    30000,
  );
  await page.settled(s);
  screenshot(started.xvfb.display, "account-playlists");

  // with the backend stopped the edits wait in the cache; the client's own retries push them
  await sb.stopHttp();
  await renamePlaylist(sunday, "قداس الأحد الصباحي");
  await deletePlaylist(thursday);
  const cache = await until(() => {
    const c = readJson("account_playlists.json");
    return c?.deletedIds?.includes(thursday) && c.items.some((p) => p.name === "قداس الأحد الصباحي") && c;
  }, "the edits in the account's cache");
  assert.ok(!cache.items.some((p) => p.id === thursday));
  await sb.startHttp();
  await until(
    async () => {
      const rows = await playlistRows();
      return !rows.some((r) => r.id === thursday) && rows.find((r) => r.id === sunday)?.name === "قداس الأحد الصباحي";
    },
    "the offline rename and delete in the rows",
    // the client's retries back off while it is away
    180000,
  );
  assert.deepEqual(
    itemsOf((await playlistRows()).find((r) => r.id === sunday).data),
    sundayItems,
    "the items in the row after the renames",
  );
  await until(() => !readJson("account_playlists.json").deletedIds.includes(thursday), "the tombstone cleared", 20000);

  const [there, thereItems] = await onSecondComputer(async (t) => {
    await clickCss(t, "[data-tour=sidebar] [data-section=playlists]");
    const chips = await until(
      async () => {
        const chips = await chipsOf(t);
        return chips.some((c) => c[0] === sunday) && chips;
      },
      "the account's playlist on the second computer",
      30000,
    );
    await clickCss(t, `${CHIP}[data-playlist-id="${sunday}"]`);
    const items = await until(async () => {
      const titles = await itemTitlesOf(t);
      return titles.length > 0 && titles;
    }, "its items on the second computer");
    return [chips, items];
  });
  assert.deepEqual(there.find((c) => c[0] === sunday).slice(1), ["قداس الأحد الصباحي", "محفوظة في الحساب"]);
  assert.deepEqual(
    thereItems,
    sundayItems.map((i) => i.title),
    "the items on the second computer",
  );
  assert.ok(!there.some((c) => c[0] === thursday), "the deleted playlist on the second computer");

  await openAccountMenuItem("تسجيل الخروج");
  await until(
    async () => !(await chipsOf(s)).some((c) => c[0] === sunday),
    "the account's playlist gone after sign-out",
  );
  assert.ok(
    (await chipsOf(s)).some((c) => c[0] === "pl-hall"),
    "the imported scene's device playlist left with the account",
  );
  await clickCss(s, "[data-tour=sidebar] [data-section=songs]");
});

/** When the access token the client keeps now expires (ms since the epoch). */
const storedTokenExpiry = () =>
  s.exec(
    "const k = Object.keys(localStorage).find((k) => k.endsWith('-auth-token')); return k ? JSON.parse(localStorage.getItem(k)).expires_at * 1000 : null;",
  );
const isRefresh = (r) =>
  r.method === "POST" && r.path === "/auth/v1/token" && r.query.includes("grant_type=refresh_token");

test("a song saved after the access token expired reaches the rows through a refresh; a refused refresh keeps it and says so", async () => {
  const SESSION_ENDED = "انتهت الجلسة — سجّل الدخول مرة أخرى";
  // A session whose access token lasts 5 s, as an hour does over a long service.
  sb.set({ accessTokenSeconds: 5 });
  try {
    await signInPage(s);
    await until(() => readJson("account_songs.json")?.ownerId === user.id, "the account's cache", 30000);
    const expiry = await until(storedTokenExpiry, "the stored session");
    await until(() => Date.now() > expiry + 1000, "the access token expired", 20000);
    // the rows refuse an expired token: the song gets there only with one the client refreshed
    const from = sb.requests.length;
    const late = "ترنيمة بعد انتهاء الرمز";
    await newSong(late);
    await until(async () => (await cloudRows()).some((x) => x.title === late), "the late song in the rows", 60000);
    assert.ok(sb.requests.slice(from).some(isRefresh), "the client refreshed its token");

    // The client's next refresh is held; the song is saved while it waits with a dead access
    // token; then the backend ends the session and refuses that refresh. Every refresh is held
    // until then: the client gives up on a request after its time-out and sends it again.
    const held = sb.hold("POST", "/auth/v1/token", { every: true });
    let came = false;
    void held.arrived.then(() => (came = true));
    // the client refreshes on its own at least every half minute
    await until(() => came, "the client's next refresh", 90000);
    const dead = await storedTokenExpiry();
    await until(() => Date.now() > dead + 1000, "the last access token expired", 20000);
    await s.exec(
      `window.__sessionEnded = false;
       new MutationObserver(() => { if (document.body.innerText.includes(arguments[0])) window.__sessionEnded = true; })
         .observe(document.body, { subtree: true, childList: true, characterData: true });
       return true;`,
      [SESSION_ENDED],
    );
    const lost = "ترنيمة بعد رفض التجديد";
    await newSong(lost);
    await until(
      () => readJson("account_songs.json")?.items?.some((x) => x.title === lost),
      "the song in the account's cache",
    );
    await sb.db.query("update auth.refresh_tokens set revoked = true where user_id = $1", [user.id]);
    held.release();
    await until(
      () => s.exec("return window.__sessionEnded;"),
      "the operator told the session ended",
      // when both its tries timed out, the client waits a minute and its next tick to try again
      150000,
    );
    await until(
      async () =>
        (await s.exec("return document.querySelector('[data-testid=account-button]')?.title;")) === "تسجيل الدخول",
      "signed out",
    );
    // the account's songs leave the list once the sign-out has tried its last push
    await until(async () => !(await hymnTitles()).some((t) => t.includes(late)), "the account's songs gone", 30000);
    screenshot(started.xvfb.display, "account-session-ended");
    assert.ok(!(await cloudRows()).some((x) => x.title === lost), "uploaded with a refused refresh");
    const cache = readJson("account_songs.json");
    assert.equal(cache.ownerId, user.id);
    assert.ok(
      cache.items.some((x) => x.title === lost),
      "the song kept in the account's cache",
    );
    assert.ok(!readJson("local_songs.json").songs.some((x) => x.title === lost), "the song moved to the device");
    // signing in again takes it up
    sb.set({ accessTokenSeconds: 3600 });
    await signInPage(s);
    await until(async () => (await cloudRows()).some((x) => x.title === lost), "the kept song uploaded", 60000);
  } finally {
    sb.set({ accessTokenSeconds: 3600 });
  }
});
