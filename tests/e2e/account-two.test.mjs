// Two computers at once on one account, against the stand-in backend: two programs, each with its
// own data folder, signed in to the same account and kept running through the suite. A computer
// reads the account's rows when it signs in or starts; while it runs after that it only sends its
// own changes up. So an edit made on the other reaches it at its next sign-in (its list, its editor
// and its cache), not before, its own uploads meanwhile leaving the other's edit in the rows. Both
// editing the same song, the older upload reaching the backend last, the next sign-in of each
// leaves the later edit on both and in the rows, and the account's other song and its playlist too.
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
/** Song `id` as the hymn list of computer `c` shows it: its title and its first line, or null. */
const listed = (c, id) =>
  c.s.exec(
    `const row = document.querySelector('[data-testid=hymn-list] [data-song-id="' + arguments[0] + '"]');
     if (!row) return null;
     const [title, line] = row.querySelectorAll('button .truncate');
     return { title: title?.textContent ?? '', text: line?.textContent ?? '' };`,
    [id],
  );
const rows = () =>
  sb.asUser(user.id, (c) => c.query("select id, title, data from user_songs order by id")).then((r) => r.rows);
const playlistRows = () =>
  sb.asUser(user.id, (c) => c.query("select id, name, data from user_playlists order by id")).then((r) => r.rows);
const chipsOf = (c) =>
  c.s.exec(
    "return [...document.querySelectorAll('[data-testid=playlist-chip]')].map((e) => [e.dataset.playlistId, e.querySelector('.truncate')?.textContent ?? '']);",
  );
const cachedSong = (c, id) => readJson(c, "account_songs.json")?.items?.find((x) => x.id === id);

/** Signed in through the session the client keeps (the page starts again with it); resolves once
 *  the page lists the account's songs. */
async function signIn(c) {
  await signInStored(c.s, sb, { email: EMAIL, password: PASSWORD });
  await until(async () => (await listed(c, SHARED.id)) !== null, "the account's songs after sign-in", 60000);
  await until(() => readJson(c, "account_songs.json")?.ownerId === user.id, "the account's cache", 30000);
}

