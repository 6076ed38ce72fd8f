// The settings panel in the real program: a theme and a number-jump switch chosen by clicks land in
// the settings file through the close path and are back after a restart. The zoom control stands
// out in each theme; an error of the console's own code is kept with its place for problem reports.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  clickCss,
  finishOnboarding,
  mainPageReady,
  newSession,
  programPids,
  alive,
  screenshot,
  startProgram,
  teardown,
  until,
} from "./lib/harness.mjs";
import * as page from "./lib/page.mjs";
import { recordingBrowser } from "./lib/systemBrowser.mjs";

let started, s;
const filesDir = () => page.filesDir(started.dataRoot);
const settingsFile = () => JSON.parse(readFileSync(join(filesDir(), "settings.json"), "utf8"));
const attr = (css, name) =>
  s.exec("const e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null;", [
    css,
    name,
  ]);
const rootClass = () => s.exec("return document.documentElement.className;");

const SITE = "https://example.org/zelmora";
let opened, browserDir, services;
before(async () => {
  browserDir = mkdtempSync(join(tmpdir(), "zlm-browser-"));
  opened = recordingBrowser(browserDir);
  // a site address of our own, so that a card of the help page does open the system browser
  services = join(browserDir, "services.json");
  writeFileSync(services, JSON.stringify({ websiteUrl: SITE }));
  started = await startProgram({ args: [`--services=${services}`], prepare: page.zoomOne });
  s = started.s;
  await until(() => s.exec("return !!document.querySelector('[data-testid=status-bar]');"), "status bar", 20000);
  assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
});
after(async () => {
  await teardown(started ?? {});
  opened?.restore();
  if (browserDir) rmSync(browserDir, { recursive: true, force: true });
});

test("light theme and the Bible number jump stick across a restart", async () => {
  await clickCss(s, "[data-tour=sidebar] [data-section=settings]");
  await until(() => s.exec("return !!document.querySelector('[data-testid=settings-panel]');"), "the settings panel");
  const was = (await attr("[data-testid=number-jump-bible]", "aria-checked")) === "true";
  await clickCss(s, "[data-testid=number-jump-bible]");
  await until(
    async () => (await attr("[data-testid=number-jump-bible]", "aria-checked")) === String(!was),
    "the switch flipped",
  );
  await clickCss(s, "[data-testid=settings-tab-theme]");
  await clickCss(s, "[data-testid=settings-theme-light]");
  await until(async () => /\btheme-light\b/.test(await rootClass()), "the light theme");
  screenshot(started.xvfb.display, "settings-light");

  // the close path: the title bar's close button, the files written on the way out
  const pids = programPids(started.driver);
  await clickCss(s, "[data-testid=window-close]");
  await until(() => pids.every((p) => !alive(p)), "the program ended", 15000);
  assert.ok(existsSync(join(filesDir(), "settings.json")));
  const saved = settingsFile();
  assert.equal(saved.theme, "light");
  assert.equal(saved.numberJump.bible, !was);

  await s.close();
  s = started.s = await newSession(started.driver, started.dataRoot, [`--services=${services}`]);
  await mainPageReady(s);
  await until(async () => /\btheme-light\b/.test(await rootClass()), "the light theme after the restart", 20000);
  await clickCss(s, "[data-tour=sidebar] [data-section=settings]", 20000);
  assert.equal(await attr("[data-testid=number-jump-bible]", "aria-checked"), String(!was));
});

// WCAG contrast of an element's colour against what lies behind it: every colour is painted, over
// white and the backgrounds of its ancestors, on a one-pixel canvas, so alpha and any colour syntax
// the engine gives back count as on screen.
const CONTRAST = `
const cv = document.createElement("canvas");
cv.width = cv.height = 1;
const g = cv.getContext("2d", { willReadFrequently: true });
const paint = (colours) => {
  g.clearRect(0, 0, 1, 1);
  for (const c of colours) { g.fillStyle = "#000"; g.fillStyle = c; g.fillRect(0, 0, 1, 1); }
  return [...g.getImageData(0, 0, 1, 1).data].slice(0, 3);
};
const behind = (el) => {
  const list = [];
  for (let e = el.parentElement; e; e = e.parentElement) list.unshift(getComputedStyle(e).backgroundColor);
  return ["#fff", ...list];
};
const lum = (rgb) => {
  const [r, gg, b] = rgb.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
  return 0.2126 * r + 0.7152 * gg + 0.0722 * b;
};
const contrast = (el, prop) => {
  const back = behind(el);
  const a = lum(paint(back)), b = lum(paint([...back, getComputedStyle(el)[prop]]));
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
};
`;

