// A display of three monitors: the console on the first, and a scene aimed at a connected
// monitor shows full screen on that monitor, as the host and the X server both see it; after a
// kill -9 with a scene on air over a monitor, the next start re-aims the saved monitor targets.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, test } from "node:test";

import {
  RECORD_EVENTS,
  bridgeOk,
  clickCss,
  finishOnboarding,
  mainPageReady,
  newSession,
  programPids,
  screenshot,
  sleep,
  startProgram,
  teardown,
  until,
} from "./lib/harness.mjs";
import * as page from "./lib/page.mjs";

// Three sizes, so that a window on the wrong monitor or of the wrong monitor's size shows.
const SIZES = [
  { width: 1920, height: 1080 },
  { width: 1280, height: 720 },
  { width: 1024, height: 768 },
];

let display, driver, dataRoot, s, program, presetId, firstLine;
/** When the last go-live was clicked (ms since the epoch). */
let wentLive = 0;
const ok = (cmd, args = {}) => bridgeOk(s, cmd, args);
const byXpath = (xpath) => page.byXpath(s, xpath);
const text = (css) => page.innerTextOf(s, css);
const exists = (css) => page.exists(s, css);

/** The visible top-level windows of the program as the X server has them. */
function xWindows() {
  const xdo = (...a) =>
    execFileSync("xdotool", a, { env: { ...process.env, DISPLAY: display.display }, encoding: "utf8" });
  let ids;
  try {
    ids = xdo("search", "--onlyvisible", "--pid", String(program)).split("\n").filter(Boolean);
  } catch {
    return [];
  }
  return ids.map((id) => {
    const g = Object.fromEntries(
      xdo("getwindowgeometry", "--shell", id)
        .split("\n")
        .filter(Boolean)
        .map((l) => l.split("=")),
    );
    return { x: Number(g.X), y: Number(g.Y), width: Number(g.WIDTH), height: Number(g.HEIGHT) };
  });
}

const inside = (w, m) => w.x >= m.x && w.y >= m.y && w.x + w.width <= m.x + m.width && w.y + w.height <= m.y + m.height;
const gcd = (a, b) => (b ? gcd(b, a % b) : a);
/** The canvas badge's face for a canvas of that size ("16:9"). */
const aspect = ({ width, height }) => `${width / gcd(width, height)}:${height / gcd(width, height)}`;
const rect = ({ x, y, width, height }) => ({ x, y, width, height });
const covering = (w, m) => w.x === m.x && w.y === m.y && w.width === m.width && w.height === m.height;

/** What the output page itself measures: its viewport and the window's place on the screen. */
const outputPage = (label) =>
  page.inWindow(
    s,
    label,
    `const root = document.querySelector('[data-output-page]');
     return { x: window.screenX, y: window.screenY, width: window.innerWidth, height: window.innerHeight, text: document.body.innerText,
              role: root?.dataset.role ?? null, parked: !!root?.hasAttribute('data-parked'), search: location.search };`,
  );

/** Picks the target menu's row of that monitor, as an operator would. */
async function chooseTarget(monitorName) {
  await clickCss(s, "[data-testid=screen-target-button]");
  const row = await byXpath(`//div[@role='menu']//button[contains(., '${monitorName}')]`);
  await page.clickElement(s, row);
  await until(
    async () => (await text("[data-testid=screen-target-button]")).includes(monitorName),
    "the chosen target",
  );
}

const label = (id = presetId) => `output-${id}`;

/** Waits until the open target menu's monitor rows ("name width×height") are `expected`; the
 *  menu asks the host again when it opens, and shows what it knew until the answer. */
function menuShows(expected) {
  return until(
    async () => {
      const rows = await s.exec(
        "return [...document.querySelectorAll('[role=menu] button')].map((b) => b.innerText.replace(/\\s+/g, ' ').trim()).filter((t) => /DUMMY/.test(t));",
      );
      if (JSON.stringify(rows) !== JSON.stringify(expected)) throw new Error(JSON.stringify(rows));
      return true;
    },
    `the monitor rows ${JSON.stringify(expected)}`,
  );
}

/**
 * Puts the scene on air and checks that its window covers monitor `m` exactly as the X server,
 * the host and the page itself see it, with the slide's words, and that the console (on
 * `consoleOn`) is all there is besides. Saves a screenshot of the whole display as `shot`.
 */
async function onAirOver(m, consoleOn, shot, id = presetId, elsewhere = []) {
  wentLive = Date.now();
  await clickCss(s, "[data-testid=go-live]");
  await showsOver(m, consoleOn, shot, id, elsewhere);
}

