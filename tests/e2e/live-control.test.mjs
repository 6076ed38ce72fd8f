// The live column driven by clicks: a new scene put on air in a floating window, the preview and
// the strip following it, black mode and stop; a scene file exported and imported through the
// real file dialogs, a bad file refused, and the imported scenes kept across a restart; the
// first row fitting the column of the first 800 × 600 window, on air and off.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { bridgeOk, finishOnboarding, newSession, screenshot, startProgram, teardown, until } from "./lib/harness.mjs";
import { choosePath } from "./lib/fileChooser.mjs";
import { liveRowFaults } from "./lib/liveRow.mjs";
import * as page from "./lib/page.mjs";

let xvfb, driver, dataRoot, s;
let presetId;
const settingsPath = () => join(page.filesDir(dataRoot), "settings.json");
const exchange = () => join(dataRoot, "exchange");

const byCss = (css) => page.byCss(s, css);
const byText = (text, tag = "button") => page.byText(s, text, { tag, contains: true });
const click = (id) => page.clickElement(s, id);
const clickCss = async (css) => click(await byCss(css));
const clickText = async (text, tag = "button") => click(await byText(text, tag));
const text = (css) => page.innerTextOf(s, css);
const exists = (css) => page.exists(s, css);
const stripButtons = () =>
  s.exec(`return [...document.querySelectorAll('button')].map((b) => b.innerText.trim())
    .filter((t) => /^(بث الكل|إيقاف الكل|بث جميع الشاشات) \\(\\d+\\)$/.test(t));`);
const ok = (cmd, args = {}) => bridgeOk(s, cmd, args);
/** A WebDriver screenshot of the console page alone. */
const consoleShot = (name) => page.pageShot(s, name);
const savedSettings = () => readFileSync(settingsPath(), "utf8");
const zoomThereAndBack = () => page.zoomThereAndBack(s, dataRoot);

const outputText = (label) =>
  page.inWindow(
    s,
    label,
    "return { text: document.body.innerText, black: !!document.querySelector('[data-black-screen]') };",
  );

/** Opens the file chooser titled `title` with a click on `css`, then types the full path and confirms. */
const throughFileDialog = (css, title, path, saving) =>
  choosePath(xvfb.display, () => clickCss(css), path, { title, saving });

function readSettings() {
  return JSON.parse(readFileSync(settingsPath(), "utf8"));
}

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram({ prepare: (root) => page.zoomOne(root) }));
  mkdirSync(exchange(), { recursive: true });
  await ok("plugin:window|set_size", { label: "main", width: 1760, height: 1000 });
  await byCss("[data-testid=live-control-panel]");
  assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
  await until(() => exists("[data-song-id]"), "songs in the library", 20000);
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

