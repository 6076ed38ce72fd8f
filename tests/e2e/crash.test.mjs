// A renderer crash of the console: the web process serving main is killed, the host brings the
// page back, the page shows the crash once, and restarting gives the console. Then the console's
// page kept busy for good: the program's watchdog ends its process at its ceiling, and the same
// comes back. Last, its process stopped (a main thread asleep, as WebKit's media deadlock leaves
// it): ended within seconds, the console comes back as itself, without the crash screen. Each
// driver attached anew opens a blank window of its own beside the console, never a second console.
// Apart, in a program of its own: the console lost while it draws its scene's picture, soon after
// its start, comes back without drawing it, names the scene, and lets the operator go on; lost
// again so, it says it cannot be shown.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  BRIDGE_CALL,
  alive,
  bridgeOk,
  descendants,
  finishOnboarding,
  logSince,
  programPids,
  reattach,
  removeDir,
  screenshot,
  sessionDropped,
  settled,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "./lib/harness.mjs";
import { defaultTemplate } from "../fixtures/defaultTemplate.mjs";
import {
  clickCss,
  clickElement,
  ELEMENT,
  filesDir,
  floatingPreset,
  inWindow,
  pageShot,
  presetSettings,
  writeFile,
  zoomOne,
} from "./lib/page.mjs";

let xvfb, driver, dataRoot, s, second, third, fourth;
// The watchdog's busy ceiling for this program (under automation a busy page is otherwise never
// ended; one asleep is ended after 3 s in any run).
const WATCHDOG_MS = 10000;
// The cases of the first program are of a console lost long after its start (its crash screen):
// no loss counts as soon after the load that preceded it.
const NEVER_SOON = "--lost-soon-ms=1";

// The driver's clicks land where the page is drawn at zoom 1; the automatic zoom may change the
// scale while the crash screen is on.
const prepare = (root) => zoomOne(root, { version: 1 });

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram({ prepare, args: [`--watchdog-ms=${WATCHDOG_MS}`, NEVER_SOON] }));
});

async function endFirstProgram() {
  for (const r of [fourth, third, second]) {
    await r?.s.close();
    r?.driver.stop();
  }
  await s?.close();
  driver?.stop();
  xvfb?.stop();
  if (dataRoot) removeDir(dataRoot);
  [fourth, third, second, s, driver, xvfb, dataRoot] = [];
}
after(endFirstProgram);

const webProcesses = (pid) => descendants(pid).filter((p) => /(^|\/)WebKitWebProcess$/.test(p.cmdline[0] ?? ""));

// Main reloaded in a fresh page (the mark set on the old one is gone), which takes the host's text
// itself and shows it on the crash screen.
async function freshPageWithCrashScreen(s, mark) {
  const back = await until(
    () =>
      s.exec(
        "return document.readyState === 'complete' && !!window.__ZLM__ ? [location.href, !!window[arguments[0]]] : null;",
        [mark],
      ),
    "main reloaded",
  );
  assert.deepEqual(back, ["zlm://localhost/index.html", false], "main shows a fresh page");
  const shown = await until(
    () => s.exec("const e = document.querySelector('[data-testid=crash-message]'); return e && e.textContent;"),
    "crash screen after the reload",
  );
  assert.equal(shown, "Out of Memory / page process failed (WebView2 kind 1)");
}
// A re-attached driver's window is blank: the console's page in it would be a second console on
// the same data folder, reading and writing the files these cases check.
async function oneConsole(s) {
  const pages = {};
  for (const label of await bridgeOk(s, "plugin:window|get_all_windows"))
    pages[label] = await inWindow(s, label, "return location.href;");
  const consoles = Object.keys(pages).filter((l) => pages[l].startsWith("zlm://") && !pages[l].includes("outputMode"));
  assert.deepEqual(consoles, ["main"], JSON.stringify(pages));
  const blank = Object.keys(pages).filter((l) => pages[l] === "about:blank");
  assert.ok(blank.length > 0, `the driver's own window: ${JSON.stringify(pages)}`);
}

