// A renderer crash of the console: the web process serving main is killed, the host brings the
// page back, and the crash is reported to the page once.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  BRIDGE_CALL,
  alive,
  descendants,
  programPids,
  reattach,
  removeDir,
  startProgram,
  switchToLabel,
  until,
} from "./lib/harness.mjs";

let xvfb, driver, dataRoot, s, second;

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram());
});

after(async () => {
  await second?.s.close();
  second?.driver.stop();
  await s?.close();
  driver?.stop();
  xvfb?.stop();
  if (dataRoot) removeDir(dataRoot);
});

const webProcesses = (pid) => descendants(pid).filter((p) => /(^|\/)WebKitWebProcess$/.test(p.cmdline[0] ?? ""));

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
    // The host reloads main in a fresh web process.
    await until(() => webProcesses(program).length === 1, "a new web process");
    assert.notEqual(webProcesses(program)[0].pid, victims[0].pid);
    assert.ok(alive(program), "the program itself survives");

    second = await reattach(xvfb.display, program, dataRoot);
    const t = second.s;
    await switchToLabel(t, "main");
    const back = await until(
      () => t.exec("return document.readyState === 'complete' && !!window.__ZLM__ ? [location.href, !!window.__beforeCrash] : null;"),
      "main reloaded",
    );
    assert.deepEqual(back, ["zlm://localhost/index.html", false], "main shows a fresh page");
    const status = await until(
      () => t.exec("const e = document.querySelector('[data-testid=host-status]'); return e && e.textContent;"),
      "console frame after the reload",
    );
    assert.equal(status, "host: linux");

    const first = await t.execAsync(BRIDGE_CALL, ["take_renderer_crash", {}]);
    assert.deepEqual(first, { status: 200, body: JSON.stringify("Out of Memory / page process failed (WebView2 kind 1)") });
    const again = await t.execAsync(BRIDGE_CALL, ["take_renderer_crash", {}]);
    assert.deepEqual(again, { status: 200, body: "null" });
  });
});