/** The scene is on air over monitor `m` alone (see onAirOver); `elsewhere` the monitors of other
 *  scenes on air. */
async function showsOver(m, consoleOn, shot, id = presetId, elsewhere = []) {
  await until(async () => /إيقاف البث/.test(await text("[data-testid=go-live]")), "the stop face");
  await until(async () => (await ok("plugin:window|get_all_windows")).includes(label(id)), "the output window");
  await until(async () => (await ok("plugin:window|is_visible", { label: label(id) })) === true, "the output shown");

  await until(
    () => xWindows().filter((w) => covering(w, m)).length === 1,
    `a window over the monitor at ${m.x}`,
    20000,
  );
  const others = xWindows().filter((w) => !covering(w, m) && !elsewhere.some((e) => covering(w, e)));
  // The console, and maybe a tooltip of its: nothing of the program elsewhere.
  assert.ok(others.length >= 1 && others.every((w) => inside(w, consoleOn)), JSON.stringify(others));

  assert.equal(await ok("plugin:window|is_fullscreen", { label: label(id) }), true);
  const current = await ok("plugin:window|current_monitor", { label: label(id) });
  assert.deepEqual({ ...current.position, ...current.size }, rect(m));
  const page = await until(
    async () => {
      const seen = await outputPage(label(id));
      if (!seen.text.includes(firstLine)) {
        const keys = await s.exec(
          "return window.__events.filter((e) => e.event === 'output-key').map((e) => e.payload.key);",
        );
        const focus = await s.exec("return window.__focusLog.filter((f) => f[1] >= arguments[0]);", [wentLive]);
        throw new Error(
          `the output shows ${JSON.stringify(seen.text)} (${seen.role}${seen.parked ? ", parked" : ""}, ${seen.search}; keys from the outputs ${JSON.stringify(keys)}; the console's focus since the go-live, ms after it: ${JSON.stringify(focus.map(([e, t]) => `${e} ${t - wentLive}`))})`,
        );
      }
      // a window moved to another monitor tells its page the new place a moment later
      const at = { x: seen.x, y: seen.y, width: seen.width, height: seen.height };
      if (JSON.stringify(at) !== JSON.stringify(rect(m)))
        throw new Error(`the output page is at ${JSON.stringify(at)}`);
      return seen;
    },
    "the slide's words in the output",
    30000,
  );
  assert.deepEqual({ x: page.x, y: page.y, width: page.width, height: page.height }, rect(m));
  assert.equal(await text("[data-testid=canvas-badge]").then((t) => t.trim()), aspect(m));

  if (shot) {
    // The output's last paint on the X screen: nothing the page can tell marks it.
    await sleep(500);
    screenshot(display.display, shot, display.size);
  }
}

/** Takes the scene off air: its window is parked and no longer covers monitor `m`. */
async function offAir(m, id = presetId) {
  await clickCss(s, "[data-testid=go-live]");
  await until(async () => (await ok("plugin:window|is_visible", { label: label(id) })) === false, "the output parked");
  assert.deepEqual(
    xWindows().filter((w) => covering(w, m)),
    [],
  );
}

/** The console of a program just started: watched, sized and at its live panel. */
async function consoleUp() {
  [program] = programPids(driver);
  // The console's events, so that a failure can tell whether the output asked it to stop.
  await s.exec(RECORD_EVENTS);
  // When the console window gained and lost the focus, for a failure to tell what took it.
  await s.exec(`window.__focusLog = [];
    for (const e of ['focus', 'blur']) window.addEventListener(e, () => window.__focusLog.push([e, Date.now()]));
    return true;`);
  await ok("plugin:window|set_size", { label: "main", width: 1760, height: 1000 });
  await until(() => exists("[data-testid=live-control-panel]"), "the live panel");
}

/** A song's first slide selected, so the output has words to show. */
async function firstSlideChosen() {
  await until(() => exists("[data-song-id]"), "songs in the library", 20000);
  await clickCss(s, "[data-song-id] button");
  await clickCss(s, "[data-vindex='0'] button");
}

before(async () => {
  ({ xvfb: display, driver, dataRoot, s } = await startProgram({ prepare: page.zoomOne, monitors: SIZES }));
  await consoleUp();
  assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
  presetId = await s.exec("return document.querySelector('[role=tab][aria-selected=true]').dataset.presetId;");
  await firstSlideChosen();
  const slideText = await until(
    () => s.exec("const t = document.querySelector('[data-vindex=\"0\"]'); return t && t.innerText.trim();"),
    "slide text",
  );
  firstLine = slideText
    .split("\n")
    .map((l) => l.trim())
    .find((l) => l && !/^\d+$/.test(l));
});