describe("renderer crash of main", () => {
  test("the page comes back and the crash is taken once", async () => {
    const [program, ...others] = programPids(driver);
    assert.ok(program, "the program runs under the driver");
    assert.deepEqual(others, []);
    assert.deepEqual(await s.execAsync(BRIDGE_CALL, ["take_renderer_crash", {}]), { status: 200, body: "null" });
    await s.exec("window.__beforeCrash = true; return true;");

    // Only main is open, so its web process is the program's only one.
    const victims = webProcesses(program);
    assert.equal(victims.length, 1, JSON.stringify(victims));
    process.kill(victims[0].pid, "SIGKILL");
    await until(() => !alive(victims[0].pid), "the web process gone");
    // The program's own log names the window whose page was lost, as a failed suite shows it.
    await until(() => driver.log.join("").includes("web process of window main crashed"), "the loss in the log");
    // The host reloads main in a fresh web process.
    await until(() => webProcesses(program).length === 1, "a new web process");
    assert.notEqual(webProcesses(program)[0].pid, victims[0].pid);
    assert.ok(alive(program), "the program itself survives");

    second = await reattach(xvfb.display, program, dataRoot);
    const t = second.s;
    await switchToLabel(t, "main");
    await freshPageWithCrashScreen(t, "__beforeCrash");
    await oneConsole(t);
    // The slot is empty now.
    assert.deepEqual(await t.execAsync(BRIDGE_CALL, ["take_renderer_crash", {}]), { status: 200, body: "null" });

    // "إعادة التشغيل" gives the console again, without the crash screen.
    const restart = await t.post("/element", {
      using: "css selector",
      value: "[data-testid=crash-screen] button:last-of-type",
    });
    const restartId = restart[ELEMENT];
    assert.equal((await t.get(`/element/${restartId}/text`)).trim(), "إعادة التشغيل");
    await clickElement(t, restartId);
    // A whole console boot: on a crowded machine it may take a while.
    const console_ = await until(
      () =>
        t.exec(
          "return document.readyState === 'complete' && !!document.querySelector('[data-testid=status-bar]') && !document.querySelector('[data-testid=crash-screen]');",
        ),
      "the console after restarting",
      30000,
    );
    assert.equal(console_, true);
  });

  test("a frozen console is ended by the watchdog and comes back as after a crash", async () => {
    const [program] = programPids(driver);
    const t = second?.s ?? s;
    await switchToLabel(t, "main");
    await until(() => t.exec("return !!document.querySelector('[data-testid=status-bar]');"), "the console");
    await t.exec("window.__beforeFreeze = true; return true;");
    const log = logSince(driver);
    const frozenAfter = Date.now();
    // The script's answer is sent before the loop starts, in a task of its own.
    await t.exec("setTimeout(() => { for (;;) {} }, 0); return true;");
    const said = await until(
      () => /watchdog: the web process of window main has not answered for (\d+) s/.exec(log()),
      "the watchdog's line",
      WATCHDOG_MS + 60000,
    );
    assert.ok(Number(said[1]) >= WATCHDOG_MS / 1000, said[0]);
    assert.ok(Date.now() - frozenAfter >= WATCHDOG_MS - 1000, "not before the threshold");
    await until(() => log().includes("web process of window main terminated"), "the ending in the log");
    assert.ok(alive(program), "the program survives");

    await sessionDropped(t);
    third = await reattach(xvfb.display, program, dataRoot);
    const u = third.s;
    await switchToLabel(u, "main");
    await freshPageWithCrashScreen(u, "__beforeFreeze");
    await oneConsole(u);
    // The new page answers, and the one process was ended once.
    assert.deepEqual(await u.execAsync(BRIDGE_CALL, ["take_renderer_crash", {}]), { status: 200, body: "null" });
    assert.equal((log().match(/watchdog:/g) ?? []).length, 1, log());
  });

  test("a console asleep is ended within seconds and comes back as itself, without the crash screen", async () => {
    const [program] = programPids(driver);
    const t = third?.s ?? second?.s ?? s;
    await switchToLabel(t, "main");
    // The case before left the crash screen: "إعادة التشغيل" gives the console.
    await t.exec("document.querySelector('[data-testid=crash-screen] button:last-of-type')?.click(); return true;");
    await until(() => t.exec("return !!document.querySelector('[data-testid=status-bar]');"), "the console", 30000);
    await t.exec("window.__beforeSleep = true; return true;");
    const said = [...driver.log.join("").matchAll(/window main is served by web process (\d+)/g)];
    const asleep = Number(said.at(-1)?.[1]);
    assert.ok(alive(asleep), `the console's process ${asleep}`);
    const log = logSince(driver);
    process.kill(asleep, "SIGSTOP");
    const stoppedAt = Date.now();
    await until(
      () => /watchdog: the web process of window main has not answered for \d+ s, its main thread asleep/.test(log()),
      "the watchdog's line",
      60000,
    );
    console.log(`the console asleep noticed after ${Date.now() - stoppedAt} ms`);
    await until(() => !alive(asleep), "the stopped process ended");
    await until(() => log().includes("web process of window main: the console opens again"), "the reopen in the log");
    await sessionDropped(t);
    fourth = await reattach(xvfb.display, program, dataRoot);
    const u = fourth.s;
    await switchToLabel(u, "main");
    const back = await until(
      () =>
        u.exec(
          "return document.readyState === 'complete' && !!document.querySelector('[data-testid=status-bar]') ? [!!window.__beforeSleep, !!document.querySelector('[data-testid=crash-screen]')] : null;",
        ),
      "the console back",
      30000,
    );
    assert.deepEqual(back, [false, false], "a fresh console page, no crash screen");
    await oneConsole(u);
    // Nothing was recorded as a crash, and the one process was ended once.
    assert.deepEqual(await u.execAsync(BRIDGE_CALL, ["take_renderer_crash", {}]), { status: 200, body: "null" });
    assert.equal((log().match(/watchdog:/g) ?? []).length, 1, log());
  });
});

