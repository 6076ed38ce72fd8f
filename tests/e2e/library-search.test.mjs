// The songs library's search driven by typed keys and clicks: a hymn word shows results after the
// pause, ArrowDown previews the first song, Enter shows its slides with the first one selected;
// "يوحنا 3" opens that chapter; a song goes into a new playlist from the search; while a scene is on
// air, a hymn found by search goes on air with Enter, and its preview on the way does not.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { bridgeOk, finishOnboarding, screenshot, startProgram, teardown, until } from "./lib/harness.mjs";
import { clipped, layerText, orderFaults, readLayer } from "./lib/outputReading.mjs";
import * as page from "./lib/page.mjs";

let started, s;
const settingsPath = () => join(page.filesDir(started.dataRoot), "settings.json");

const KEY = page.KEY;
const SEARCH = 'input[placeholder="ابحث في الترانيم، الكتاب المقدس، الألحان..."]';
const FLOAT = "pr-float";
const OUTPUT = `output-${FLOAT}`;

const find = (css) => page.find(s, "css selector", css);
const byCss = (css) => page.byCss(s, css);
const click = (id) => page.clickElement(s, id);
const exec = (script, args = []) => s.exec(script, args);
const texts = (css) =>
  exec("return [...document.querySelectorAll(arguments[0])].map((e) => e.innerText.trim());", [css]);
const slidesTitle = () =>
  exec("const e = document.querySelector('[data-slides-title]'); return e ? e.innerText.trim() : null;");
const typeKeys = (value) => page.typeKeys(s, value);
const markFirst = (css, pattern) => page.markFirst(s, css, pattern);

/** Moves the pointer over an element (so its hover actions show), then clicks the one inside it. */
async function hoverAndClick(rowCss, buttonCss) {
  await page.hover(s, rowCss);
  await page.settled(s);
  await click(await byCss(`${rowCss} ${buttonCss}`));
}

/** The search box's clear button, then the focus back in the box. */
async function clearSearch() {
  await click(await byCss('button[aria-label="مسح"]'));
  await until(async () => (await texts("[data-testid=hymn-list]")).length === 1, "the hymn list back");
  await click(await byCss(SEARCH));
}

describe("library search in the console", () => {
  before(async () => {
    // One floating scene with the default template: on air, its window is the projector.
    started = await startProgram({
      prepare: (root) =>
        page.writeFile(root, "settings.json", page.presetSettings([page.floatingPreset(FLOAT, "الشاشة العائمة")])),
    });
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
    // Each change of what the page shows, in order: searching ("s"), results ("r"), both or neither.
    await exec(`window.__searchSeen = [];
      new MutationObserver(() => {
        const k = (document.body.textContent.includes('جارٍ البحث...') ? 's' : '') +
          (document.querySelector('[data-result-index]') ? 'r' : '');
        if (window.__searchSeen.at(-1) !== k) window.__searchSeen.push(k);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
      return true;`);
    await typeKeys("راعي");
    await until(async () => (await texts("[data-result-index]")).length > 0, "search results", 5000);
    // It was still settling before the results came: the pause showed "searching" and no result.
    const seen = await exec("return window.__searchSeen;");
    assert.equal(seen.filter((k) => k !== "")[0], "s", `what the page showed, in order: ${JSON.stringify(seen)}`);
    const rows = await texts("[data-result-kind=song]");
    assert.ok(rows.length >= 1, "a song result");
    assert.match(rows[0], /الرب راعي فلا يعوزني شيء/);
    assert.equal(await exec("return document.querySelector('[data-result-index] mark')?.innerText;"), "راعي");
    await page.settled(s);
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

  test("while a scene is on air, a hymn found by search goes on air with Enter, its preview not", async () => {
    // On air first: John 3:1 (the chapter the search opened), by a click on its slide and Enter.
    await click(await byCss("[data-slides-body] [data-vindex='0'] button"));
    await until(
      () => exec("return !!document.querySelector('[data-slides-body] [data-vindex=\"0\"] [data-active]');"),
      "John 3:1 selected",
    );
    await exec("document.activeElement && document.activeElement.blur(); return true;");
    await typeKeys(KEY.Enter);
    await until(async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes(OUTPUT), "the output window");
    const john = await until(async () => {
      const t = await layerText(s, OUTPUT, "txt-main");
      return t && /نيقوديموس/.test(t) ? t : null;
    }, "John 3:1 on air");
    // Every text the output shows from now on, in order.
    await page.inWindow(
      s,
      OUTPUT,
      `window.__aired = [];
       const read = () => {
         const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
         const t = el ? el.innerText.trim() : '';
         if (t && t !== window.__aired.at(-1)) window.__aired.push(t);
       };
       new MutationObserver(read).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
       read();
       return true;`,
    );

    // Ctrl+S takes the operator to the search box; Ctrl+A and the words replace what it held.
    await page.press(s, ["s"], ["Control"]);
    await until(
      () => exec("return document.activeElement && document.activeElement.matches(arguments[0]);", [SEARCH]),
      "the search box focused",
    );
    await page.press(s, ["a"], ["Control"]);
    await typeKeys("راعي");
    await until(
      async () => /الرب راعي فلا يعوزني شيء/.test((await texts("[data-result-kind=song]"))[0] ?? ""),
      "the hymn found",
    );
    // The arrows preview the first result, the second (a chapter) and the first again: none on air.
    const titles = [];
    for (const k of [KEY.ArrowDown, KEY.ArrowDown, KEY.ArrowUp]) {
      const before = await slidesTitle();
      await typeKeys(k);
      titles.push(
        await until(async () => {
          const t = await slidesTitle();
          return t !== before && t;
        }, "the next result previewed"),
      );
      // The console's picture of what is on air, drawn from the same state the output is fed from.
      await page.nextFrames(s);
      assert.equal(
        await exec(
          "return document.querySelector('[data-testid=output-preview] [data-layer-id=\"txt-main\"]')?.innerText.trim() ?? null;",
        ),
        john,
        `on air after the preview of "${titles.at(-1)}"`,
      );
    }
    assert.equal(titles[0], "الرب راعي فلا يعوزني شيء");
    assert.notEqual(titles[1], titles[0]);
    assert.equal(titles[2], titles[0]);
    const slides = await exec(
      "return [...document.querySelectorAll('[data-slides-body] [data-vindex] p')].map((p) => p.innerText.trim());",
    );
    assert.ok(slides.length >= 2, JSON.stringify(slides));

    await typeKeys(KEY.Enter);
    await until(
      async () => (await layerText(s, OUTPUT, "txt-main")) === slides[0],
      "the found hymn's first slide on air",
    );
    // What went on air on the way: the verse, then the hymn's first slide, nothing between (the
    // previews stayed in the console).
    assert.deepEqual(await page.inWindow(s, OUTPUT, "return window.__aired;"), [john, slides[0]]);
    const r = await readLayer(s, OUTPUT, "txt-main");
    assert.deepEqual(orderFaults(r, "rtl"), []);
    assert.ok(!clipped(r), "the slide cut off");
    assert.equal(
      await exec(
        "return document.querySelector('[data-slides-body] [data-active] [data-slide-badge]')?.innerText.trim();",
      ),
      "1",
    );
    // The keyboard is the slides' now: the next key steps what is on air.
    await typeKeys(KEY.ArrowDown);
    await until(async () => (await layerText(s, OUTPUT, "txt-main")) === slides[1], "the hymn's second slide on air");
    await page.settled(s);
    screenshot(started.xvfb.display, "library-search-on-air");
  });
});
