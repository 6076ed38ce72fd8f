// The songs library's search driven by typed keys and clicks: a hymn word shows results after the
// pause, ArrowDown previews the first song, Enter shows its slides with the first one selected;
// "يوحنا 3" opens that chapter; a song goes into a new playlist from the search.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { bridgeOk, finishOnboarding, screenshot, startProgram, teardown, until } from "./lib/harness.mjs";

let started, s;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const settingsPath = () => join(started.dataRoot, "data", "com.zelmora.app", "zelmora", "settings.json");

const KEY = { ArrowDown: "\uE015", Enter: "\uE007", Backspace: "\uE003", Control: "\uE009" };
const SEARCH = 'input[placeholder="ابحث في الترانيم، الكتاب المقدس، الألحان..."]';

async function find(css) {
  const found = await s.post("/elements", { using: "css selector", value: css });
  return found.length ? Object.values(found[0])[0] : null;
}
const byCss = (css) => until(() => find(css), css);
const click = (id) => s.post(`/element/${id}/click`);
const exec = (script, args = []) => s.exec(script, args);
const texts = (css) =>
  exec("return [...document.querySelectorAll(arguments[0])].map((e) => e.innerText.trim());", [css]);
const slidesTitle = () =>
  exec("const e = document.querySelector('[data-slides-title]'); return e ? e.innerText.trim() : null;");

/** Types into the focused element, as the keyboard does. */
async function typeKeys(value) {
  const actions = [];
  for (const ch of value) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await s.post("/actions", { actions: [{ type: "key", id: "kb", actions }] });
}

/** The search box's clear button, then the focus back in the box. */
async function clearSearch() {
  await click(await byCss('button[aria-label="مسح"]'));
  await until(async () => (await texts("[data-testid=hymn-list]")).length === 1, "the hymn list back");
  await click(await byCss(SEARCH));
}

/** The first element matching css whose text matches the pattern, found through a mark attribute. */
async function markFirst(css, pattern) {
  await until(
    () =>
      exec(
        `document.querySelectorAll('[data-e2e-pick]').forEach((e) => e.removeAttribute('data-e2e-pick'));
         const e = [...document.querySelectorAll(arguments[0])].find((x) => new RegExp(arguments[1]).test(x.innerText.trim()));
         if (e) e.setAttribute('data-e2e-pick', ''); return !!e;`,
        [css, pattern],
      ),
    `${css} "${pattern}"`,
  );
  return byCss("[data-e2e-pick]");
}

/** Moves the pointer over an element (so its hover actions show), then clicks the one inside it. */
async function hoverAndClick(rowCss, buttonCss) {
  const found = await until(
    async () => (await s.post("/elements", { using: "css selector", value: rowCss }))[0],
    rowCss,
  );
  await s.post("/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", origin: found, x: 0, y: 0 }],
      },
    ],
  });
  await sleep(200);
  await click(await byCss(`${rowCss} ${buttonCss}`));
}