// The active scene's template draws a picture and a background video; the console's process is
// lost while its preview draws them.
const CROSS = {
  id: "tpl-cross",
  name: "الصليب الكبير",
  defaultImageUrl: "",
  layers: [
    { id: "txt-main", type: "text", name: "النص", visible: true, isDynamic: true, x: 96, y: 640, w: 1728, h: 300 },
    {
      id: "pic",
      type: "image",
      name: "صورة الصليب",
      visible: true,
      imageUrl: "/assets/default-background/bg2.jpg",
      x: 560,
      y: 60,
      w: 800,
      h: 520,
    },
    {
      id: "bg",
      type: "background",
      name: "خلفية",
      visible: true,
      bgType: "video",
      bgUrl: "/assets/background-videos/loop1.mp4",
    },
  ],
};
const HALL = floatingPreset("pr-hall", "القاعة", { templateId: CROSS.id });
const SIDE = floatingPreset("pr-side", "الجانبية");

// What the console draws and says: its preview's pictures and videos, the placeholders in their
// places, the notice, the page's address and whether the crash screen shows.
const CONSOLE_STATE = `
  const preview = document.querySelector('[data-testid=output-preview]');
  if (document.readyState !== 'complete' || !preview || !document.querySelector('[data-testid=status-bar]')) return null;
  return {
    href: location.href,
    pictures: [...preview.querySelectorAll('img')].map((i) => i.getAttribute('src')),
    videos: preview.querySelectorAll('video').length,
    placeholders: [...preview.querySelectorAll('[data-image-placeholder]')].map((e) => e.dataset.imagePlaceholder),
    notice: document.querySelector('[data-testid=held-back-notice]')?.innerText ?? null,
    crashScreen: !!document.querySelector('[data-testid=crash-screen]'),
    mark: !!window.__mark,
  };`;