after(() => teardown({ s, driver, xvfb: display, dataRoot }));

const xrandr = (...a) =>
  execFileSync("xrandr", a, { env: { ...process.env, DISPLAY: display.display }, encoding: "utf8" });
const monitorCount = () => Number(/^Monitors: (\d+)/.exec(xrandr("--listmonitors"))[1]);

describe("several monitors", () => {
  test("the host lists every monitor and the console sits on the first", async () => {
    const all = await ok("plugin:window|available_monitors");
    assert.deepEqual(
      all.map((m) => ({ ...m.position, ...m.size })),
      display.monitors.map(rect),
    );
    const own = await ok("plugin:window|current_monitor", { label: "main" });
    assert.deepEqual(own.position, { x: 0, y: 0 });
  });

  test("the target menu offers the monitors other than the console's, with their sizes", async () => {
    await clickCss(s, "[data-testid=screen-target-button]");
    await byXpath("//div[@role='menu']//span[contains(., 'شاشات متصلة')]");
    await menuShows(["DUMMY1 1280×720", "DUMMY2 1024×768"]);
    await clickCss(s, "[data-testid=screen-target-button]");
  });

  // monitor:0 and monitor:1 are the second and the third monitor: the console's is left out.
  // In turn the window is made, moved to the other monitor, shown again there, and moved back.
  for (const [name, index, how] of [
    ["DUMMY1", 1, "a new window"],
    ["DUMMY2", 2, "the parked window moved"],
    ["DUMMY2", 2, "the parked window again"],
    ["DUMMY1", 1, "the parked window moved back"],
  ]) {
    test(`a scene aimed at ${name} goes full screen on that monitor alone (${how})`, async () => {
      await chooseTarget(name);
      await onAirOver(display.monitors[index], display.monitors[0], `monitors-${name}-${how.replace(/ /g, "-")}`);
      await offAir(display.monitors[index]);
    });
  }

  test("the console's own screen is the console's monitor, not another", async () => {
    await chooseTarget("الشاشة الحالية");
    await onAirOver(display.monitors[0], display.monitors[0]);
    await offAir(display.monitors[0]);
  });

  test("on the console's own screen, the operator going back to the console takes the scene off air", async () => {
    await chooseTarget("الشاشة الحالية");
    await onAirOver(display.monitors[0], display.monitors[0]);
    // The console takes the focus as a window manager gives it; a loss within the output's first
    // moments is forgiven, so the output takes it back and the console again until the scene goes.
    await until(async () => {
      await ok("plugin:window|set_focus", { label: label() });
      await ok("plugin:window|set_focus", { label: "main" });
      return !/إيقاف البث/.test(await text("[data-testid=go-live]"));
    }, "the scene off air with the console focused");
    await until(async () => (await ok("plugin:window|is_visible", { label: label() })) === false, "the output parked");
    assert.deepEqual(
      xWindows().filter((w) => covering(w, display.monitors[0])),
      [],
    );
  });

  test("with the console on the second monitor, the others are the first and the third", async () => {
    const [first, second] = display.monitors;
    await ok("plugin:window|set_size", { label: "main", width: 1200, height: 680 });
    await ok("plugin:window|set_position", { label: "main", x: second.x + 40, y: 20 });
    await until(
      async () => (await ok("plugin:window|current_monitor", { label: "main" })).position.x === second.x,
      "the console on the second monitor",
    );
    await clickCss(s, "[data-testid=screen-target-button]");
    await menuShows(["DUMMY0 1920×1080", "DUMMY2 1024×768"]);
    await clickCss(s, "[data-testid=screen-target-button]");
    await chooseTarget("DUMMY0");
    await onAirOver(first, second, "monitors-console-on-the-second");
    await offAir(first);
  });

  test("a monitor unplugged on air takes its scene off air, and plugged back it can go on air again", async () => {
    const [first, second, third] = display.monitors;
    await ok("plugin:window|set_position", { label: "main", x: 40, y: 20 });
    await until(
      async () => (await ok("plugin:window|current_monitor", { label: "main" })).position.x === first.x,
      "the console back on the first monitor",
    );
    await chooseTarget("DUMMY2");
    await onAirOver(third, first);

    xrandr("--output", "DUMMY2", "--off");
    await until(() => monitorCount() === 2, "the third monitor gone");
    // Off air within a few of the console's monitor polls, its window parked and not left where
    // no screen is.
    await until(async () => !/إيقاف البث/.test(await text("[data-testid=go-live]")), "the scene off air", 30000);
    await until(async () => (await ok("plugin:window|is_visible", { label: label() })) === false, "the output parked");
    const shown = xWindows();
    assert.ok(shown.length >= 1 && shown.every((w) => inside(w, first) || inside(w, second)), JSON.stringify(shown));
    // The console answers: its target menu lists what is left, and its target is a screen not connected.
    assert.match(await text("[data-testid=screen-target-button]"), /شاشة غير متصلة/);
    await clickCss(s, "[data-testid=screen-target-button]");
    await menuShows(["DUMMY1 1280×720"]);
    await clickCss(s, "[data-testid=screen-target-button]");

    xrandr("--output", "DUMMY2", "--mode", `zlm-${third.width}x${third.height}`, "--pos", `${third.x}x${third.y}`);
    await until(() => monitorCount() === 3, "the third monitor back");
    // The console offers the monitor that came back; yes puts the scene on air over it.
    const prompt = await until(
      async () => {
        const t = (await exists("[data-testid=monitor-prompt]")) && (await text("[data-testid=monitor-prompt]"));
        return t && t.includes("DUMMY2") ? t : null;
      },
      "the offer of the monitor back",
      30000,
    );
    assert.match(prompt, /DUMMY2 متصلة — هل تريد العرض عليها؟/);
    await page.clickElement(s, await byXpath("//*[@data-testid='monitor-prompt']//button[normalize-space()='نعم']"));
    await until(async () => /إيقاف البث/.test(await text("[data-testid=go-live]")), "the stop face");
    await showsOver(third, first, "monitors-plugged-back");
    await offAir(third);
  });

  // The monitor ids number the list afresh: with the second monitor gone, the third is monitor:0.
  test("a monitor unplugged renumbers the others: another scene's target follows its monitor", async () => {
    const [first, second, third] = display.monitors;
    const mainId = presetId;
    // A second scene, aimed at the third monitor (monitor:1); the first at the second monitor.
    await clickCss(s, "button[aria-label='إضافة مشهد']");
    const otherId = await until(async () => {
      const id = await selectedTab();
      return id !== mainId && id;
    }, "the new scene chosen");
    await chooseTab(mainId);
    const template = await text("[data-testid=template-picker] span.font-semibold");
    await chooseTarget("DUMMY1");
    await chooseTab(otherId);
    await chooseTarget("DUMMY2");
    // the first scene's template, to show the slide's words
    await clickCss(s, "[data-testid=template-picker]");
    await page.clickElement(
      s,
      await byXpath(`//div[@role='menu']//button[.//span[normalize-space()='${template.trim()}']]`),
    );
    await until(
      async () => (await text("[data-testid=template-picker] span.font-semibold")) === template,
      "the template chosen",
    );
    await onAirOver(third, first, null, otherId);
    await chooseTab(mainId);
    await onAirOver(second, first, "monitors-two-scenes", mainId, [third]);
    await chooseTab(otherId);

    xrandr("--output", "DUMMY1", "--off");
    await until(() => monitorCount() === 2, "the second monitor gone");
    // The scene on the monitor that went goes off air; the other stays on air over its own.
    await until(
      async () => (await ok("plugin:window|is_visible", { label: label(mainId) })) === false,
      "the first scene parked",
      30000,
    );
    // Its target is the same monitor, not one "not connected" (its old number names none now).
    assert.equal(await targetLabel(), "DUMMY2");
    await showsOver(third, first, null, otherId);
    await gdkOver(otherId, third);
    // Off and on air again: over the same monitor, under its new number.
    await offAir(third, otherId);
    await onAirOver(third, first, "monitors-renumbered", otherId);
    await gdkOver(otherId, third);
    await chooseTab(mainId);
    assert.match(await targetLabel(), /بدون عرض/);
    assert.equal(await liveTabs().then((l) => l.includes(mainId)), false);

    // Plugged back, the numbers go up again (its old number names the monitor back) and the
    // target still follows; the offer of the monitor back comes from the list that numbered it.
    xrandr("--output", "DUMMY1", "--mode", `zlm-${second.width}x${second.height}`, "--pos", `${second.x}x${second.y}`);
    await until(() => monitorCount() === 3, "the second monitor back");
    const prompt = await until(
      async () =>
        ((await exists("[data-testid=monitor-prompt]")) && (await text("[data-testid=monitor-prompt]"))) || null,
      "the offer of the monitor back",
      30000,
    );
    assert.match(prompt, /DUMMY1 متصلة/);
    await page.clickElement(s, await byXpath("//*[@data-testid='monitor-prompt']//button[normalize-space()='لا']"));
    await chooseTab(otherId);
    assert.equal(await targetLabel(), "DUMMY2");
    await showsOver(third, first, null, otherId);
    await gdkOver(otherId, third);
    await offAir(third, otherId);
    secondScene = otherId;
  });

  // The monitors may be numbered otherwise at the next start: the settings' loader aims the first
  // saved monitor target at the console's own screen, when no scene holds it, and any other at no
  // screen, each off air.
  test("after a kill -9 with a scene on air over a monitor, the next start re-aims both saved monitor targets", async () => {
    const [first, second, third] = display.monitors;
    const mainId = presetId;
    const otherId = secondScene;
    assert.ok(otherId, "the second scene of the case before");
    await chooseTab(mainId);
    await chooseTarget("DUMMY1");
    await onAirOver(second, first, null, mainId);
    // Both targets saved as monitors before the kill.
    const settings = () => page.readJson(dataRoot, "settings.json");
    await until(() => {
      const targets = Object.fromEntries(settings().outputPresets.map((p) => [p.id, p.screenTarget]));
      // (their numbers are the host's order of the monitors, which the replug of the case before changed)
      const both = [targets[mainId], targets[otherId]];
      if (!both.every((t) => /^monitor:\d+$/.test(t)) || both[0] === both[1]) throw new Error(JSON.stringify(targets));
      return true;
    }, "both monitor targets saved");
    assert.ok(
      !settings().outputPresets.some((p) => p.screenTarget === "current-screen"),
      "no scene holds the console's screen",
    );

    const killed = program;
    process.kill(killed, "SIGKILL");
    await until(() => !programPids(driver).includes(killed), "the program gone");
    await s.close();
    s = await newSession(driver, dataRoot);
    await mainPageReady(s);
    await consoleUp();
    await finishOnboarding(s);

    // Nothing on air, in the console or on a screen.
    await until(
      async () => (await s.exec("return document.querySelectorAll('[role=tab][data-preset-id]').length;")) === 2,
      "both scenes",
    );
    assert.deepEqual(await liveTabs(), []);
    await chooseTab(mainId);
    assert.equal(await targetLabel(), "الشاشة الحالية");
    assert.doesNotMatch(await text("[data-testid=go-live]"), /إيقاف البث/);
    await chooseTab(otherId);
    assert.match(await targetLabel(), /بدون عرض/);
    // A go-live on the scene aimed at no screen puts nothing on air; the go-live of the other
    // scene after it goes over the console's monitor (the kill's monitor stays dark).
    await clickCss(s, "[data-testid=go-live]");
    await chooseTab(mainId);
    await firstSlideChosen();
    await onAirOver(first, first, "monitors-after-restart", mainId);
    assert.deepEqual(await liveTabs(), [mainId]);
    assert.ok(
      !(await ok("plugin:window|get_all_windows")).includes(label(otherId)),
      "no window of the scene aimed at none",
    );
    assert.deepEqual(
      xWindows().filter((w) => covering(w, second) || covering(w, third)),
      [],
    );
    await offAir(first, mainId);
  });
});

