// The template editor and the presenter tools with a song on air in two floating windows: an
// edit in the editor reaches the outputs at once, undo and redo follow, the editor's keys never
// move or stop the live slide, saving writes templates.json; a countdown, an instruction text and
// a drawing reach the outputs at the same relative place whatever their canvas size; a picture by
// web address from a site without CORS headers shows.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  bridgeOk,
  finishOnboarding,
  hangStacks,
  mainPageReady,
  newSession,
  programPids,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "./lib/harness.mjs";
import { choosePath } from "./lib/fileChooser.mjs";
import * as page from "./lib/page.mjs";
import { floatingPreset, presetSettings, readJson, songShown, songsRead, writeFile } from "./lib/page.mjs";

// The undo history's coalescing gap, as the editor has it.
const COALESCE_MS = Number(
  /COALESCE_MS = (\d+)/.exec(readFileSync(join(import.meta.dirname, "../../web/editor/history.ts"), "utf8"))[1],
);

// Ceilings of the waits for the program: they bound a hang only, on a machine however busy.
const HANG_MS = 90000;

const SONG = {
  id: "s9001",
  title: "ترنيمة الراعي",
  verses: [["الرب راعيّ فلا يعوزني شيء"], ["في مراعٍ خضر يربضني"], ["يرد نفسي يهديني"]],
  chorus: ["هللويا هللويا للرب"],
};
const MAIN = floatingPreset("pr-main", "الشاشة العائمة");
const SMALL = floatingPreset("pr-small", "شاشة صغيرة", { canvasWidth: 1024, canvasHeight: 768 });

function prepare(root) {
  writeFile(root, "songs_db.json", { version: 7, songs: [SONG] });
  writeFile(root, "settings.json", presetSettings([MAIN, SMALL]));
}

let run, s;
const ok = (cmd, args = {}) => bridgeOk(s, cmd, args);

const byCss = (css, ms) => page.byCss(s, css, ms);
const byXpath = (xp, ms) => page.byXpath(s, xp, ms);
const click = (id) => page.clickElement(s, id);
const clickCss = async (css) => click(await byCss(css));
const clickText = async (text, tag) => page.clickText(s, text, { tag });
const exists = (css) => page.exists(s, css);
const press = (keys, mods) => page.press(s, keys, mods);
const drag = (points) => page.drag(s, points);
const consoleShot = (name) => page.pageShot(s, name);
const inOutput = (label, script, args) => page.inWindow(s, label, script, args);

const LAYER_IN_OUTPUT = `
  const el = [...document.querySelectorAll('[data-output-page] [data-layer-id]')]
    .find((e) => e.innerText.trim() === arguments[0]);
  if (!el) return null;
  const inner = el.closest('[data-canvas-inner]').getBoundingClientRect();
  const r = el.getBoundingClientRect();
  const cs = getComputedStyle(el);
  return { left: parseFloat(el.style.left), color: cs.color, font: cs.fontFamily,
           rel: (r.left - inner.left) / inner.width };`;
const SLIDE_IN_OUTPUT = `
  const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
  return el ? el.innerText.trim() : null;`;

const templatesFile = () => readJson(run.dataRoot, "templates.json");
const isLive = () => s.exec("return document.querySelector('[data-testid=output-preview]')?.dataset.live === 'true';");

before(async () => {
  // The in-place edit takes a double click; on a busy machine the driver's two presses can come
  // further apart than GTK's usual 400 ms, as a slow hand's do on a desktop set to allow it.
  run = await startProgram({ prepare, gtkSettings: { "gtk-double-click-time": 2000 } });
  s = run.s;
  await ok("plugin:window|set_size", { label: "main", width: 1760, height: 1000 });
  await songsRead(run.dataRoot);
  await switchToLabel(s, "main");
  await songShown(s);
  await finishOnboarding(s);
  // Both scenes on air with the song's first slide.
  await press(["Enter"]);
  await until(
    async () => (await ok("plugin:window|get_all_windows")).includes("output-pr-main"),
    "the output",
    HANG_MS,
  );
  await until(() => inOutput("output-pr-main", SLIDE_IN_OUTPUT), "the slide on air", HANG_MS);
});

after(() => teardown(run ?? {}));