describe("library search in the console", () => {
  before(async () => {
    // An operator who has set the interface zoom to 100 %: page and window pixels agree.
    const prepare = (root) => {
      const dir = join(root, "data", "com.zelmora.app", "zelmora");
      mkdirSync(dir, { recursive: true });
      writeFileSync(join(dir, "settings.json"), JSON.stringify({ uiZoom: 1 }));
    };
    started = await startProgram({ prepare });
    s = started.s;
    await bridgeOk(s, "plugin:window|set_size", { label: "main", width: 1600, height: 1000 });
    await until(
      async () => (await texts("[data-testid=hymn-list] [data-song-id]")).length > 0,
      "the hymn list with the built-in songs",
      20000,
    );
    // A first start shows the guidance and the tour it starts; close both like a user.
    assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
  });
  after(() => teardown(started ?? {}));

  test("a hymn word shows results only after the pause; ArrowDown previews; Enter shows the slides", async () => {
    const input = await byCss(SEARCH);
    await click(input);
    await typeKeys("راعي");
    // still settling
    assert.ok(await exec("return document.body.innerText.includes('جارٍ البحث...');"));
    await until(async () => (await texts("[data-result-index]")).length > 0, "search results", 5000);
    const rows = await texts("[data-result-kind=song]");
    assert.ok(rows.length >= 1, "a song result");
    assert.match(rows[0], /الرب راعي فلا يعوزني شيء/);
    assert.equal(await exec("return document.querySelector('[data-result-index] mark')?.innerText;"), "راعي");
    await sleep(300);
    screenshot(started.xvfb.display, "library-search-results");

    await typeKeys(KEY.ArrowDown);
    await until(async () => (await slidesTitle()) === "الرب راعي فلا يعوزني شيء", "the previewed song's slides");
    assert.equal(
      await exec("return document.querySelector('[data-result-index=\"0\"]').hasAttribute('data-highlighted');"),
      true,
    );
    assert.equal(
      await exec("return document.querySelectorAll('[data-slides-body] [data-active]').length;"),
      0,
      "a preview selects no slide",
    );

    await typeKeys(KEY.Enter);
    await until(
      () => exec("return document.querySelectorAll('[data-slides-body] [data-active]').length === 1;"),
      "the first slide selected",
    );
    const active = await exec(
      "return document.querySelector('[data-slides-body] [data-active] [data-slide-badge]')?.innerText.trim();",
    );
    assert.equal(active, "1");
    // the search gave the keyboard to the slides
    assert.notEqual(
      await exec("return document.activeElement && document.activeElement.matches(arguments[0]);", [SEARCH]),
      true,
    );
    screenshot(started.xvfb.display, "library-search-slides");
  });

  test('"يوحنا 3" opens that chapter', async () => {
    await clearSearch();
    await typeKeys("يوحنا 3");
    await until(async () => (await texts("[data-result-kind=bible]")).length > 0, "Bible results", 5000);
    const titles = await texts("[data-result-kind=bible] button span.truncate");
    assert.ok(
      titles.some((t) => t.startsWith("يوحنا 3")),
      `a row for John 3 in ${JSON.stringify(titles)}`,
    );
    await click(await markFirst("[data-result-kind=bible] > button", "^يوحنا 3"));
    await until(async () => /يوحنا\s*3/.test((await slidesTitle()) ?? ""), "the chapter's slides");
    const body = await exec("return document.querySelector('[data-slides-body]').innerText;");
    assert.match(body, /لأنه هكذا أحب الله العالم/);
    screenshot(started.xvfb.display, "library-search-bible");
  });

  test("a song goes into a new playlist from its search row", async () => {
    await clearSearch();
    await typeKeys("سبحوا");
    await until(async () => (await texts("[data-result-kind=song]")).length > 0, "song results", 5000);
    const title = (await texts('[data-result-index="0"] button span.truncate'))[0];
    await hoverAndClick('[data-result-index="0"]', "[data-playlist-anchor]");
    await click(await markFirst("[data-testid=add-to-playlist-popover] button", "قائمة جديدة"));
    const name = await byCss('[data-testid=add-to-playlist-popover] input[placeholder="اسم القائمة..."]');
    await click(name);
    await typeKeys("  قداس الأحد ");
    screenshot(started.xvfb.display, "library-search-playlist");
    await typeKeys(KEY.Enter);
    await until(async () => !(await find("[data-testid=add-to-playlist-popover]")), "the popover closed");
    const saved = await until(
      () => {
        if (!existsSync(settingsPath())) return null;
        const settings = JSON.parse(readFileSync(settingsPath(), "utf8"));
        return (settings.playlists ?? []).find((p) => p.name === "قداس الأحد") ?? null;
      },
      "the playlist saved",
      10000,
    );
    assert.deepEqual(
      saved.items.map((i) => i.title),
      [title],
    );
  });
});