/** Signed out from the account menu; resolves once the account's songs left the list. */
async function signOut(c) {
  await clickCss(c.s, "[data-testid=account-button]");
  await page.clickMatching(c.s, "[role=menuitem]", page.exactly("تسجيل الخروج"));
  await until(async () => (await listed(c, SHARED.id)) === null, "the account's songs gone after sign-out", 30000);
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

/** Computer `c` shows song `id` as `want` ({title, text}) in its list, its account cache and its editor. */
async function shows(c, id, want, what) {
  await until(
    async () => {
      const row = await listed(c, id);
      return row?.title === want.title && row.text === want.text;
    },
    `${what}: the list`,
    60000,
  );
  await until(() => {
    const song = cachedSong(c, id);
    return song?.title === want.title && song.slides[0].content === want.text;
  }, `${what}: the account's cache`);
  await openEditor(c, id);
  assert.deepEqual(await editorText(c), [want.title, want.text], `${what}: the editor`);
  await closeEditor(c, "إلغاء");
}

const rowOf = async (id) => (await rows()).find((r) => r.id === id);
const rowText = (r) => r && { title: r.title, text: r.data.slides[0].content };
const rowHolds = async (id, want) => {
  const r = rowText(await rowOf(id));
  return r?.title === want.title && r.text === want.text;
};

const ORIGINAL = { title: SHARED.title, text: SHARED.text };
/** A's edit of the other song in the first case: the account's rows and both computers keep it. */
const OTHER_BY_A = { title: "ترنيمة أخرى عدّلها أ", text: "نص آخر من الجهاز الأول" };

test("an edit made on one computer reaches the other at its next sign-in, not while it runs on", async () => {
  const edit = { title: "ترنيمة مشتركة بعد تعديل ب", text: "نص عدّله الجهاز الثاني" };
  await editSong(B, SHARED.id, edit);
  await until(() => rowHolds(SHARED.id, edit), "B's edit in the rows", 60000);

  // A runs on with what it read at its sign-in. Its own change of the other song goes up by the
  // push its timer runs too: that push carries neither B's copy into A nor A's copy over B's row.
  await editSong(A, OTHER.id, OTHER_BY_A);
  await until(() => rowHolds(OTHER.id, OTHER_BY_A), "A's own edit in the rows", 60000);
  assert.ok(await rowHolds(SHARED.id, edit), "A's push sent its copy of the song B edited");
  await shows(A, SHARED.id, ORIGINAL, "A while it runs on");

  // a new sign-in on A reads the rows: B's edit is newer than A's copy, A's own edit stays
  await signOut(A);
  await signIn(A);
  await shows(A, SHARED.id, edit, "A after its new sign-in");
  await shows(A, OTHER.id, OTHER_BY_A, "A's own edit after its new sign-in");
  assert.ok(await rowHolds(SHARED.id, edit), "the rows after A's new sign-in");
  screenshot(startedA.xvfb.display, "account-two-edit-reached");
});

test("both edit the same song, the older upload reaching the backend last: the later edit ends on both and in the rows", async () => {
  const older = { title: "ترنيمة مشتركة كما عدّلها أ", text: "نص الجهاز الأول" };
  const newer = { title: "ترنيمة مشتركة كما عدّلها ب", text: "نص الجهاز الثاني بعده" };
  // A's upload is held at the backend (a slow line) while B edits after it and gets through
  const held = sb.hold("POST", "/rest/v1/user_songs");
  await editSong(A, SHARED.id, older);
  await held.arrived;
  await until(() => cachedSong(A, SHARED.id)?.title === older.title, "A's edit in its cache");
  const olderAt = cachedSong(A, SHARED.id).updatedAt;
  await editSong(B, SHARED.id, newer);
  await until(() => rowHolds(SHARED.id, newer), "B's edit in the rows", 60000);
  const newerAt = (await rowOf(SHARED.id)).data.updatedAt;
  assert.ok(newerAt > olderAt, `B's edit (${newerAt}) is the later one (${olderAt})`);
  // A's older edit reaches the backend now, which keeps the upload it got last
  held.release();
  await held.answered;
  assert.ok(await rowHolds(SHARED.id, older), "the held upload of A reached the rows");

  // Each reads the rows again at a new sign-in. B first: its copy is newer than the row, is kept
  // and goes up again. Then A: the row is now newer than its copy.
  await signOut(B);
  await signIn(B);
  await shows(B, SHARED.id, newer, "B after its new sign-in");
  await until(() => rowHolds(SHARED.id, newer), "B's edit back in the rows", 60000);
  assert.equal((await rowOf(SHARED.id)).data.updatedAt, newerAt, "the edit's own time kept");
  await signOut(A);
  await signIn(A);
  await shows(A, SHARED.id, newer, "A after its new sign-in");
  assert.ok(await rowHolds(SHARED.id, newer), "the rows after A's new sign-in");

  // nothing else was lost on either: the other song as A edited it, the playlist with its item
  assert.deepEqual(
    (await rows()).map((r) => r.id),
    [OTHER.id, SHARED.id],
  );
  assert.ok(await rowHolds(OTHER.id, OTHER_BY_A), "the other song's row");
  const [list] = await playlistRows();
  assert.deepEqual([list.id, list.name, list.data.items.map((i) => i.songId)], [LIST.id, LIST.name, [SHARED.id]]);
  for (const [c, name] of [
    [A, "A"],
    [B, "B"],
  ]) {
    await shows(c, OTHER.id, OTHER_BY_A, `${name}: the other song`);
    const cache = readJson(c, "account_songs.json");
    assert.deepEqual(cache.items.map((x) => x.id).sort(), [OTHER.id, SHARED.id]);
    assert.deepEqual(cache.deletedIds, []);
    await clickCss(c.s, "[data-tour=sidebar] [data-section=playlists]");
    await until(
      async () => (await chipsOf(c)).some((x) => x[0] === LIST.id && x[1] === LIST.name),
      `${name}: the playlist`,
    );
    assert.deepEqual(
      readJson(c, "account_playlists.json").items.map((p) => [p.id, p.items.map((i) => i.songId)]),
      [[LIST.id, [SHARED.id]]],
    );
    await clickCss(c.s, "[data-tour=sidebar] [data-section=songs]");
  }
});
