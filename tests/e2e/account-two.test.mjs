// Two computers at once on one account, against the stand-in backend: two programs, each with its
// own data folder, signed in to the same account and kept running through the suite. A song edited
// on one reaches the other while it runs (its list, its editor and its account cache), on the
// browser's "online" event, which reads the account's rows again. Both editing the same song, the
// one changed last is kept on both and in the rows, even when the older edit reaches the backend
// after the newer; the account's other songs and its playlist stay on both.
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

const EMAIL = "mina@example.com";
const PASSWORD = "secret123";
// The account's rows before either computer starts: the song both edit, another song, a playlist.
const SHARED = { id: "song-shared", title: "ترنيمة مشتركة", text: "النص الأول" };
const OTHER = { id: "song-other", title: "ترنيمة أخرى في الحساب", text: "نص آخر" };
const LIST = { id: "pl-shared", name: "قائمة الحساب" };
const songRow = (x, updatedAt) => ({
  id: x.id,
  title: x.title,
  // the hymn list shows the songs of this tag
  tags: ["ترانيم"],
  slides: [{ id: `${x.id}-0`, content: x.text }],
  isCustom: true,
  cloud: true,
  updatedAt,
});

let sb, user, folder, services;
/** The two computers: {s, root} each; A is the suite's program, B a second one on its display. */
let A, B, startedA, driverB;

before(async () => {
  sb = await startStandin({ requireCaptcha: false });
  user = await sb.createUser({ email: EMAIL, password: PASSWORD });
  // a complete profile: the profile gate stays away
  await sb.asUser(user.id, (c) => c.query("select set_my_details('EG', 'القاهرة', 'مار مرقس')"));
  await sb.asUser(user.id, async (c) => {
    for (const x of [SHARED, OTHER])
      await c.query("insert into user_songs (id, title, data) values ($1, $2, $3)", [x.id, x.title, songRow(x, 1000)]);
    const items = [{ id: "pi-1", songId: SHARED.id, title: SHARED.title }];
    await c.query("insert into user_playlists (id, name, data) values ($1, $2, $3)", [
      LIST.id,
      LIST.name,
      { id: LIST.id, name: LIST.name, items, cloud: true, updatedAt: 1000 },
    ]);
  });
  folder = mkdtempSync(join(tmpdir(), "zlm-two-"));
  services = join(folder, "services.json");
  writeFileSync(services, JSON.stringify({ cloudBackendUrl: sb.url, cloudPublishableKey: sb.publishableKey }));
  startedA = await startProgram({ args: [`--services=${services}`], prepare: page.zoomOne });
  A = { s: startedA.s, root: startedA.dataRoot };
  const rootB = tempDataRoot();
  page.zoomOne(rootB);
  driverB = await startDriver(startedA.xvfb.display);
  B = { s: await newSession(driverB, rootB, [`--services=${services}`]), root: rootB };
  // both started before either signs in: the two run side by side from here on
  for (const c of [A, B]) {
    await finishOnboarding(c.s);
    await signIn(c);
  }
});

after(async () => {
  try {
    if (B) {
      const programs = descendants(driverB.pid).map((p) => p.pid);
      await B.s.close();
      driverB.stop();
      // its web processes write their storage into the folder as they exit
      await until(() => !programs.some(alive), "the second computer's processes ended", 60000).catch(() => {});
      removeDir(B.root);
    } else driverB?.stop();
    await teardown(startedA ?? {});
  } finally {
    await sb?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  }
});

const readJson = (c, name) => {
  const p = join(page.filesDir(c.root), name);
  return existsSync(p) ? JSON.parse(readFileSync(p, "utf8")) : null;
};
const titlesOf = (c) =>
  c.s.exec("return [...document.querySelectorAll('[data-testid=hymn-list] [data-song-id]')].map((e) => e.innerText);");
const rows = () =>
  sb.asUser(user.id, (c) => c.query("select id, title, data from user_songs order by id")).then((r) => r.rows);
const playlistRows = () =>
  sb.asUser(user.id, (c) => c.query("select id, name, data from user_playlists order by id")).then((r) => r.rows);
