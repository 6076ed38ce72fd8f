// The order of service from the operator's side: a playlist of two songs and a Bible chapter,
// reordered by dragging an item's grip, comes back in that order after a restart, and its Bible
// item still opens the passage.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";

import {
  finishOnboarding,
  mainPageReady,
  newSession,
  programPids,
  screenshot,
  startProgram,
  teardown,
  until,
} from "./lib/harness.mjs";
import { ELEMENT, filesDir } from "./lib/page.mjs";

const BIBLE = {
  id: "bible-svd-19-23",
  title: "المزامير 23",
  tags: [],
  slides: [{ id: "v1", content: "الرب راعيّ فلا يعوزني شيء" }],
};
const SONGS = [
  { id: "s9101", title: "ترنيمة البداية", verses: [["هلموا نرنم للرب"]], chorus: [] },
  { id: "s9102", title: "ترنيمة الختام", verses: [["باركي يا نفسي الرب"]], chorus: [] },
];
const PLAYLIST = {
  id: "pl-1-abc",
  name: "قداس الأحد",
  cloud: false,
  updatedAt: 1,
  items: [
    { id: "pi-1-a", songId: "s9101", title: "ترنيمة البداية" },
    { id: "pi-2-b", songId: "s9102", title: "ترنيمة الختام" },
    { id: "pi-3-c", songId: BIBLE.id, title: BIBLE.title, song: BIBLE },
  ],
};

const settingsPath = (root) => join(filesDir(root), "settings.json");
const itemTitles = (s) =>
  s.exec(
    "return [...document.querySelectorAll('[data-testid=playlist-items] [data-nav-index]')].map((r) => r.querySelector('.truncate').textContent.trim());",
  );

let run;
after(() => teardown(run ?? {}));

describe("playlists", () => {
  test("an item dragged to the top by its grip keeps its place after a restart", async () => {
    run = await startProgram({
      prepare: (root) => {
        mkdirSync(filesDir(root), { recursive: true });
        writeFileSync(join(filesDir(root), "songs_db.json"), JSON.stringify({ version: 7, songs: SONGS }));
        writeFileSync(
          settingsPath(root),
          JSON.stringify({ version: 1, uiZoom: 1, playlists: [PLAYLIST], activePlaylistId: PLAYLIST.id }),
        );
      },
    });
    const { s, driver, dataRoot } = run;
    await finishOnboarding(s);
    await s.exec("document.querySelector('[data-section=playlists]').click(); return true;");
    await until(async () => (await itemTitles(s)).length === 3, "three items", 15000);
    assert.deepEqual(await itemTitles(s), ["ترنيمة البداية", "ترنيمة الختام", "المزامير 23"]);

    // drag the Bible item's grip above the first item, as a hand does it
    const grip = (
      await s.post("/elements", {
        using: "css selector",
        value: '[data-testid=playlist-items] [aria-label="اسحب لإعادة الترتيب"]',
      })
    )[2][ELEMENT];
    const first = await s.exec(
      "const r = document.querySelector('[data-testid=playlist-items] [data-nav-index=\"0\"]').getBoundingClientRect(); return { x: r.x, y: r.y, h: r.height };",
    );
    const moves = [];
    for (let i = 1; i <= 12; i++)
      moves.push({ type: "pointerMove", duration: 30, origin: "pointer", x: 0, y: -Math.ceil((first.h * 2.4) / 12) });
    await s.post("/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, origin: { [ELEMENT]: grip }, x: 0, y: 0 },
            { type: "pointerDown", button: 0 },
            ...moves,
            { type: "pause", duration: 150 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await until(async () => (await itemTitles(s))[0] === "المزامير 23", "the Bible item on top", 5000);
    const saved = await until(
      () => {
        const p = JSON.parse(readFileSync(settingsPath(dataRoot), "utf8")).playlists?.[0];
        return p && p.items[0].id === "pi-3-c" ? p : null;
      },
      "the new order saved",
      10000,
    );
    assert.deepEqual(
      saved.items.map((i) => i.id),
      ["pi-3-c", "pi-1-a", "pi-2-b"],
    );
    screenshot(run.xvfb.display, "playlists-reordered");

    await s.close();
    await until(() => programPids(driver).length === 0, "the program ended", 20000);
    run.s = await newSession(driver, dataRoot);
    await mainPageReady(run.s);
    await until(() => run.s.exec("return !!document.querySelector('[data-section=playlists]')"), "rail", 20000);
    await run.s.exec("document.querySelector('[data-section=playlists]').click(); return true;");
    await until(async () => (await itemTitles(run.s)).length === 3, "three items after the restart", 15000);
    assert.deepEqual(await itemTitles(run.s), ["المزامير 23", "ترنيمة البداية", "ترنيمة الختام"]);

    // the Bible item opens its passage although generated songs are not stored
    await run.s.exec(
      'document.querySelector(\'[data-testid=playlist-items] [data-nav-index="0"] button.flex-1, [data-testid=playlist-items] [data-nav-index="0"] button:nth-of-type(2)\').click(); return true;',
    );
    // in the slide list under the passage's title, not anywhere on the page (the item's own row
    // shows its title too)
    const opened = await until(
      () =>
        run.s.exec(`
          const title = document.querySelector("[data-slides-title]")?.innerText.trim() ?? null;
          const slides = [...document.querySelectorAll("[data-vindex]")].map((e) => e.innerText.trim());
          return title && slides.length ? { title, slides } : null;`),
      "the passage's slides",
    );
    assert.match(opened.title, /^المزامير 23/);
    assert.equal(opened.slides.length, 1, JSON.stringify(opened.slides));
    assert.ok(opened.slides[0].includes("الرب راعيّ فلا يعوزني شيء"), JSON.stringify(opened.slides));
  });
});
