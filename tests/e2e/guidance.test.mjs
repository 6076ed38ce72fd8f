// The first-run guidance on a fresh data folder: the wizard, the interface mode it switches behind
// itself, the tour its first close starts, and nothing of it after a restart.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { clickCss, mainPageReady, newSession, screenshot, startProgram, teardown, until } from "./lib/harness.mjs";

let started, s;
const exists = (css) => s.exec("return !!document.querySelector(arguments[0]);", [css]);
const text = (css) => s.exec("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", [css]);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

before(async () => {
  // The interface zoom at 1, so the driver's clicks land where the page's boxes are.
  const prepare = (root) => {
    const dir = join(root, "data", "com.zelmora.app", "zelmora");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, "settings.json"), JSON.stringify({ uiZoom: 1 }));
  };
  started = await startProgram({ prepare });
  s = started.s;
});
after(() => teardown(started ?? {}));

test("a fresh folder shows the wizard; simple mode switches the layout behind it; its close starts the simple tour", async () => {
  await until(() => exists("[data-testid=onboarding-wizard]"), "the wizard", 15000);
  assert.equal(await text("[data-testid=onboarding-counter]"), "1/3");
  assert.ok(await exists("[data-tour=col1]"), "the advanced layout behind it");
  await clickCss(s, "[data-testid=onboarding-start]");
  await until(async () => (await text("[data-testid=onboarding-counter]")) === "2/3", "step 2");
  await sleep(500); // the step slides in and the card grows
  await clickCss(s, "[data-testid=onboarding-mode-simple]");
  await until(() => exists("[data-testid=simple-layout]"), "the simple layout behind the wizard");
  assert.ok(await exists("[data-testid=onboarding-wizard]"), "the wizard stays open");
  assert.equal(await text("[data-testid=onboarding-counter]"), "2/3");
  await sleep(400);
  screenshot(started.xvfb.display, "guidance-wizard-step2");
  await clickCss(s, "[data-testid=onboarding-next]");
  await until(async () => (await text("[data-testid=onboarding-counter]")) === "3/3", "step 3");
  await sleep(500);
  await clickCss(s, "[data-testid=onboarding-skip]");
  const step = await until(
    () => s.exec("const t = document.querySelector('[data-testid=tour]'); return t && t.dataset.step;"),
    "the tour",
  );
  assert.equal(step, "simple-search");
  assert.equal(await text("[data-testid=tour-title]"), "ابحث عن أي محتوى");
  await sleep(400);
  screenshot(started.xvfb.display, "guidance-simple-tour");
  await clickCss(s, "[data-testid=tour-skip]");
  await until(async () => !(await exists("[data-testid=tour]")), "the tour closed");
  assert.equal(await s.exec("return localStorage.getItem('onboarding-done');"), "1");
});

test("after a restart neither the wizard nor the interface-size introduction shows", async () => {
  await s.close();
  s = started.s = await newSession(started.driver, started.dataRoot);
  await mainPageReady(s);
  await until(() => exists("[data-testid=status-bar]"), "the status bar", 20000);
  const end = Date.now() + 3000;
  while (Date.now() < end) {
    assert.equal(await exists("[data-testid=onboarding-wizard]"), false, "no wizard");
    assert.equal(await exists("#ui-zoom-intro-title"), false, "no introduction");
    await sleep(200);
  }
  assert.ok(await exists("[data-testid=simple-layout]"), "the simple mode stuck");
});
