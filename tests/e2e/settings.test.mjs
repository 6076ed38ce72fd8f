// The settings panel in the real program: a theme and a number-jump switch chosen by clicks land in
// the settings file through the close path and are back after a restart.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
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

let started, s;
const filesDir = () => page.filesDir(started.dataRoot);
const settingsFile = () => JSON.parse(readFileSync(join(filesDir(), "settings.json"), "utf8"));
const attr = (css, name) =>
  s.exec("const e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null;", [
    css,
    name,
  ]);
const rootClass = () => s.exec("return document.documentElement.className;");

before(async () => {
  started = await startProgram({ prepare: page.zoomOne });
  s = started.s;
  await until(() => s.exec("return !!document.querySelector('[data-testid=status-bar]');"), "status bar", 20000);
  assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
});
after(() => teardown(started ?? {}));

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
  s = started.s = await newSession(started.driver, started.dataRoot);
  await mainPageReady(s);
  await until(async () => /\btheme-light\b/.test(await rootClass()), "the light theme after the restart", 20000);
  await clickCss(s, "[data-tour=sidebar] [data-section=settings]", 20000);
  assert.equal(await attr("[data-testid=number-jump-bible]", "aria-checked"), String(!was));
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
});
