// A renderer crash of the console: the web process serving main is killed, the host brings the
// page back, the page shows the crash once, and restarting gives the console. Then the console's
// page kept busy for good: the program's watchdog ends its process at its ceiling, and the same
// comes back. Last, its process stopped (a main thread asleep, as WebKit's media deadlock leaves
// it): ended within seconds, the console comes back as itself, without the crash screen. Each
// driver attached anew opens a blank window of its own beside the console, never a second console.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  BRIDGE_CALL,
  alive,
  bridgeOk,
  descendants,
  logSince,
  programPids,
  reattach,
  removeDir,
  sessionDropped,
  startProgram,
  switchToLabel,
  until,
} from "./lib/harness.mjs";
import { clickElement, ELEMENT, inWindow, zoomOne } from "./lib/page.mjs";

let xvfb, driver, dataRoot, s, second, third, fourth;
// The watchdog's busy ceiling for this program (under automation a busy page is otherwise never
// ended; one asleep is ended after 3 s in any run).
const WATCHDOG_MS = 10000;

// The driver's clicks land where the page is drawn at zoom 1; the automatic zoom may change the
// scale while the crash screen is on.
const prepare = (root) => zoomOne(root, { version: 1 });

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram({ prepare, args: [`--watchdog-ms=${WATCHDOG_MS}`] }));
});

after(async () => {
  for (const r of [fourth, third, second]) {
    await r?.s.close();
    r?.driver.stop();
  }
  await s?.close();
  driver?.stop();
  xvfb?.stop();
  if (dataRoot) removeDir(dataRoot);
});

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
