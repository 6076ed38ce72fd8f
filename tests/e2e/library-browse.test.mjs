// Browsing the library in the real program: a Bible chapter chosen with the arrow keys, split into
// pieces of six words and shown as a grid; a dated liturgy file that follows a change of day; the
// liturgy of a day chosen in the picker on air in Coptic, Arabic and English, stepped by the arrow.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { bridgeOk, finishOnboarding, screenshot, startProgram, teardown, until } from "./lib/harness.mjs";
import { clipped, orderFaults, readLayer } from "./lib/outputReading.mjs";
import * as page from "./lib/page.mjs";
import { defaultTemplate } from "../fixtures/defaultTemplate.mjs";

let xvfb, driver, dataRoot, s;

// A template of the three liturgy columns, each in its own box, over a plain colour.
const TRILINGUAL = {
  id: "tpl-three",
  name: "قبطي وعربي وإنجليزي",
  defaultImageUrl: "",
  layers: [
    { id: "bg", type: "background", name: "الخلفية", visible: true, bgType: "color", bgColor: "#1a1030" },
    page.languageLayer("txt-cop", "coptic", 60, 280),
    page.languageLayer("txt-ar", "arabic", 400, 280),
    page.languageLayer("txt-en", "english", 740, 280),
  ],
};
const MAIN = page.floatingPreset("pr-main", "المسرح", { screenTarget: "current-screen" });
const LITURGY = page.floatingPreset("pr-liturgy", "الألحان", { templateId: TRILINGUAL.id });
const LITURGY_OUT = `output-${LITURGY.id}`;

/** The short responses of the built-in liturgy books, as their source lists them: [Arabic, Coptic,
 *  Coptic in Arabic letters, English]. */
function liturgyResponses() {
  const src = readFileSync(join(import.meta.dirname, "../../tools/content/liturgy/library.ts"), "utf8");
  const table = src.slice(
    src.indexOf("export const RESPONSES"),
    src.indexOf("};", src.indexOf("export const RESPONSES")),
  );
  const rows = [...table.matchAll(/\[\s*("[^"]*"(?:,\s*"[^"]*"){3}),?\s*\]/g)].map((m) => JSON.parse(`[${m[1]}]`));
  assert.ok(rows.length >= 5, "the responses read from the liturgy source");
  return rows;
}

const KEYS = page.KEY;
const click = (css) => page.clickFirst(s, css);
const clickText = (scope, text) => page.clickButtonIn(s, scope, text);
const text = (css) => page.textOf(s, css);

/** Typed keys, one after another, to the focused element; each one drawn before the next. */
async function press(...names) {
  for (const name of names) {
    await page.press(s, [name]);
    await page.nextFrames(s);
  }
}

/** Fonts loaded and the page at rest before a picture is taken. */
async function readyForShot() {
  await s.execAsync("const done = arguments[arguments.length - 1]; document.fonts.ready.then(() => done(true));");
  await page.settled(s);
}