const chipsOf = (c) =>
  c.s.exec(
    "return [...document.querySelectorAll('[data-testid=playlist-chip]')].map((e) => [e.dataset.playlistId, e.querySelector('.truncate')?.textContent ?? '']);",
  );
/** The browser telling the page its connection is back: the engine reads the rows again. */
const connectionBack = (c) => c.s.exec("window.dispatchEvent(new Event('online')); return true;");

async function signIn(c) {
  await signInStored(c.s, sb, { email: EMAIL, password: PASSWORD });
  await until(
    async () => (await titlesOf(c)).some((t) => t.includes(SHARED.title)),
    "the account's songs after sign-in",
    60000,
  );
  await until(() => readJson(c, "account_songs.json")?.ownerId === user.id, "the account's cache", 30000);
}

const SONGS_DIALOG = "[data-testid=account-songs-dialog]";
const EDITOR = "[data-testid=song-editor]";

/** The account's songs dialog open, then the editor of song `id` from its row. */
async function openEditor(c, id) {
  await clickCss(c.s, "[data-testid=account-button]");
  await page.clickMatching(c.s, "[role=menuitem]", page.exactly("الترانيم المخصصة"));
  const row = `${SONGS_DIALOG} [data-song-id="${id}"]`;
  const edit = `${row} button[title="تعديل"]`;
  await until(() => page.exists(c.s, row), "the song's row in the dialog");
  // The row's buttons show while the pointer is over it. The dialog springs in under a pointer
  // that may already rest where the row comes to lie, which moves nothing: the pointer goes to the
  // dialog's heading and back onto the row until they show.
  await until(async () => {
    await page.hover(c.s, `${SONGS_DIALOG} h2, ${SONGS_DIALOG} input`);
    await page.hover(c.s, row);
    return c.s.exec("return getComputedStyle(document.querySelector(arguments[0])).visibility === 'visible';", [edit]);
  }, "the row's buttons under the pointer");
  await clickCss(c.s, edit);
  await until(() => page.exists(c.s, "#song-editor-title"), "the song editor");
}

/** The editor's title and its first slide's text. */
const editorText = (c) =>
  c.s.exec(
    "return [document.querySelector('#song-editor-title').value, document.querySelector(arguments[0] + ' textarea').value];",
    [EDITOR],
  );

/** Leaves the editor by `label` ("حفظ" or "إلغاء"), then the dialog under it, each gone before the next click. */
async function closeEditor(c, label) {
  await page.clickMatching(c.s, `${EDITOR} button`, page.exactly(label));
  await until(async () => !(await page.exists(c.s, EDITOR)), "the editor closed");
  await clickCss(c.s, `${SONGS_DIALOG} button[aria-label=إغلاق]`);
  await until(async () => !(await page.exists(c.s, SONGS_DIALOG)), "the songs dialog closed");
}

/** Song `id` edited on computer `c`: a new title and first slide's text, saved. */
async function editSong(c, id, { title, text }) {
  await openEditor(c, id);
  for (const [css, value] of [
    ["#song-editor-title", title],
    [`${EDITOR} textarea`, text],
  ]) {
    await c.s.exec("const f = document.querySelector(arguments[0]); f.focus(); f.select(); return true;", [css]);
    await page.typeKeys(c.s, value);
  }
  assert.deepEqual(await editorText(c), [title, text], "the editor's fields as typed");
  await closeEditor(c, "حفظ");
}

/** Computer `c` shows song `id` as `want` ({title, text}) in its list, its editor and its cache. */
async function shows(c, id, want, what) {
  await until(async () => (await titlesOf(c)).some((t) => t.includes(want.title)), `${what}: the list`, 60000);
  await until(() => {
    const song = readJson(c, "account_songs.json")?.items?.find((x) => x.id === id);
    return song?.title === want.title && song.slides[0].content === want.text;
  }, `${what}: the account's cache`);
  await openEditor(c, id);
  assert.deepEqual(await editorText(c), [want.title, want.text], `${what}: the editor`);
  await closeEditor(c, "إلغاء");
}

