// The outputs on a real desktop (lib/desktop.mjs): one program start, the cases in order, each
// checked in the output page itself (its viewport against the monitor, its text against the slide
// on air) and in the window as GDK has it (plugin:window|gdk_state). The desktops differ only in
// how a key reaches a window, how the focus moves and how the screen is pictured (`desk`).
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { DESKTOP_MONITORS } from "./desktop.mjs";
import {
  RECORD_EVENTS,
  SHOTS_DIR,
  bridgeOk,
  clickCss,
  finishOnboarding,
  programPids,
  alive,
  descendants,
  startProgram,
  teardown,
  until,
} from "./harness.mjs";
import * as page from "./page.mjs";

export const SONG = {
  id: "s9201",
  title: "ترنيمة النور",
  verses: [["الرب نوري وخلاصي ممن أخاف"], ["الرب حصن حياتي ممن أرتعب"], ["واحدة سألت من الرب وإياها ألتمس"]],
};
// The screens are chosen in the console as an operator does: a saved monitor target is re-aimed
// at start, and the console's own screen is one scene's at a time.
export const PRESETS = [
  page.floatingPreset("pr-mon", "الشاشة الثانية", { screenTarget: "none" }),
  page.floatingPreset("pr-cur", "شاشة المنصة", { screenTarget: "none" }),
  page.floatingPreset("pr-win", "نافذة", { screenTarget: "external-window" }),
];
const [MON, CUR, WIN] = PRESETS.map((p) => p.id);
const label = (id) => `output-${id}`;

export function prepare(root, presets = PRESETS) {
  page.writeFile(root, "songs_db.json", { version: 7, songs: [SONG] });
  page.writeFile(root, "settings.json", page.presetSettings(presets));
}

/** The output page's own view of itself: its viewport, its words, its role. */
const OUTPUT_PAGE = `
  const root = document.querySelector('[data-output-page]');
  const text = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
  return { width: innerWidth, height: innerHeight, text: text ? text.innerText.trim() : null,
           parked: !!root?.hasAttribute('data-parked'), role: root?.dataset.role ?? null, now: Date.now() };`;

// How long after its showing the console's own screen forgives a loss of the focus (the output
// page's FOCUS_GRACE_MS): the operator's return must come after it to count.
const FOCUS_GRACE_MS = 1200;

/**
 * Registers the suite of a desktop. `desk` holds:
 *  - name: "openbox" | "gnome-wayland"
 *  - key(ctx, label, key): a real key press in that window
 *  - focus(ctx, label): the desktop moves the focus to that window (none where it cannot)
 *  - picture(ctx, name): a picture of the desktop (or of each view) under SHOTS_DIR
 *  - positions: whether GDK knows where windows are on the desktop (X11 yes, Wayland no)
 */