before(async () => {
  const prepare = (root) => {
    page.writeFile(root, "templates.json", { version: 1, templates: [defaultTemplate(), TRILINGUAL] });
    page.writeFile(root, "settings.json", page.presetSettings([MAIN, LITURGY]));
  };
  ({ xvfb, driver, dataRoot, s } = await startProgram({ prepare }));
  await bridgeOk(s, "plugin:window|set_size", { label: "main", width: 1600, height: 1000 });
  await until(() => s.exec("return !!document.querySelector('[data-content-column]');"), "the content column", 20000);
  assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

describe("library browsing", () => {
  test("a chapter chosen by arrows opens, splits into six-word pieces and shows as a grid", async () => {
    await click('button[aria-label="الكتاب المقدس"]');
    await until(
      () => s.exec("return document.querySelectorAll('[data-bible-list=\"books\"] [data-nav-index]').length > 60;"),
      "the books",
      20000,
    );
    const second = await text('[data-bible-list="books"] [data-nav-index="1"]');
    await s.exec("document.querySelector('[data-bible-list]').focus(); return true;");

    // Moving over the books only highlights them.
    await press("ArrowDown");
    await until(
      async () => (await text('[data-bible-list] [aria-pressed="true"]')) === second,
      "the second book highlighted",
    );
    assert.equal(
      await s.exec("return !!document.querySelector('[data-piece-index]');"),
      false,
      "no chapter opened yet",
    );

    // Enter shows its chapters; each move opens that chapter; Enter takes its first verse.
    await press("Enter");
    await until(
      () => s.exec("return !!document.querySelector('[data-bible-list=\"chapters\"]');"),
      "the chapters level",
    );
    await press("ArrowLeft", "ArrowLeft");
    await until(
      async () => (await text("[data-content-column] h2")) === `${second} 3`,
      "chapter 3 in the content column",
    );
    assert.equal(await text("[data-bible-footer]"), `${second} — الإصحاح 3`);
    await press("Enter");
    await until(
      () => s.exec("return !!document.querySelector('[data-piece-index=\"0\"] [data-active]');"),
      "the first verse selected",
    );

    // Six words per slide: more pieces, none longer than eight words, every piece numbered by its verse.
    const whole = Number(await text("[data-piece-count]"));
    await click('button[title="6 كلمات لكل شريحة"]');
    const pieces = await until(async () => {
      const n = Number(await text("[data-piece-count]"));
      return n > whole ? n : null;
    }, "the six-word split");
    const shape = await s.exec(`
      return [...document.querySelectorAll('[data-piece-index] button')].map((b) => [
        b.querySelector('[data-slide-badge]').textContent,
        b.querySelector('p').textContent.trim().split(/\\s+/).length,
      ]);`);
    assert.equal(shape.length, pieces);
    assert.ok(
      shape.every(([, words]) => words >= 1 && words <= 8),
      JSON.stringify(shape),
    );
    const numbers = shape.map(([n]) => Number(n));
    assert.ok(
      numbers.every((n, i) => i === 0 || n === numbers[i - 1] || n === numbers[i - 1] + 1),
      "verse numbers in order",
    );
    assert.ok(
      numbers.some((n, i) => i > 0 && n === numbers[i - 1]),
      "a verse cut into pieces keeps its number",
    );

    // The grid draws the pieces near the viewport with the template, right to left.
    await click('[data-content-column] button[title="عرض شبكة"]');
    const drawn = await until(
      () =>
        s.exec(`
          const tiles = [...document.querySelectorAll('[data-mini-render]')];
          const near = tiles.filter((t) => t.hasAttribute('data-near'));
          const text = near[0] && near[0].querySelector('[data-layer-kind="text"] div');
          return tiles.length && near.length && text ? { tiles: tiles.length, near: near.length, text: text.textContent,
            dir: text.getAttribute('dir'), font: getComputedStyle(text).fontFamily } : null;`),
      "the grid of renders",
    );
    assert.equal(drawn.tiles, pieces);
    assert.ok(drawn.near < pieces, `only tiles near the viewport draw (${drawn.near} of ${pieces})`);
    assert.equal(drawn.dir, "rtl");
    assert.match(drawn.font, /Tajawal/);
    assert.ok(drawn.text.trim().split(/\s+/).length <= 8, drawn.text);
    await readyForShot();
    screenshot(xvfb.display, "library-bible-grid");
  });

  test("a dated liturgy file follows a change of day", async () => {
    await click('button[aria-label="المكتبة"]');
    await clickText('[data-tour="col1"]', "ألحان وقداسات");
    await until(
      () => s.exec("return document.querySelectorAll('[data-liturgy-tree] [data-path]').length > 3;"),
      "the liturgy tree",
      20000,
    );
    await click('[data-liturgy-tree] [data-path="lib:/قراءات اليوم"]');
    const first = await until(async () => {
      const t = await text("[data-slides-title]");
      return t && t.startsWith("قراءات اليوم") ? t : null;
    }, "the day's readings in the slides column");
    const firstSlides = await s.exec(
      "return [...document.querySelectorAll('[data-vindex] p')].map((p) => p.textContent);",
    );
    assert.ok(firstSlides.length > 0);

    // Another day of the same month, picked in the calendar.
    await click('button[aria-label="اختيار اليوم"]');
    const chosen = await until(
      () =>
        s.exec(
          "const c = document.querySelector('[data-calendar-grid] [aria-pressed=\"true\"]'); return c && c.getAttribute('data-date-key');",
        ),
      "the chosen day",
    );
    const day = Number(chosen.slice(8));
    const other = `${chosen.slice(0, 8)}${String(day <= 14 ? day + 7 : day - 7).padStart(2, "0")}`;
    await click(`[data-calendar-grid] [data-date-key="${other}"]`);

    const second = await until(async () => {
      const t = await text("[data-slides-title]");
      return t && t !== first ? t : null;
    }, "the readings of the new day");
    assert.ok(second.startsWith("قراءات اليوم"), second);
    assert.equal(
      await s.exec("return !!document.querySelector('[data-vindex] [data-active]');"),
      false,
      "no slide selected after the reload",
    );
    const secondSlides = await s.exec(
      "return [...document.querySelectorAll('[data-vindex] p')].map((p) => p.textContent);",
    );
    assert.notDeepEqual(secondSlides, firstSlides);
    // The picker's button shows the new day and offers the way back to today.
    assert.ok(await s.exec("return !!document.querySelector('[data-today-chip]');"));

    await click('[data-content-column] button[title="عرض شبكة"]');
    await until(
      () => s.exec("return !!document.querySelector('[data-mini-render][data-near] [data-stage]');"),
      "the slides grid",
    );
    await readyForShot();
    screenshot(xvfb.display, "library-liturgy-grid");
  });

  test("the arrow held through a 500-slide grid reaches slides past the rendered window and shows them", async () => {
    await click('button[aria-label="المكتبة"]');
    await clickText('[data-tour="col1"]', "ألحان وقداسات");
    await click('[data-liturgy-tree] [data-path="lib:/الأجبية"]');
    await click('[data-liturgy-tree] [data-path="lib:/الأجبية/الأجبية كاملة"]');
    await click('[data-liturgy-tree] [data-path="lib:/الأجبية/الأجبية كاملة#part0"]');
    const count = await until(async () => {
      const n = Number(await text("[data-slide-count]"));
      return n >= 400 ? n : null;
    }, "the part's slides");
    await click('[data-content-column] button[title="عرض شبكة"]');
    await until(
      () => s.exec("return !!document.querySelector('[data-slides-body=grid] [data-mini-render][data-near]');"),
      "the grid",
    );
    await click('[data-vindex="0"] [data-mini-render]');
    await until(
      () => s.exec("return !!document.querySelector('[data-vindex=\"0\"] [aria-pressed=true]');"),
      "the first slide",
    );
    await s.exec("document.activeElement.blur(); return true;");
    const rendered = await s.exec("return document.querySelectorAll('[data-vindex]').length;");
    assert.ok(rendered < count / 4, `only a window of the ${count} slides is in the page (${rendered})`);
    const target = rendered + 40;

    // A held key: its repeats come 60 ms apart (steps closer than 50 ms count once), faster than the
    // grid scrolls smoothly to each.
    const repeat = [];
    for (let i = 0; i < target; i++)
      repeat.push(
        { type: "keyDown", value: KEYS.ArrowDown },
        { type: "keyUp", value: KEYS.ArrowDown },
        { type: "pause", duration: 60 },
      );
    await s.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: repeat }] });
    const seen = await until(
      () =>
        s.exec(
          `const body = document.querySelector('[data-slides-body]').getBoundingClientRect();
           const tile = document.querySelector('[data-vindex="' + arguments[0] + '"] [data-mini-render]');
           if (!tile || tile.getAttribute('aria-pressed') !== 'true') return null;
           const r = tile.getBoundingClientRect();
           return r.top >= body.top - 1 && r.bottom <= body.bottom + 1 && tile.hasAttribute('data-near')
             ? { top: r.top - body.top, rendered: document.querySelectorAll('[data-vindex]').length } : null;`,
          [target],
        ),
      `slide ${target + 1} selected and in view`,
      20000,
    );
    assert.ok(seen.rendered < count / 4, `the window moved rather than grew (${seen.rendered})`);
    // and the arrow up held the whole way back to the first
    await s.post("/actions", {
      actions: [
        {
          type: "key",
          id: "keyboard",
          actions: repeat.map((a) => (a.type === "pause" ? a : { ...a, value: KEYS.ArrowUp })),
        },
      ],
    });
    await until(
      () =>
        s.exec(
          `const body = document.querySelector('[data-slides-body]').getBoundingClientRect();
           const tile = document.querySelector('[data-vindex="0"] [data-mini-render]');
           if (!tile || tile.getAttribute('aria-pressed') !== 'true') return false;
           const r = tile.getBoundingClientRect();
           return r.top >= body.top - 1 && r.bottom <= body.bottom + 1;`,
        ),
      "the first slide in view again",
      20000,
    );
    await readyForShot();
    screenshot(xvfb.display, "library-grid-window");
  });

  test("the morning incense of a day chosen in the picker goes on air in Coptic, Arabic and English; the arrow steps it", async () => {
    const DAY = "2024-12-29"; // a Sunday of Kiahk, not today
    await click('button[aria-label="المكتبة"]');
    await clickText('[data-tour="col1"]', "ألحان وقداسات");
    // back to the top of the library by its first crumb (the case before left it inside the agpya)
    if (await page.exists(s, "button[data-crumb='0']")) await click("button[data-crumb='0']");
    await click('[data-liturgy-tree] [data-path="lib:/رفع بخور باكر"]');
    await until(async () => ((await text("[data-slides-title]")) ?? "").startsWith("رفع بخور باكر"), "the file opened");

    // The picker's months stepped back or on to the day's, and the day clicked.
    await click('button[aria-label="اختيار اليوم"]');
    for (let steps = 0; ; steps++) {
      assert.ok(steps < 240, "the day's month reached");
      const keys = await s.exec(
        "return [...document.querySelectorAll('[data-calendar-grid] [data-date-key]')].map((c) => c.getAttribute('data-date-key'));",
      );
      if (keys.includes(DAY)) break;
      const title = await text("[data-month-title]");
      await click(`button[aria-label="${keys[Math.floor(keys.length / 2)] > DAY ? "الشهر السابق" : "الشهر التالي"}"]`);
      await until(async () => (await text("[data-month-title]")) !== title, "the next month shown");
    }
    await click(`[data-calendar-grid] [data-date-key="${DAY}"]`);
    const title = await until(async () => {
      const t = await text("[data-slides-title]");
      return t && t.includes("20 كيهك 1741") ? t : null;
    }, "the file of that day");
    assert.ok(title.startsWith("رفع بخور باكر"), title);

    // The slides as a list again (the case before left the grid), the scene of the three columns
    // chosen, the first slide clicked and Enter.
    await click('[data-content-column] button[title="عرض قائمة"]');
    await click(`[role=tab][data-preset-id="${LITURGY.id}"]`);
    await until(
      () =>
        s
          .exec("return document.querySelector('[role=tab][aria-selected=true]')?.dataset.presetId;")
          .then((id) => id === LITURGY.id),
      "the scene chosen",
    );
    await click("[data-slides-body] [data-vindex='0'] button");
    await until(
      () => s.exec("return !!document.querySelector('[data-vindex=\"0\"] [data-active]');"),
      "the first slide selected",
    );
    await s.exec("document.activeElement && document.activeElement.blur(); return true;");
    await press("Enter");
    await until(
      async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes(LITURGY_OUT),
      "the output window",
    );

    const responses = liturgyResponses();
    /** The source's row of the console's selected slide (its tile shows the Arabic). */
    const selectedRow = async () => {
      const arabic = await until(
        () =>
          s.exec(
            "const p = document.querySelector('[data-slides-body] [data-active] p'); return p && p.innerText.trim();",
          ),
        "the selected slide's text",
      );
      const row = responses.find((r) => r[0] === arabic);
      assert.ok(row, `the slide "${arabic}" is a response of the source`);
      return row;
    };
    const onAir = async (what) => {
      const [arabic, coptic, , english] = await selectedRow();
      const want = { "txt-cop": coptic, "txt-ar": arabic, "txt-en": english };
      const layers = await until(async () => {
        const r = {};
        for (const id of Object.keys(want)) r[id] = await readLayer(s, LITURGY_OUT, id);
        return Object.entries(want).every(([id, t]) => r[id]?.text === t) ? r : null;
      }, `${what}: each column in its box`);
      assert.deepEqual(orderFaults(layers["txt-ar"], "rtl"), [], `${what}: the Arabic`);
      assert.deepEqual(orderFaults(layers["txt-en"], "ltr"), [], `${what}: the English`);
      assert.match(layers["txt-cop"].font, /^'?"?Coptic/, `${what}: the Coptic column's font`);
      for (const [id, r] of Object.entries(layers)) assert.ok(!clipped(r), `${what}: ${id} cut off`);
      // The Coptic face itself loaded in the output's page, not a fallback drawn in its place.
      const copticFace = await page.inWindow(
        s,
        LITURGY_OUT,
        "return [...document.fonts].filter((f) => f.family.replace(/[\"']/g, '') === 'Coptic').map((f) => f.status);",
      );
      assert.deepEqual(copticFace, ["loaded"], `${what}: the Coptic font`);
      return want;
    };
    const first = await onAir("the first slide");

    await press("ArrowDown");
    await until(
      () => s.exec("return !!document.querySelector('[data-vindex=\"1\"] [data-active]');"),
      "the second slide selected",
    );
    const second = await onAir("the second slide");
    assert.notDeepEqual(second, first);
    await page
      .inWindow(
        s,
        LITURGY_OUT,
        "const done = arguments[arguments.length - 1]; document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));",
      )
      .catch(() => {});
    screenshot(xvfb.display, "library-liturgy-on-air");
  });
});