test("the zoom control keeps its borders, switch and value visible in each theme", async () => {
  await clickCss(s, "[data-tour=sidebar] [data-section=settings]");
  await clickCss(s, "[data-testid=settings-tab-theme]");
  const SWITCH = "[data-testid=ui-zoom-control] [role=switch]";
  // manual: the switch is off and the value takes the accent colour
  const wasAuto = (await attr(SWITCH, "aria-checked")) === "true";
  if (wasAuto) await clickCss(s, SWITCH);
  await until(async () => (await attr(SWITCH, "aria-checked")) === "false", "the zoom switch off");
  for (const theme of ["dark", "stage", "light"]) {
    await clickCss(s, `[data-testid=settings-theme-${theme}]`);
    await until(async () => new RegExp(`\\btheme-${theme}\\b`).test(await rootClass()), `the ${theme} theme`);
    await page.settled(s);
    const seen = await s.exec(
      `${CONTRAST}
       const box = document.querySelector("[data-testid=ui-zoom-control]");
       const probe = document.createElement("i");
       probe.className = "text-primary";
       box.append(probe);
       const primary = getComputedStyle(probe).color;
       probe.remove();
       return {
         border: contrast(box, "borderTopColor"),
         stepper: contrast(box.querySelector('[aria-label="تكبير الواجهة"]'), "borderTopColor"),
         track: contrast(box.querySelector("[role=switch]"), "backgroundColor"),
         value: getComputedStyle(box.querySelector("[data-testid=ui-zoom-value]")).color === primary,
       };`,
    );
    const label = `${theme}: ${JSON.stringify(seen)}`;
    assert.ok(seen.border >= 1.15, `the control's border vanishes, ${label}`);
    assert.ok(seen.stepper >= 1.15, `the stepper's border vanishes, ${label}`);
    assert.ok(seen.track >= 1.3, `the switch's track vanishes, ${label}`);
    assert.ok(seen.value, `the manual value is not in the accent colour, ${label}`);
    screenshot(started.xvfb.display, `ui-zoom-${theme}`);
  }
  if (wasAuto) {
    await clickCss(s, SWITCH);
    await until(async () => (await attr(SWITCH, "aria-checked")) === "true", "the zoom automatic again");
  }
});

test("an error thrown in the console page's own code is recorded with its file and line", async () => {
  await clickCss(s, "[data-tour=sidebar] [data-section=songs]");
  const EDIT = '[data-testid=hymn-list] [data-song-id] button[aria-label="تعديل"]';
  await until(() => page.exists(s, EDIT), "a song row", 20000);
  const ring = async () => JSON.parse(await s.exec("return localStorage.getItem('zlm_recent_errors') || '[]';"));
  const before = (await ring())[0]?.at ?? "";
  // The row's own click handler, called later without its event: it fails inside the program's
  // code (a script run through the driver has no file of its own to name).
  await s.exec(
    `const el = document.querySelector(arguments[0]);
     const handler = el[Object.keys(el).find((k) => k.startsWith("__reactProps$"))].onClick;
     setTimeout(() => handler(), 0);
     return true;`,
    [EDIT],
  );
  const entry = await until(async () => {
    const newest = (await ring())[0];
    return newest && newest.at > before && newest;
  }, "the error in the ring");
  assert.match(entry.where, /assets\/[^/]+\.js:\d+:\d+$/, JSON.stringify(entry));
});

test("the help page's problem-report card opens the report dialog and no browser window", async () => {
  await clickCss(s, "[data-tour=sidebar] [data-section=help]");
  await until(() => s.exec("return !!document.querySelector('[data-testid=help-page]');"), "the help page");
  const handles = (await s.get("/window/handles")).length;
  await page.settled(s);
  screenshot(started.xvfb.display, "help-page");
  await clickCss(s, "[data-testid=help-card]:nth-child(2)");
  await until(() => s.exec("return !!document.querySelector('[data-testid=problem-report]');"), "the report dialog");
  assert.equal((await s.get("/window/handles")).length, handles);
  assert.ok(await s.exec("return !!document.querySelector('[data-testid=help-page]');"), "the page stays");
  // The support card does open the system browser: once its address is recorded, anything the
  // report card had asked to open would be there before it.
  await s.exec("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
  await until(() => s.exec("return !document.querySelector('[data-testid=problem-report]');"), "the dialog closed");
  await clickCss(s, "[data-testid=help-card]:nth-child(1)");
  await until(() => opened().length > 0, "the site's address in the system browser");
  assert.deepEqual(opened(), [SITE]);
  assert.equal((await s.get("/window/handles")).length, handles);
});