describe("live control", () => {
  test("a new scene goes on air in a floating window and the console follows it", async () => {
    await clickCss("button[aria-label='إضافة مشهد']");
    const tab = await byText("إعداد جديد", "div[@role='tab' and @aria-selected='true']");
    presetId = await s.exec("return document.querySelector('[role=tab][aria-selected=true]').dataset.presetId;");
    assert.ok(tab && presetId);

    await clickCss("[data-testid=screen-target-button]");
    await byText("لا توجد شاشات إضافية", "p");
    await consoleShot("live-control-target-menu");
    await clickText("نافذة عائمة");
    assert.match(await text("[data-testid=screen-target-button]"), /نافذة عائمة/);
    await clickCss("[data-testid=transition-picker]");
    await byText("تلاشي", "div[@role='menu']//button").catch(() => null);
    await consoleShot("live-control-transitions");
    await clickCss("[data-testid=transition-picker]");
    await clickCss("[data-testid=template-picker]");
    await byText("إنشاء قالب جديد");
    await consoleShot("live-control-template-menu");
    await clickText("داكن كلاسيك", "div[@role='menu']//button");
    assert.match(await text("[data-testid=template-picker]"), /داكن كلاسيك/);

    await clickCss("[data-song-id] button");
    await clickCss("[data-vindex='0'] button");
    const slideText = await until(
      () => s.exec("const t = document.querySelector('[data-vindex=\"0\"]'); return t && t.innerText.trim();"),
      "slide text",
    );
    const firstLine = slideText
      .split("\n")
      .map((l) => l.trim())
      .filter((l) => l && !/^\d+$/.test(l))[0];

    await clickCss("[data-testid=go-live]");
    await until(async () => /إيقاف البث/.test(await text("[data-testid=go-live]")), "the stop face");
    const label = `output-${presetId}`;
    await until(async () => (await ok("plugin:window|get_all_windows")).includes(label), "the output window");
    await until(
      async () => (await ok("plugin:window|title", { label })) === "Zelmora — إعداد جديد",
      "the window title",
    );
    await until(async () => (await outputText(label)).text.includes(firstLine), "the slide text in the output", 15000);

    assert.equal(await s.exec("return document.querySelector('[data-testid=output-preview]').dataset.live;"), "true");
    assert.match(await text("[data-testid=output-preview]"), /LIVE/);
    assert.ok((await text("[data-testid=output-preview]")).includes(firstLine));
    assert.deepEqual(await stripButtons(), ["بث الكل (1)", "إيقاف الكل (1)"]);
    const clock1 = await until(() => text("[data-testid=live-clock]"), "the session clock");
    await until(async () => (await text("[data-testid=live-clock]")) !== clock1, "the clock running", 5000);
    // Every live badge pulses in step from the timeline's zero, held between its steps.
    const pulses = await s.exec(
      `return document.getAnimations().filter((a) => a.animationName === 'live-pulse')
         .map((a) => ({ start: a.startTime, easing: getComputedStyle(a.effect.target).animationTimingFunction }));`,
    );
    assert.ok(pulses.length >= 2, JSON.stringify(pulses));
    for (const p of pulses) assert.deepEqual(p, { start: 0, easing: pulses[0].easing });
    assert.match(pulses[0].easing, /^step-end$|^steps\(1(, (end|jump-end))?\)$/);

    await page.settled(s);
    await consoleShot("live-control-console");
    screenshot(xvfb.display, "live-control-screen");

    // The footer's next moves the output on.
    const before = (await outputText(label)).text;
    const previewFirst = await text("[data-testid=output-preview]");
    await clickCss("button[aria-label='الشريحة التالية']");
    await until(async () => (await outputText(label)).text !== before, "the next slide in the output");
    assert.match(await text("[data-testid=slide-counter]"), /الشريحة 2 \//);
    // The preview follows in a render of its own: it is compared once it shows slide 2, at rest.
    await until(async () => (await text("[data-testid=output-preview]")) !== previewFirst, "slide 2 in the preview");
    await page.settled(s);

    // Black mode: the output goes black, the preview keeps the text and says so.
    const previewBefore = await text("[data-testid=output-preview]");
    await clickCss("button[aria-label='شاشة سوداء']");
    await until(() => exists("[data-testid=mode-note]"), "the amber note");
    await until(async () => (await outputText(label)).black, "a black output");
    assert.equal(await text("[data-testid=output-preview]"), previewBefore);
    await page.settled(s);
    await consoleShot("live-control-black-console");
    await clickCss("button[aria-label='المحتوى الحالي']");

    // Stop: the window is parked, one strip button, no clock.
    await clickCss("[data-testid=go-live]");
    await until(async () => /بث الشاشة/.test(await text("[data-testid=go-live]")), "the go-live face");
    await until(async () => (await ok("plugin:window|is_visible", { label })) === false, "the output hidden");
    assert.deepEqual(await stripButtons(), ["بث جميع الشاشات (2)"]);
    assert.equal(await exists("[data-testid=live-clock]"), false);
  });

  test("a scene file goes out and comes back through the file dialogs", async () => {
    const file = join(exchange(), "scenes.zlmsn");
    await throughFileDialog("button[aria-label='تصدير إعداد المشاهد']", "تصدير إعداد المشاهد", file, true);
    const exported = await until(() => existsSync(file) && JSON.parse(readFileSync(file, "utf8")), "the exported file");
    assert.equal(exported.version, 1);
    assert.deepEqual(
      exported.outputPresets.map((p) => p.id),
      ["pr-main", presetId],
    );

    // Delete the new scene through its tab.
    await clickCss(`[data-preset-id='${presetId}']`);
    await clickCss(`[data-preset-id='${presetId}'] button[aria-label='حذف المشهد']`);
    await clickText("حذف", "div[@role='alertdialog']//button");
    await until(async () => !(await exists(`[data-preset-id='${presetId}']`)), "the tab gone");
    await until(() => !readSettings().outputPresets.some((p) => p.id === presetId), "the deletion saved");

    await throughFileDialog("button[aria-label='استيراد إعداد المشاهد']", "استيراد إعداد المشاهد", file, false);
    await until(() => exists(`[data-preset-id='${presetId}']`), "the tab back");
    assert.equal(await exists("[role=tab] [title='مباشر']"), false, "nothing live");
    assert.ok(!(await ok("plugin:window|get_all_windows")).includes(`output-${presetId}`), "no output window");
    const saved = await until(() => {
      const f = readSettings();
      return f.outputPresets.some((p) => p.id === presetId) && f;
    }, "settings.json holding the scenes");
    assert.deepEqual(
      saved.outputPresets.map((p) => [p.id, p.isLive]),
      [
        ["pr-main", false],
        [presetId, false],
      ],
    );
  });

  test("a bad scene file is refused with a snack and changes nothing", async () => {
    const bad = join(exchange(), "bad.zlmsn");
    const exported = JSON.parse(readFileSync(join(exchange(), "scenes.zlmsn"), "utf8"));
    exported.outputPresets[1].id = "x&role=output";
    writeFileSync(bad, JSON.stringify(exported));
    // Once a change of ours has been saved, no earlier one is still on its way to the file.
    await zoomThereAndBack();
    const before = savedSettings();
    await throughFileDialog("button[aria-label='استيراد إعداد المشاهد']", "استيراد إعداد المشاهد", bad, false);
    const snack = await until(() => text("[data-testid=snack]"), "the snack");
    assert.match(snack, /تعذّر استيراد إعداد المشاهد/);
    // A save the refused file caused would reach the file no later than one of ours made after
    // it: the file may differ from before only by our zoom steps.
    for (const text of await zoomThereAndBack()) assert.ok(page.sameBesideZoom(text, before), "settings.json changed");
    assert.equal(savedSettings(), before, "settings.json unchanged byte for byte");
  });

  test("a restart keeps the imported scenes", async () => {
    await page.endProgram(s, driver);
    s = await newSession(driver, dataRoot);
    await byCss("[data-testid=live-control-panel]");
    await until(() => exists(`[data-preset-id='${presetId}']`), "the imported scene after the restart", 20000);
    assert.equal(await s.exec("return document.querySelectorAll('[role=tab]').length;"), 2);
  });

  test("in the first 800 × 600 window the first row fits its column, on air and off", async () => {
    await ok("plugin:window|set_size", { label: "main", width: 800, height: 600 });
    await until(() => s.exec("return window.innerWidth === 800 && window.innerHeight === 600;"), "an 800 × 600 window");
    const faults = () => s.exec(`return (${liveRowFaults})();`);
    const face = (pattern, what) => until(async () => pattern.test(await text("[data-testid=go-live]")), what, 15000);
    // The first scene holds the current screen, which no other scene can take.
    await clickCss("[role=tab][data-preset-id='pr-main']");
    await byCss("[role=tab][data-preset-id='pr-main'][aria-selected=true]");
    const targets = [
      { label: "الشاشة الحالية", link: false },
      { label: "شاشة عن بُعد", link: true },
    ];
    for (const { label, link } of targets) {
      await clickCss("[data-testid=screen-target-button]");
      await clickText(label, "div[@role='menu']//button");
      // (its text, shown or not: a narrow button shows its icon alone)
      await until(
        async () => (await page.textOf(s, "[data-testid=screen-target-button]")).includes(label),
        `aimed at ${label}`,
      );
      // Aiming at the remote screen opens its link dialog.
      if (link) {
        await byCss("[data-testid=remote-screen-popup]");
        await page.press(s, ["Escape"]);
        await until(async () => !(await exists("[data-testid=remote-screen-popup]")), "the link dialog closed");
      }
      assert.equal(await exists("[data-tour=col3-live] [aria-label='ربط الشاشة عن بُعد']"), link);
      assert.deepEqual(await faults(), [], `${label}, off air`);
      // On air the output may cover the console: go-live is pressed in the page.
      const press = () => s.exec("document.querySelector('[data-testid=go-live]').click(); return true;");
      await press();
      await face(/إيقاف البث/, "the stop face");
      assert.deepEqual(await faults(), [], `${label}, on air`);
      await press();
      await face(/بث الشاشة/, "the go-live face");
    }
  });
});
