// The first-run guidance on a fresh data folder: the wizard, the interface mode it switches behind
// itself, the tour its first close starts, and nothing of it after a restart.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import {
  BRIDGE_CALL,
  clickCss,
  mainPageReady,
  newSession,
  screenshot,
  startProgram,
  teardown,
  until,
} from "./lib/harness.mjs";
import * as page from "./lib/page.mjs";

let started, s;
// The console's delays before the wizard and the interface-size introduction.
const GUIDANCE_DELAY_MS = Math.max(
  ...["WIZARD_DELAY_MS", "UI_ZOOM_INTRO_DELAY_MS"].map((name) => page.webConstant("shell/StatusBar.tsx", name)),
);
const exists = (css) => page.exists(s, css);
const text = (css) => page.textOf(s, css);

before(async () => {
  started = await startProgram({ prepare: (root) => page.zoomOne(root) });
  s = started.s;
});
after(() => teardown(started ?? {}));

test("a fresh folder shows the wizard; simple mode switches the layout behind it; its close starts the simple tour", async () => {
  await until(() => exists("[data-testid=onboarding-wizard]"), "the wizard", 15000);
  assert.equal(await text("[data-testid=onboarding-counter]"), "1/3");
  assert.ok(await exists("[data-tour=col1]"), "the advanced layout behind it");
  await clickCss(s, "[data-testid=onboarding-start]");
  await until(async () => (await text("[data-testid=onboarding-counter]")) === "2/3", "step 2");
  await page.settled(s); // the step slides in and the card grows
  await clickCss(s, "[data-testid=onboarding-mode-simple]");
  await until(() => exists("[data-testid=simple-layout]"), "the simple layout behind the wizard");
  assert.ok(await exists("[data-testid=onboarding-wizard]"), "the wizard stays open");
  assert.equal(await text("[data-testid=onboarding-counter]"), "2/3");
  await page.settled(s);
  screenshot(started.xvfb.display, "guidance-wizard-step2");
  await clickCss(s, "[data-testid=onboarding-next]");
  await until(async () => (await text("[data-testid=onboarding-counter]")) === "3/3", "step 3");
  await page.settled(s);
  await clickCss(s, "[data-testid=onboarding-skip]");
  const step = await until(
    () => s.exec("const t = document.querySelector('[data-testid=tour]'); return t && t.dataset.step;"),
    "the tour",
  );
  assert.equal(step, "simple-search");
  assert.equal(await text("[data-testid=tour-title]"), "ابحث عن أي محتوى");
  await page.settled(s);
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
  // The simple layout comes with the stored settings, the last thing the introduction's timer
  // waits for beside the program's version, which a call of ours answered after the page's asked.
  await until(() => exists("[data-testid=simple-layout]"), "the simple mode stuck", 20000);
  await s.execAsync(BRIDGE_CALL, ["plugin:app|version", {}]);
  await page.nextFrames(s);
  // Both come on a timer started by then: a page timer of ours as long as the longer, started
  // after them, fires after both.
  await s.execAsync("const done = arguments[1]; setTimeout(() => done(true), arguments[0]);", [GUIDANCE_DELAY_MS]);
  await page.nextFrames(s);
  assert.equal(await exists("[data-testid=onboarding-wizard]"), false, "no wizard");
  assert.equal(await exists("#ui-zoom-intro-title"), false, "no introduction");
});

// "Next" pressed as soon as step 1 has faded out (or is gone): the account step follows. The old
// step's exit once ended with step 2 drawn for good under 3/3 when a step came in that moment.
const NEXT_AS_STEP_ONE_FADES = `
  const done = arguments[0];
  const q = (id) => document.querySelector('[data-testid=' + id + ']');
  const content = q('onboarding-wizard').querySelector('.overflow-y-auto > div');
  q('onboarding-start').click();
  const faded = () => !q('onboarding-start') || getComputedStyle(content).opacity === '0';
  const press = () => (faded() ? done(q('onboarding-next').click()) : requestAnimationFrame(press));
  requestAnimationFrame(press);
`;

test("the wizard reopened from the status bar reaches its account step however early next is pressed", async () => {
  for (let round = 0; round < 5; round++) {
    await clickCss(s, "[data-testid=open-wizard]");
    await until(async () => (await text("[data-testid=onboarding-counter]")) === "1/3", "the wizard on step 1");
    await s.execAsync(NEXT_AS_STEP_ONE_FADES);
    await until(async () => (await text("[data-testid=onboarding-counter]")) === "3/3", "3/3");
    await until(() => exists("[data-testid=onboarding-skip]"), "the account step");
    assert.equal(await exists("[data-testid=onboarding-mode-simple]"), false, "step 2 gone");
    await clickCss(s, "[data-testid=onboarding-close]");
    await until(async () => !(await exists("[data-testid=onboarding-wizard]")), "the wizard closed");
  }
});