export function desktopSuite(desk) {
  const ctx = {};
  let s;
  const ok = (cmd, args = {}) => bridgeOk(s, cmd, args);
  const text = (css) => page.innerTextOf(s, css);
  const gdk = (l) => ok("plugin:window|gdk_state", { label: l });
  const outputPage = (l) => page.inWindow(s, l, OUTPUT_PAGE);
  const liveTabs = () =>
    s.exec(
      "return [...document.querySelectorAll('[role=tab][data-preset-id]')].filter((t) => t.querySelector('[title=\"مباشر\"]')).map((t) => t.dataset.presetId).sort();",
    );
  let monitors;
  /** The host's index of the monitor of that size (the desktop lays them out its own way). */
  const monitorOf = (size) => monitors.findIndex((m) => m.size.width === size.width && m.size.height === size.height);
  const [PRIMARY, SECOND] = DESKTOP_MONITORS;

  async function choosePreset(id) {
    await clickCss(s, `[role=tab][data-preset-id=${id}]`);
    await until(
      () =>
        s
          .exec("return document.querySelector('[role=tab][aria-selected=true]')?.dataset.presetId;")
          .then((v) => v === id),
      `the scene ${id} chosen`,
    );
  }

  /** Picks the second monitor's row of the target menu, found by its size. */
  async function chooseSecondMonitor() {
    const was = await text("[data-testid=screen-target-button]");
    await clickCss(s, "[data-testid=screen-target-button]");
    const row = await page.byXpath(s, `//div[@role='menu']//button[contains(., '1280×720')]`);
    await page.clickElement(s, row);
    await until(async () => (await text("[data-testid=screen-target-button]")) !== was, "the second monitor chosen");
  }

  async function chooseTarget(name) {
    await clickCss(s, "[data-testid=screen-target-button]");
    const row = await page.byXpath(s, `//div[@role='menu']//button[contains(., '${name}')]`);
    await page.clickElement(s, row);
    await until(async () => (await text("[data-testid=screen-target-button]")).includes(name), `the target ${name}`);
  }

  /** Waits until the output of `id` shows `words`, and answers what its page and GDK see. */
  async function shows(id, words) {
    const seen = await until(
      async () => {
        const p = await outputPage(label(id));
        if (p.text !== words) throw new Error(`the output shows ${JSON.stringify(p)}`);
        return p;
      },
      `${JSON.stringify(words)} in ${label(id)}`,
    );
    return { page: seen, gdk: await gdk(label(id)) };
  }

  /** The output of `id` covers the monitor of that size, full screen, with nothing of the desktop
   *  around it, and shows `words`. */
  async function fullScreenOn(id, size, words) {
    const index = monitorOf(size);
    assert.ok(index >= 0, `a monitor of ${size.width}×${size.height}`);
    const want = monitors[index];
    const got = await until(
      async () => {
        const g = await gdk(label(id));
        const p = await outputPage(label(id));
        const over =
          g.fullscreen &&
          g.mapped &&
          g.monitor === index &&
          g.inner.width === size.width &&
          g.inner.height === size.height &&
          p.width === size.width &&
          p.height === size.height &&
          (!desk.positions || (g.inner.x === want.position.x && g.inner.y === want.position.y));
        if (!over) throw new Error(`the output is ${JSON.stringify({ gdk: g, page: p })}`);
        return { g, p };
      },
      `${label(id)} full screen over the ${size.width}×${size.height} monitor`,
    );
    // No title bar, no frame: the window manager's frame is the window itself.
    assert.equal(got.g.decorated, false);
    assert.deepEqual(
      { width: got.g.frame.width, height: got.g.frame.height },
      { width: size.width, height: size.height },
    );
    await shows(id, words);
  }

  async function goLive(id) {
    await choosePreset(id);
    await clickCss(s, "[data-testid=go-live]");
    await until(async () => (await liveTabs()).includes(id), `${id} on air`);
  }

  async function goOff(id) {
    await choosePreset(id);
    await clickCss(s, "[data-testid=go-live]");
    await until(async () => !(await liveTabs()).includes(id), `${id} off air`);
    await until(async () => (await gdk(label(id))).mapped === false, `${label(id)} hidden`);
    assert.equal(await ok("plugin:window|is_visible", { label: label(id) }), false);
  }

  const verse = (i) => SONG.verses[i][0];

  before(async () => {
    Object.assign(ctx, await startProgram({ desktop: desk.name, prepare }));
    s = ctx.s;
    ctx.ok = ok;
    ctx.gdk = gdk;
    [ctx.program] = programPids(ctx.driver);
    await s.exec(RECORD_EVENTS);
    assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
    await until(() => s.exec("return !!document.querySelector('[data-song-id]');"), "the songs");
    monitors = await ok("plugin:window|available_monitors");
    await s.exec("document.querySelector('[data-song-id] button').click(); return true;");
    await until(
      () => s.exec("const b = document.querySelector(\"[data-vindex='0'] button\"); if (b) b.click(); return !!b;"),
      "the first slide",
    );
  });

  after(() => teardown({ s, driver: ctx.driver, xvfb: ctx.xvfb, dataRoot: ctx.dataRoot }));

  describe(`the outputs on ${desk.name}`, () => {
    test("the host lists the desktop's monitors from GDK, with their sizes", async () => {
      assert.deepEqual(
        monitors.map((m) => m.size).sort((a, b) => b.width - a.width),
        DESKTOP_MONITORS,
      );
      assert.ok(monitors.every((m) => typeof m.name === "string"));
      await clickCss(s, "[data-testid=screen-target-button]");
      const rows = await until(
        () =>
          s.exec(
            "const r = [...document.querySelectorAll('[role=menu] button')].map((b) => b.innerText.replace(/\\s+/g, ' ').trim()).filter((t) => /1280×720/.test(t)); return r.length ? r : null;",
          ),
        "the second monitor in the target menu",
      );
      assert.equal(rows.length, 1);
      await clickCss(s, "[data-testid=screen-target-button]");
    });

    test("the console comes up maximised on the primary monitor", async () => {
      const index = monitorOf(PRIMARY);
      const g = await until(async () => {
        const g = await gdk("main");
        return g.maximized && g.monitor === index && g.inner.width === PRIMARY.width && g;
      }, "the console maximised");
      const viewport = await s.exec("return [innerWidth, innerHeight];");
      // No panel on either desktop: the work area is the whole monitor.
      assert.deepEqual(viewport, [PRIMARY.width, PRIMARY.height], JSON.stringify(g));
      assert.equal(await ok("plugin:window|is_maximized", { label: "main" }), true);
    });

    test("a scene aimed at the second monitor goes live full screen there with the slide", async () => {
      await choosePreset(MON);
      await chooseSecondMonitor();
      await goLive(MON);
      await fullScreenOn(MON, SECOND, verse(0));
      await desk.picture(ctx, `desktop-${desk.name}-second-monitor`);
    });

    test("arrows in the full-screen output step the slide", async () => {
      await desk.key(ctx, label(MON), "Right");
      await shows(MON, verse(1));
      await desk.key(ctx, label(MON), "Left");
      await shows(MON, verse(0));
    });

    test("off air hides the window; live again shows it on the same monitor with the text on air", async () => {
      await goOff(MON);
      // the console's selection moves on while the scene is off air
      await s.exec("document.querySelector(\"[data-vindex='1'] button\").click(); return true;");
      await goLive(MON);
      await fullScreenOn(MON, SECOND, verse(1));
    });

    // The console's target button is shut while its scene is live: the operator aims a scene
    // anew off air, and the parked window moves where it now goes.
    test("a parked window aimed anew moves: the console's own screen is its monitor", async () => {
      await goOff(MON);
      await chooseTarget("الشاشة الحالية");
      await goLive(MON);
      await fullScreenOn(MON, PRIMARY, verse(1));
      await desk.picture(ctx, `desktop-${desk.name}-console-screen`);
      await goOff(MON);
      await chooseSecondMonitor();
    });

    let curShownBy = 0; // the output page's clock once the console's own screen showed its slide
    test("the console's own screen: covered and kept through the opening", async () => {
      await choosePreset(CUR);
      await chooseTarget("الشاشة الحالية");
      await goLive(CUR);
      await fullScreenOn(CUR, PRIMARY, verse(1));
      // A key from the output, then still on air: whatever the desktop did with the focus as the
      // window opened fell within the output's grace.
      await desk.key(ctx, label(CUR), "Right");
      curShownBy = (await shows(CUR, verse(2))).page.now;
      assert.deepEqual(await liveTabs(), [CUR]);
      // Where the desktop cannot move the focus, the operator takes it off air from the console.
      if (!desk.focus) await goOff(CUR);
    });

    // A desktop that moves no focus on request (mutter without input) cannot show this one: the
    // suite's output says so, it is not counted as passed.
    const noFocus = desk.focus
      ? false
      : `not run on ${desk.name}: the compositor moves no focus on request here, so the operator's return cannot be made`;
    test("the console's own screen: the operator's return to the console stops it", { skip: noFocus }, async () => {
      // The operator goes back to the console: that takes this scene off air.
      const keysFromOutputs = () =>
        s.exec("return window.__events.filter((e) => e.event === 'output-key').map((e) => e.payload.key);");
      const before = (await keysFromOutputs()).length;
      // past the grace on the page's own clock: a return within it is the opening's own focus move
      await until(async () => (await outputPage(label(CUR))).now - curShownBy > FOCUS_GRACE_MS, "past the grace");
      await desk.focus(ctx, "main");
      await until(async () => !(await liveTabs()).includes(CUR), "the scene off air with the console focused");
      await until(async () => (await gdk(label(CUR))).mapped === false, "its window hidden");
      const keys = await keysFromOutputs();
      assert.ok(keys.slice(before).includes("Escape:stop"), JSON.stringify(keys));
    });

    test("a floating output is a normal window of its size with the slide", async () => {
      await goLive(WIN);
      const { page: p, gdk: g } = await shows(WIN, verse(2));
      assert.equal(g.fullscreen, false);
      assert.equal(g.decorated, true);
      assert.deepEqual([p.width, p.height], [1280, 720]);
      // on Wayland GTK's window holds its own title bar and shadow around the view
      if (desk.positions) assert.deepEqual([g.inner.width, g.inner.height], [1280, 720]);
      // its title bar is the desktop's, a frame around the window (Openbox), or the window's own,
      // inside the window around the view (GTK on Wayland)
      const around = desk.positions ? g.frame : g.inner;
      assert.ok(around.height > 720 || around.width > 1280, JSON.stringify(g));
      await goOff(WIN);
    });

    test("two scenes live at once on two monitors each show their text", async () => {
      await goLive(MON);
      await fullScreenOn(MON, SECOND, verse(2));
      await goLive(CUR);
      await fullScreenOn(CUR, PRIMARY, verse(2));
      await fullScreenOn(MON, SECOND, verse(2));
      assert.deepEqual(await liveTabs(), [CUR, MON]);
      await desk.picture(ctx, `desktop-${desk.name}-two-scenes`);
    });

    test("closing the console closes every output window and ends the program", async () => {
      // The program and its web processes (the console's and the outputs'), with both outputs up.
      const pids = [ctx.program, ...descendants(ctx.program).map((p) => p.pid)];
      const webProcesses = descendants(ctx.program).filter((p) =>
        p.cmdline.some((a) => a.includes("WebKitWebProcess")),
      );
      assert.ok(
        webProcesses.length >= 2,
        `the web processes: ${JSON.stringify(webProcesses.map((p) => p.cmdline[0]))}`,
      );
      assert.deepEqual(await liveTabs(), [CUR, MON]);
      for (const id of [CUR, MON]) assert.equal((await gdk(label(id))).mapped, true, `${label(id)} shown`);
      // As the console's own close button does.
      await s.exec("document.querySelector('[data-testid=window-close]').click(); return true;").catch(() => {});
      await until(() => !pids.some(alive), "the program ended", 60000);
      // the X server drops a gone client's windows as it reads the disconnect
      if (desk.windowsLeft) await until(() => desk.windowsLeft(ctx).length === 0, "no window of the program left");
    });
  });
}

/** Writes a picture the host or WebKit gave as base64 PNG into the shots folder. */
export function savePng(name, base64) {
  mkdirSync(SHOTS_DIR, { recursive: true });
  const file = join(SHOTS_DIR, `${name}.png`);
  writeFileSync(file, Buffer.from(base64, "base64"));
  return file;
}