let secondScene = null;

const selectedTab = () =>
  s.exec("return document.querySelector('[role=tab][aria-selected=true]')?.dataset.presetId ?? null;");
const liveTabs = () =>
  s.exec(
    "return [...document.querySelectorAll('[role=tab][data-preset-id]')].filter((t) => t.querySelector('[title=\"مباشر\"]')).map((t) => t.dataset.presetId);",
  );
/** The scene's target as the console shows it. */
const targetLabel = () =>
  s.exec(
    "const b = document.querySelector('[data-testid=screen-target-button] span.font-semibold'); return b ? b.innerText.trim() : null;",
  );

async function chooseTab(id) {
  // A click on the chosen tab lands on its rename or delete button, which show under the pointer.
  if ((await selectedTab()) === id) return;
  await clickCss(s, `[role=tab][data-preset-id="${id}"]`);
  await until(async () => (await selectedTab()) === id, `the scene ${id} chosen`);
}

/** GDK has the scene's window full screen on monitor `m`, of that monitor's size and place. */
async function gdkOver(id, m) {
  const index = (await ok("plugin:window|available_monitors")).findIndex(
    (x) => x.position.x === m.x && x.position.y === m.y,
  );
  assert.ok(index >= 0, `the monitor at ${m.x}`);
  const g = await ok("plugin:window|gdk_state", { label: label(id) });
  // no window manager here: the program lays a full-screen window over its monitor itself
  assert.deepEqual(
    { fullscreen: g.fullscreen || g.laidByHand, mapped: g.mapped, monitor: g.monitor, ...g.inner },
    { fullscreen: true, mapped: true, monitor: index, ...rect(m) },
  );
}