describe("template editor", () => {
  let slideOnAir;

  test("an edit reaches the output at once; undo and redo follow it there", async () => {
    slideOnAir = await inOutput("output-pr-main", SLIDE_IN_OUTPUT);
    await clickText("تحرير");
    await byCss("[data-template-editor]");
    await clickCss("[data-palette-tile='نص']");
    // The new text is in front, selected, and on air.
    await until(() => exists("[data-editor-layer][data-selected]"), "the new layer selected");
    const [front, selected] = await s.exec(
      "return [document.querySelector('[data-layer-row]').dataset.layerRow, document.querySelector('[data-editor-layer][data-selected]').dataset.editorLayer];",
    );
    assert.equal(front, selected, "the new layer is first in the list");
    await until(() => inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"]), "the new text on air");

    // A device font from the host's own list.
    const fonts = await ok("list_system_fonts");
    assert.ok(fonts.length > 0, "the host lists fonts");
    await clickCss("button[title='الخط']");
    await byXpath(`//p[starts-with(normalize-space(.), "خطوط الجهاز (")]`, HANG_MS);
    const device = await s.exec(
      "const suggested = new Set(arguments[0]); return [...document.querySelectorAll('[data-font-list] [data-font-name]')].map((b) => b.dataset.fontName).find((n) => !suggested.has(n)) ?? null;",
      [
        [
          "Tajawal",
          "Cairo",
          "Amiri",
          "Almarai",
          "Changa",
          "El Messiri",
          "Lateef",
          "Scheherazade New",
          "Noto Naskh Arabic",
          "Noto Kufi Arabic",
          "Arial",
          "Georgia",
          "Tahoma",
          "Times New Roman",
          "Verdana",
        ],
      ],
    );
    assert.ok(device && fonts.includes(device), `a device font in the list: ${device}`);
    await consoleShot("editor-font-list");
    await clickCss(`[data-font-list] [data-font-name="${device}"]`);
    await until(
      async () => (await inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"]))?.font.includes(device),
      "the device font on air",
    );

    // Edits closer together than the undo history's gap are one step: the colour is its own once
    // the gap has passed on the page's own clock. A page's timers of one delay fire in the order
    // they were set, so one set now fires after the history's, however late both run.
    await s.exec(
      "window.__gapPassed = false; setTimeout(() => (window.__gapPassed = true), arguments[0]); return true;",
      [COALESCE_MS],
    );
    await until(() => s.exec("return window.__gapPassed === true;"), "the undo history's gap past");
    await clickCss("button[title='اللون']");
    await clickCss("[data-swatch-grid='ألوان'] button[title='#ef4444']");
    const red = "rgb(239, 68, 68)";
    await until(
      async () => (await inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"]))?.color === red,
      "red on air",
    );
    const layer = await inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"]);
    assert.ok(layer.font.includes(device));

    // Undo and redo from the keyboard, seen on the output.
    await s.exec("document.activeElement?.blur(); return true;");
    await press(["z"], ["Control"]);
    await until(
      async () => (await inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"]))?.color === "rgb(255, 255, 255)",
      "the colour undone on air",
    );
    assert.ok((await inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"])).font.includes(device), "the font stays");
    await press(["y"], ["Control"]);
    await until(
      async () => (await inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"]))?.color === red,
      "redone on air",
    );
  });

  test("arrows nudge the layer and Escape deselects, while the output keeps its slide and stays live", async () => {
    const before = await inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"]);
    await press(["ArrowRight", "ArrowRight", "ArrowRight"]);
    await until(
      async () => (await inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"]))?.left === before.left + 12,
      "moved by 12 on air",
    );
    await press(["Escape"]);
    await until(async () => !(await exists("[data-editor-layer][data-selected]")), "deselected");
    // The layer picked again and nudged back: that change reaches the output after any slide
    // change the keys before it caused, and none may.
    const layerId = await s.exec(
      "return [...document.querySelectorAll('[data-editor-layer]')].find((e) => e.innerText.trim() === 'نص جديد')?.dataset.editorLayer;",
    );
    await click(await byCss(`[data-editor-layer='${layerId}']`));
    await until(() => exists(`[data-editor-layer='${layerId}'][data-selected]`), "the layer picked again");
    await press(["ArrowLeft", "ArrowLeft", "ArrowLeft"]);
    await until(
      async () => (await inOutput("output-pr-main", LAYER_IN_OUTPUT, ["نص جديد"]))?.left === before.left,
      "moved back on air",
    );
    assert.equal(await inOutput("output-pr-main", SLIDE_IN_OUTPUT), slideOnAir, "the slide on air did not move");
    assert.equal(await isLive(), true, "still live");
    assert.equal(await exists("[role=alertdialog]"), false, "no stop confirmation");
    await consoleShot("editor-canvas");
  });

  test("save and close writes the layer to templates.json", async () => {
    await clickCss("[data-template-editor] header button.bg-primary");
    await until(async () => !(await exists("[data-template-editor]")), "the editor closed");
    const saved = await until(() => {
      try {
        const t = templatesFile().templates?.find((x) => x.id === "tpl-dark");
        return t?.layers.find((l) => l.staticText === "نص جديد" && l.color === "#ef4444") ?? null;
      } catch {
        return null;
      }
    }, "the layer in templates.json");
    assert.equal(saved.type, "text");
  });
});

// A 2 × 2 red PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==",
  "base64",
);

const TIMER_IN_OUTPUT =
  "const t = document.querySelector('[data-timer-overlay]'); return t ? t.innerText.trim() : null;";
const RECORD_TIMER_LABELS = `
  window.__timerLabels = [];
  const note = () => {
    const t = document.querySelector('[data-timer-overlay]');
    const v = t ? t.innerText.trim() : null;
    const l = window.__timerLabels;
    if (v && l[l.length - 1] !== v) l.push(v);
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  note();
  return true;`;
const STROKE_IN_OUTPUT = `
  const svg = document.querySelector('[data-output-page] [data-draw-overlay]');
  const path = svg && svg.querySelector('path');
  if (!path) return null;
  const r = svg.getBoundingClientRect();
  const pts = path.getAttribute('d').match(/-?\\d+(\\.\\d+)?/g).map(Number);
  const vb = svg.viewBox.baseVal;
  return { first: [pts[0] / vb.width, pts[1] / vb.height], last: [pts[pts.length - 2] / vb.width, pts[pts.length - 1] / vb.height], w: vb.width, h: vb.height, shown: r.width > 0 };`;

describe("presenter tools", () => {
  test("a one-minute countdown shows 01:00, 00:59, 00:58 on the output and leaves it on pause", async () => {
    await clickCss("button[title='المؤقت']");
    await byCss("[data-tools-overlay=timer]");
    await clickText("تنازلي ↓");
    await clickText("1 د");
    await until(
      async () => (await s.exec("return document.querySelector('[data-timer-label]').innerText;")) === "01:00",
      "01:00 in the panel",
    );
    // Every label the output draws, recorded in the output itself: looking from here now and then
    // could miss a second on a busy machine.
    await inOutput("output-pr-main", RECORD_TIMER_LABELS);
    await clickText("تشغيل");
    await until(async () => !(await exists("[data-tools-overlay]")), "the panel closed");
    const seen = await until(
      async () => {
        const labels = await inOutput("output-pr-main", "return window.__timerLabels;");
        return labels.includes("00:58") && labels;
      },
      "00:58 on the output",
      30000,
    );
    const upTo = seen.slice(0, seen.indexOf("00:58") + 1);
    assert.deepEqual(upTo.slice(-2), ["00:59", "00:58"], `labels seen: ${seen}`);
    assert.ok(
      upTo.slice(0, -2).every((l) => l === "01:00"),
      `labels seen: ${seen}`,
    );
    await clickCss("button[title='المؤقت']");
    await clickText("إيقاف مؤقت");
    await until(async () => (await inOutput("output-pr-main", TIMER_IN_OUTPUT)) === null, "the timer off the output");
    const held = await s.exec("return document.querySelector('[data-timer-label]').innerText;");
    // A timer of our own in the page, due after the ticker's next second: a tick still running
    // would come before it (the page runs its timers in the order they fall due).
    const later = await s.execAsync(
      "const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done(document.querySelector('[data-timer-label]').innerText)), 1100);",
    );
    assert.equal(later, held, "paused");
    await clickCss("[data-tools-overlay] header button[aria-label='إغلاق']");
    await until(async () => !(await exists("[data-tools-overlay]")), "the panel closed");
    await page.settled(s);
  });

  test("an instruction with bold text and a pasted image with a handler shows bold text and no image", async () => {
    await clickCss("button[title='التعليمات']");
    const area = await byCss("[data-instruction-editor]");
    await click(area);
    await s.post(`/element/${area}/value`, { text: "قفوا للصلاة" });
    await s.exec(
      "const a = document.querySelector('[data-instruction-editor]'); const r = document.createRange(); r.selectNodeContents(a); const sel = getSelection(); sel.removeAllRanges(); sel.addRange(r); return true;",
    );
    await clickCss("button[title='غامق']");
    // A paste of markup from elsewhere, as the browser inserts it.
    await s.exec(
      "const a = document.querySelector('[data-instruction-editor]'); a.focus(); const sel = getSelection(); sel.collapse(a, a.childNodes.length); document.execCommand('insertHTML', false, '<img src=x onerror=\"window.__pwned=1\">'); return true;",
    );
    await clickText("عرض");
    const shown = await until(
      () =>
        inOutput(
          "output-pr-main",
          "const o = document.querySelector('[data-instruction-overlay] .instruction-html'); if (!o) return null; const b = [...o.querySelectorAll('*')].find((e) => e.textContent.includes('قفوا') && parseInt(getComputedStyle(e).fontWeight) >= 700); return { text: o.innerText.trim(), bold: !!b, img: !!o.querySelector('img'), pwned: !!window.__pwned };",
        ),
      "the instruction on air",
    );
    assert.equal(shown.text, "قفوا للصلاة");
    assert.equal(shown.bold, true);
    assert.equal(shown.img, false);
    assert.equal(shown.pwned, false);
    await clickCss("button[title='التعليمات']");
    await clickText("إيقاف العرض");
    await clickCss("[data-tools-overlay] header button[aria-label='إغلاق']");
    await until(async () => !(await exists("[data-tools-overlay]")), "the panel closed");
    await page.settled(s);
  });

  test("a stroke drawn across the stage appears at the same relative place on a 1024 × 768 output", async () => {
    await clickCss("button[title='بث باقي الشاشات']");
    await until(
      async () => (await ok("plugin:window|get_all_windows")).includes("output-pr-small"),
      "the second output",
      HANG_MS,
    );
    await clickCss("button[title='الرسم']");
    const stage = await byCss("[data-drawing-surface]");
    await page.settled(s);
    const r = await s.exec(
      "const r = document.querySelector('[data-drawing-surface]').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };",
    );
    assert.ok(stage && r.w > 100);
    const from = { x: r.x + r.w * 0.2, y: r.y + r.h * 0.3 };
    const to = { x: r.x + r.w * 0.7, y: r.y + r.h * 0.6 };
    const path = Array.from({ length: 8 }, (_, i) => ({
      x: from.x + ((to.x - from.x) * i) / 7,
      y: from.y + ((to.y - from.y) * i) / 7,
    }));
    await drag(path);
    await until(
      async () => (await s.exec("return document.querySelectorAll('[data-drawing-surface] path').length;")) === 1,
      "the stroke on the stage",
    );
    await consoleShot("tools-drawing");
    await clickText("عرض على الشاشة");
    await until(async () => !(await exists("[data-tools-overlay]")), "the panel closed");
    const near = (a, b) => Math.abs(a - b) <= 0.02;
    for (const label of ["output-pr-main", "output-pr-small"]) {
      const got = await until(() => inOutput(label, STROKE_IN_OUTPUT), `the stroke on ${label}`);
      assert.ok(got.shown);
      assert.ok(near(got.first[0], 0.2) && near(got.first[1], 0.3), `${label} start ${got.first}`);
      assert.ok(near(got.last[0], 0.7) && near(got.last[1], 0.6), `${label} end ${got.last}`);
      if (label === "output-pr-small") assert.deepEqual([got.w, got.h], [1024, 768]);
    }
  });
});

describe("template media and closing", () => {
  let mediaFolder;
  test("an image picked through the file chooser lands in template-media and shows on the output", async () => {
    const picture = join(run.dataRoot, "exchange", "picture.png");
    mkdirSync(join(run.dataRoot, "exchange"), { recursive: true });
    writeFileSync(picture, PNG);
    await clickText("تحرير");
    await byCss("[data-template-editor]");
    await clickCss("[data-palette-tile='صورة']");
    await clickCss("button[title='مصدر الصورة']");
    await clickText("رفع");
    await choosePath(run.xvfb.display, () => clickText("اختيار من الجهاز"), picture, { title: "اختيار ملف" });
    const src = await until(
      () =>
        inOutput(
          "output-pr-main",
          "const i = document.querySelector('[data-output-page] [data-layer-id] img'); return i && i.complete && i.naturalWidth === 2 ? i.src : null;",
        ),
      "the picture on the output",
      HANG_MS,
    );
    const m = /\/file(\/.*template-media)\/([0-9a-f]{16}\.png)$/.exec(src);
    assert.ok(m, src);
    const folder = decodeURIComponent(m[1]);
    assert.ok(folder.startsWith(run.dataRoot), folder);
    assert.deepEqual(readdirSync(folder), [m[2]]);
    mediaFolder = folder;
    await clickCss("[data-template-editor] header button.bg-primary");
    await until(() => {
      try {
        return templatesFile()
          .templates.find((t) => t.id === "tpl-dark")
          .layers.some((l) => l.type === "image" && l.imageUrl);
      } catch {
        return false;
      }
    }, "the picture saved");
  });

  test("closing with unsaved changes asks over the editor's card; cancel keeps the edit, discard drops it", async () => {
    const rows = () => s.exec("return document.querySelectorAll('[data-layer-row]').length;");
    await clickText("تحرير");
    await byCss("[data-layer-row]");
    const rowsBefore = await rows();
    await clickCss("[data-palette-tile='دائرة']");
    await until(() => exists("[data-editor-layer][data-selected]"), "the new shape selected");
    const close = "[data-template-editor] header button[title='إغلاق']";
    await clickCss(close);
    await byCss("[role=alertdialog][aria-label='تغييرات غير محفوظة']");
    // the question's scrim covers the editor's card, not the window around it
    const boxes = await s.exec(`
      const q = document.querySelector("[role=alertdialog][aria-label='تغييرات غير محفوظة']");
      const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); };
      const c = q.parentElement.parentElement, r = c.getBoundingClientRect();
      // inside the card's border, as a layer at inset 0 of it
      const inner = [r.left + c.clientLeft, r.top + c.clientTop, c.clientWidth, c.clientHeight].map(Math.round);
      return { scrim: box(q.parentElement), card: inner, text: q.innerText };`);
    assert.deepEqual(boxes.scrim, boxes.card);
    assert.match(boxes.text, /هل تريد حفظ التغييرات قبل الإغلاق؟/);
    await consoleShot("editor-unsaved-question");
    await click(await byXpath(`//*[@role="alertdialog"]//button[normalize-space(.)="إلغاء"]`));
    await until(async () => !(await exists("[role=alertdialog]")), "the question gone");
    assert.equal(await exists("[data-template-editor]"), true, "the editor stays open");
    await clickCss(close);
    await clickText("تجاهل التغييرات", "button");
    await until(async () => !(await exists("[data-template-editor]")), "the editor closed");
    // opened again, it holds what it held before the shape was added, and closes without asking
    await clickText("تحرير");
    await byCss("[data-layer-row]");
    assert.equal(await rows(), rowsBefore);
    await clickCss(close);
    await until(async () => !(await exists("[data-template-editor]")), "the clean editor closed");
  });

  test("closing the console during an in-place edit ends the program with the text saved", async () => {
    await clickText("تحرير");
    await byCss("[data-template-editor]");
    const id = await s.exec(
      "const t = [...document.querySelectorAll('[data-editor-layer]')].find((e) => e.innerText.trim() === 'نص جديد'); return t && t.dataset.editorLayer;",
    );
    assert.ok(id);
    // Near its left end (the picture added in front covers the middle), once the editor has slid
    // in and that point is the layer's own.
    const box = await page.restingPoint(s, await byCss(`[data-editor-layer='${id}']`), { fx: 0.12 });
    await page.doubleClick(s, box);
    const area = await byCss("[data-inplace-editor]");
    await s.post(`/element/${area}/value`, { text: "نص محفوظ" });
    const typed = await s.exec("return document.querySelector('[data-inplace-editor]').value;");
    assert.match(typed, /نص محفوظ/);
    assert.equal(await exists("[data-inplace-editor]"), true, "still typing when the console closes");
    const [pid] = await until(() => (programPids(run.driver).length ? programPids(run.driver) : null), "program pid");
    await s.exec(
      "setTimeout(() => fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': 'plugin:window|close', 'Content-Type': 'application/json' }, body: JSON.stringify({ label: 'main' }) }), 50); return true;",
    );
    await until(() => !programPids(run.driver).includes(pid), "program ended", HANG_MS).catch((e) => {
      // Where the program stuck: its threads' stacks beside the screenshots.
      const stacks = hangStacks(run.driver.base);
      throw new Error(`${e.message}${stacks ? ` (stacks in ${stacks})` : ""}`);
    });
    await s.close();
    const layer = templatesFile()
      .templates.find((t) => t.id === "tpl-dark")
      .layers.find((l) => l.id === id);
    assert.equal(layer.staticText, typed);
  });

  test("after a restart the picked image still shows on the output", async () => {
    await s.close();
    s = await newSession(run.driver, run.dataRoot);
    run.s = s;
    await mainPageReady(s);
    await switchToLabel(s, "main");
    await songShown(s);
    await press(["Enter"]);
    await until(isLive, "the scene on air after the restart", HANG_MS).catch(async (e) => {
      const where = await s.exec(
        "const a = document.activeElement; return { focus: a && (a.outerHTML || '').slice(0, 160), dialogs: [...document.querySelectorAll('[role=dialog],[role=alertdialog]')].map((d) => d.innerText.slice(0, 80)) };",
      );
      throw new Error(`${e.message}; the console had ${JSON.stringify(where)}`);
    });
    await until(
      async () => (await ok("plugin:window|get_all_windows")).includes("output-pr-main"),
      "the output",
      HANG_MS,
    );
    // A miss says what the output showed instead.
    const PICTURE = `const i = document.querySelector('[data-output-page] [data-layer-id] img');
      if (i && i.complete && i.naturalWidth === 2) return true;
      return { img: i && { src: i.src, complete: i.complete, width: i.naturalWidth },
               layers: [...document.querySelectorAll('[data-output-page] [data-layer-id]')].map((e) => e.dataset.layerId),
               text: document.body.innerText.slice(0, 200) };`;
    let seen;
    const ok2 = await until(
      async () => {
        seen = await inOutput("output-pr-main", PICTURE);
        return seen === true;
      },
      "the picture on the output after the restart",
      HANG_MS,
    ).catch((e) => {
      throw new Error(`${e.message}; the output showed ${JSON.stringify(seen)}`);
    });
    assert.equal(ok2, true);
    assert.equal(readdirSync(mediaFolder).length, 1, "the stored copy is reused");
  });

  test("a picture by web address from a site that lets no other page read it shows in the editor and on the output", async () => {
    // A photo site as most are: the picture with no Access-Control-Allow-Origin header.
    const asked = [];
    const site = createServer((req, res) => {
      asked.push(req.headers["user-agent"]);
      res.writeHead(200, { "Content-Type": "image/png", "Content-Length": PNG.length });
      res.end(PNG);
    });
    await new Promise((r) => site.listen(0, "127.0.0.1", r));
    try {
      const url = `http://127.0.0.1:${site.address().port}/photos/cross.png`;
      await clickText("تحرير");
      await byCss("[data-template-editor]");
      await clickCss("[data-palette-tile='صورة']");
      await clickCss("button[title='مصدر الصورة']");
      // a new picture opens on the link tab
      const field = await byCss("input[placeholder='https://...']");
      await s.post(`/element/${field}/value`, { text: url });
      const SHOWN = `const i = [...document.querySelectorAll(arguments[0])].find((e) => e.src === arguments[1]);
        return i && i.complete && i.naturalWidth === 2 ? i.naturalHeight : null;`;
      assert.equal(await until(() => s.exec(SHOWN, ["img", url]), "the picture in the editor", HANG_MS), 2);
      assert.equal(
        await until(
          () => inOutput("output-pr-main", SHOWN, ["[data-output-page] [data-layer-id] img", url]),
          "the picture on the output",
          HANG_MS,
        ),
        2,
      );
      // the program read it, not the page
      assert.ok(asked.includes("Zelmora"), JSON.stringify(asked));
      await consoleShot("editor-web-picture");
      await clickCss("[data-template-editor] header button[title='إغلاق']");
      await clickText("تجاهل التغييرات", "button");
      await until(async () => !(await exists("[data-template-editor]")), "the editor closed");
    } finally {
      site.closeAllConnections();
      await new Promise((r) => site.close(r));
    }
  });
});
