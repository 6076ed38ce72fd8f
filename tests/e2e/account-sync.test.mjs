// Songs kept on this device: a new song typed into the editor while signed out lands in
// local_songs.json and is in the hymn list again after the program restarts.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  finishOnboarding,
  newSession,
  removeDir,
  screenshot,
  startDriver,
  startXvfb,
  tempDataRoot,
  until,
} from "./lib/harness.mjs";
import * as page from "./lib/page.mjs";

let xvfb, driver;
const roots = [];

before(async () => {
  xvfb = await startXvfb();
  driver = await startDriver(xvfb.display);
});

after(() => {
  driver?.stop();
  xvfb?.stop();
  for (const r of roots) removeDir(r);
});

const byXpath = (s, xpath) => page.byXpath(s, xpath, 20000);
const byCss = (s, css) => page.byCss(s, css, 20000);
const hymnTitles = (s) =>
  s.exec("return [...document.querySelectorAll('[data-testid=hymn-list] [data-nav-index]')].map((e) => e.innerText);");

/** Waits for the songs; on a first start also finishes the first-run guidance like a user. */
async function songsLoaded(s, firstStart) {
  await until(async () => (await hymnTitles(s)).length > 0, "songs loaded", 30000);
  if (firstStart) assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
}

test("a new song saved while signed out is in the hymn list after a restart", async () => {
  const root = tempDataRoot();
  roots.push(root);
  const title = "ترنيمة الجهاز الأولى";
  // zoom 1: page and window pixels agree, so the driver's clicks land where it aims
  page.zoomOne(root);
  const s = await newSession(driver, root);
  try {
    await songsLoaded(s, true);
    await page.clickElement(s, await byXpath(s, "//button[normalize-space(.)='ترنيمة جديدة']"));
    const field = await byCss(s, "#song-editor-title");
    await s.post(`/element/${field}/clear`);
    await page.clickElement(s, field);
    await page.typeKeys(s, title);
    await page.clickElement(s, await byXpath(s, "//*[@data-testid='song-editor']//button[normalize-space(.)='حفظ']"));
    const path = join(page.filesDir(root), "local_songs.json");
    const saved = await until(() => {
      if (!existsSync(path)) return null;
      const file = JSON.parse(readFileSync(path, "utf8"));
      return file.songs?.some((x) => x.title === title) ? file : null;
    }, "local_songs.json with the new song");
    assert.equal(saved.version, 1);
    const mine = saved.songs.find((x) => x.title === title);
    assert.equal(mine.isCustom, true);
    assert.equal(mine.cloud, false);
  } finally {
    await s.close();
  }

  const t = await newSession(driver, root);
  try {
    await songsLoaded(t, false);
    await until(async () => (await hymnTitles(t)).some((x) => x.includes(title)), "the song after the restart");
    screenshot(xvfb.display, "account-sync-device-song");
  } finally {
    await t.close();
  }
});

test("device songs stored without tags, or with tags null, are listed and the console starts", async () => {
  const root = tempDataRoot();
  roots.push(root);
  page.zoomOne(root);
  const slides = [{ id: "sl-a-0", content: "سطر محفوظ قديماً" }];
  page.writeFile(root, "local_songs.json", {
    version: 1,
    songs: [
      { id: "song-1600000000000", title: "ترنيمة بلا وسوم", slides, isCustom: true },
      { id: "song-1600000000001", title: "ترنيمة وسومها فارغة", tags: null, slides, isCustom: true },
    ],
  });
  const s = await newSession(driver, root);
  try {
    await songsLoaded(s, true);
    for (const title of ["ترنيمة بلا وسوم", "ترنيمة وسومها فارغة"]) {
      await until(async () => (await hymnTitles(s)).some((x) => x.includes(title)), `the song ${title}`);
    }
    assert.equal(await s.exec("return !!document.querySelector('[data-testid=crash-screen]');"), false);
    screenshot(xvfb.display, "account-sync-songs-without-tags");
  } finally {
    await s.close();
  }
});