describe("the console lost drawing its scene soon after its start", () => {
  let run;
  const attached = [];
  const current = () => attached.at(-1)?.s ?? run.s;
  const consoleProcess = () => {
    const said = [...run.driver.log.join("").matchAll(/window main is served by web process (\d+)/g)];
    const pid = Number(said.at(-1)?.[1]);
    return alive(pid) ? pid : null;
  };
  // Kills the console's process once its page is marked and `ready` holds; resolves with the new
  // session on the page that follows.
  async function loseConsole(ready, what, { after = "the console opens again" } = {}) {
    const t = current();
    await until(
      () => t.exec(`const v = (() => {${CONSOLE_STATE}})(); return v && (${ready})(v) ? v : null;`),
      what,
      60000,
    );
    await t.exec("window.__mark = true; return true;");
    const [program] = programPids(run.driver);
    const pid = await until(consoleProcess, "the console's process");
    const log = logSince(run.driver);
    process.kill(pid, "SIGKILL");
    await until(() => log().includes("web process of window main crashed"), "the loss in the log");
    await until(() => log().includes(after), `the host's answer: ${after}`);
    await sessionDropped(t);
    const next = await reattach(run.xvfb.display, program, run.dataRoot);
    attached.push(next);
    // The console's window: its page, or the page that says it cannot be shown (no bridge there).
    await until(async () => {
      for (const handle of await next.s.get("/window/handles")) {
        await next.s.post("/window", { handle });
        const here = await next.s
          .exec("return window.__ZLM__?.label === 'main' || !!document.querySelector('[data-testid=console-lost]');")
          .catch(() => false);
        if (here) return true;
      }
      return false;
    }, "the console's window");
    return { s: next.s, log };
  }
  const templatesFile = () => readFileSync(join(filesDir(run.dataRoot), "templates.json"), "utf8");

  before(async () => {
    // The first program's cases are done: one program at a time.
    await endFirstProgram();
    run = await startProgram({
      prepare: (root) => {
        writeFile(root, "settings.json", presetSettings([HALL, SIDE]));
        writeFile(root, "templates.json", { version: 1, templates: [defaultTemplate(), CROSS] });
      },
      // However slow the machine, each loss here comes well inside the window after its load.
      args: ["--lost-soon-ms=600000"],
    });
    // The operator's first start is done: the scene is drawn under nothing.
    await finishOnboarding(run.s);
  });
  after(async () => {
    for (const r of attached.reverse()) {
      await r.s.close();
      r.driver.stop();
    }
    await teardown(run ?? {});
  });

  test("the second load holds the scene's picture and video back, names them, and the operator goes on", async () => {
    const saved = templatesFile();
    const drawing = (v) => v.pictures.some((p) => p.endsWith("bg2.jpg")) && v.videos > 0;
    const { s: t, log } = await loseConsole(drawing.toString(), "the console drawing the scene's picture");
    assert.ok(log().includes("web process of window main: the console opens again without drawing"), log());

    const back = await until(
      () => t.exec(`const v = (() => {${CONSOLE_STATE}})(); return v && v.notice ? v : null;`),
      "the console back, held back",
      60000,
    );
    assert.deepEqual(
      { ...back, notice: null },
      {
        href: "zlm://localhost/index.html",
        pictures: [],
        videos: 0,
        placeholders: ["pic"],
        notice: null,
        crashScreen: false,
        mark: false,
      },
      "a fresh page without the picture and the video, and no crash screen",
    );
    assert.match(back.notice, /المشهد «القاعة»/);
    assert.match(back.notice, /قالب «الصليب الكبير»/);
    assert.match(back.notice, /توقفت الواجهة فجأة/);
    // Nothing was recorded as a crash for a crash screen, and nothing left the data folder.
    assert.deepEqual(await t.execAsync(BRIDGE_CALL, ["take_renderer_crash", {}]), { status: 200, body: "null" });
    assert.equal(templatesFile(), saved);
    await pageShot(t, "crash-held-back");

    // Another scene is drawn whole (its background video), while the notice stays.
    await clickCss(t, '[role=tab][data-preset-id="pr-side"]');
    await until(async () => {
      const v = await t.exec(`return (() => {${CONSOLE_STATE}})();`);
      return v && v.videos > 0 && v.notice;
    }, "the other scene drawn whole");
    // The template opens in the editor with a placeholder where its picture goes.
    await clickCss(t, '[role=tab][data-preset-id="pr-hall"]');
    await clickCss(t, "[data-testid=held-back-notice] [data-action=edit]");
    const editor = await until(
      () =>
        t.exec(`const c = document.querySelector('[data-editor-canvas]');
          return c ? { pictures: c.querySelectorAll('img').length, videos: c.querySelectorAll('video').length,
                       placeholders: c.querySelectorAll('[data-image-placeholder]').length } : null;`),
      "the template in the editor",
    );
    assert.deepEqual(editor, { pictures: 0, videos: 0, placeholders: 1 });
    await t.exec("document.querySelector('[data-template-editor] [aria-label=\"إغلاق\"]')?.click(); return true;");
    await until(() => t.exec("return !document.querySelector('[data-editor-canvas]');"), "the editor closed");

    // Drawn whole again on the operator's word: a whole start, the picture in the preview.
    await clickCss(t, "[data-testid=held-back-notice] [data-action=whole]");
    const whole = await until(
      () => t.exec(`const v = (() => {${CONSOLE_STATE}})(); return v && !v.notice && v.pictures.length ? v : null;`),
      "the console whole again",
      60000,
    );
    assert.deepEqual(whole.pictures, ["/assets/default-background/bg2.jpg"]);
    assert.equal((log().match(/web process of window main (crashed|terminated|exceeded)/g) ?? []).length, 1, log());
  });

  test("lost again as soon, even held back: it says so instead of loading again, and tries again on the word", async () => {
    const drawing = (v) => v.pictures.length > 0 && !v.notice;
    const first = await loseConsole(drawing.toString(), "the console drawing the scene whole");
    assert.ok(first.log().includes("the console opens again without drawing"), first.log());
    const heldBack = (v) => !!v.notice;
    const { s: t } = await loseConsole(heldBack.toString(), "the console held back", {
      after: "lost again without its scene's pictures: the console says so",
    });
    const said = await until(
      () => t.exec("const e = document.querySelector('[data-testid=console-lost]'); return e && e.innerText;"),
      "the page that says so",
    );
    assert.match(said, /تعذّر فتح الواجهة/);
    await until(
      () => t.exec("return document.fonts.status === 'loaded' && document.fonts.check('15px Tajawal');"),
      "its font",
    );
    // The driver's own picture of this page never answers: the screen's instead, once it is drawn.
    await settled(t);
    screenshot(run.xvfb.display, "crash-console-lost");
    // No page of ours loads by itself meanwhile: a reload would go the same way.
    assert.equal(await t.exec("return !!document.querySelector('#root');"), false);
    await clickCss(t, "[data-testid=console-lost] [role=button]");
    const again = await until(
      () => t.exec(`const v = (() => {${CONSOLE_STATE}})(); return v && v.pictures.length ? v : null;`),
      "the console whole on the operator's word",
      60000,
    );
    assert.equal(again.notice, null);
  });
});