const rowOf = async (id) => (await rows()).find((r) => r.id === id);
const rowText = (r) => r && { title: r.title, text: r.data.slides[0].content, updatedAt: r.data.updatedAt };

test("a song edited on one computer reaches the other while it runs: its list, editor and cache", async () => {
  const edit = { title: "ترنيمة مشتركة بعد تعديل ب", text: "نص عدّله الجهاز الثاني" };
  await editSong(B, SHARED.id, edit);
  await until(async () => (await rowOf(SHARED.id))?.title === edit.title, "B's edit in the rows", 60000);
  assert.equal(rowText(await rowOf(SHARED.id)).text, edit.text);
  // A still shows what it read at its sign-in until its engine reads the rows again
  assert.ok((await titlesOf(A)).some((t) => t.includes(SHARED.title) && !t.includes(edit.title)));
  await connectionBack(A);
  await shows(A, SHARED.id, edit, "A after the rows were read again");
  screenshot(startedA.xvfb.display, "account-two-edit-reached");
});

test("both edit the same song: the later edit is kept on both and in the rows, though the older reached the backend last", async () => {
  const older = { title: "ترنيمة مشتركة كما عدّلها أ", text: "نص الجهاز الأول" };
  const newer = { title: "ترنيمة مشتركة كما عدّلها ب", text: "نص الجهاز الثاني بعده" };
  // A's upload is held at the backend (a slow line) while B edits after it and gets through
  const held = sb.hold("POST", "/rest/v1/user_songs");
  await editSong(A, SHARED.id, older);
  await held.arrived;
  await until(
    () => readJson(A, "account_songs.json")?.items?.some((x) => x.title === older.title),
    "A's edit in its cache",
  );
  const olderAt = readJson(A, "account_songs.json").items.find((x) => x.id === SHARED.id).updatedAt;
  await editSong(B, SHARED.id, newer);
  await until(async () => (await rowOf(SHARED.id))?.title === newer.title, "B's edit in the rows", 60000);
  const newerAt = rowText(await rowOf(SHARED.id)).updatedAt;
  assert.ok(newerAt > olderAt, `B's edit (${newerAt}) is the later one (${olderAt})`);
  // A's older edit now reaches the rows: it must not replace the newer
  held.release();
  await held.answered;
  assert.deepEqual(rowText(await rowOf(SHARED.id)), { ...newer, updatedAt: newerAt }, "the older edit over the newer");

  // both read the rows again: each shows the newer edit
  for (const c of [A, B]) await connectionBack(c);
  await shows(A, SHARED.id, newer, "A after both synced");
  await shows(B, SHARED.id, newer, "B after both synced");
  assert.deepEqual(rowText(await rowOf(SHARED.id)), { ...newer, updatedAt: newerAt }, "the rows after both synced");

  // nothing else was lost on either: the other song and the playlist with its item
  assert.deepEqual(
    (await rows()).map((r) => r.id),
    [OTHER.id, SHARED.id],
  );
  assert.equal(rowText(await rowOf(OTHER.id)).text, OTHER.text);
  const [list] = await playlistRows();
  assert.deepEqual([list.id, list.name, list.data.items.map((i) => i.songId)], [LIST.id, LIST.name, [SHARED.id]]);
  for (const c of [A, B]) {
    assert.ok(
      (await titlesOf(c)).some((t) => t.includes(OTHER.title)),
      "the other song listed",
    );
    const cache = readJson(c, "account_songs.json");
    assert.deepEqual(cache.items.map((x) => x.id).sort(), [OTHER.id, SHARED.id]);
    assert.deepEqual(cache.deletedIds, []);
    await clickCss(c.s, "[data-tour=sidebar] [data-section=playlists]");
    await until(async () => (await chipsOf(c)).some((x) => x[0] === LIST.id && x[1] === LIST.name), "the playlist");
    assert.deepEqual(
      readJson(c, "account_playlists.json").items.map((p) => [p.id, p.items.map((i) => i.songId)]),
      [[LIST.id, [SHARED.id]]],
    );
    await clickCss(c.s, "[data-tour=sidebar] [data-section=songs]");
  }
});
