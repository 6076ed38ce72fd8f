// Output windows and the console's lifetime: a user's close of an output only tells the console
// (which knows the window's preset and leaves a window it did not open alone), and closing the
// console with a parked output ends the program.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  BRIDGE_CALL,
  RECORD_EVENTS,
  alive,
  bridgeOk,
  programPids,
  recordedEvents,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "./lib/harness.mjs";
import { writeFile } from "./lib/page.mjs";

let xvfb, driver, dataRoot, s, program;
const LABEL = "output-e2e";

const ok = (cmd, args = {}) => bridgeOk(s, cmd, args);
const events = (name) => recordedEvents(s, name);

// The console knows the preset of the output window the suite opens: a window of an unknown
// preset would be torn down on a close request.
function prepare(root) {
  const preset = {
    id: "e2e",
    name: "e2e",
    screenTarget: "external-window",
    templateId: "tpl-dark",
    layerVisibility: {},
    isLive: false,
  };
  writeFile(root, "settings.json", { version: 1, outputPresets: [preset], activePresetId: "e2e", uiZoom: 1 });
}

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram({ prepare }));
  [program] = programPids(driver);
  await s.exec(RECORD_EVENTS);
  await ok("plugin:webview|create_webview_window", {
    options: {
      label: LABEL,
      url: "/?outputMode=1&presetId=e2e",
      width: 640,
      height: 360,
      decorations: false,
      focus: false,
    },
  });
  await until(async () => (await s.get("/window/handles")).length === 2, "the output window");
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

describe("output windows", () => {
  test("a close request of an output tells the console and leaves the window open", async () => {
    const mainHandle = await switchToLabel(s, "main");
    await switchToLabel(s, LABEL);
    await s.exec(RECORD_EVENTS);
    await s.post("/window", { handle: mainHandle });

    await ok("plugin:window|close", { label: LABEL });
    const asked = await until(
      () => events("output-close-requested").then((l) => (l.length ? l : null)),
      "output-close-requested",
    );
    assert.deepEqual(asked, [{ event: "output-close-requested", payload: LABEL, target: "main" }]);
    // A second request is told again: nothing was latched.
    await ok("plugin:window|close", { label: LABEL });
    await until(async () => (await events("output-close-requested")).length === 2, "a second output-close-requested");
    // The console has handled both requests, and our calls from it come after whatever it did:
    // a close either caused has been done by now.
    assert.ok((await ok("plugin:window|get_all_windows")).includes(LABEL), "the output window stays");
    assert.equal(await ok("plugin:window|is_visible", { label: LABEL }), true);
    assert.equal((await s.get("/window/handles")).length, 2);
    assert.equal((await events("zlm://window-destroyed")).length, 0);

    // The output page itself was not torn down.
    await switchToLabel(s, LABEL);
    const seen = await s.exec("return window.__events.map((e) => e.event);");
    assert.equal(seen.includes("output-teardown"), false, JSON.stringify(seen));
    // Its window commands act on its own window only.
    assert.equal(await ok("plugin:window|is_fullscreen", { label: LABEL }), false);
    const other = await s.execAsync(BRIDGE_CALL, ["plugin:window|set_fullscreen", { label: "main", value: true }]);
    assert.equal(other.status, 400, other.body);
    assert.match(other.body, /not allowed/);
    assert.equal((await s.execAsync(BRIDGE_CALL, ["plugin:window|is_fullscreen", { label: "main" }])).status, 400);
    await s.post("/window", { handle: mainHandle });
  });

  test("closing the console with a parked output ends the program", async () => {
    assert.ok(program && alive(program), "the program runs");
    await ok("plugin:window|hide", { label: LABEL });
    await ok("plugin:window|set_size", { label: LABEL, width: 64, height: 64 });
    await until(async () => (await ok("plugin:window|is_visible", { label: LABEL })) === false, "the output parked");
    // The page goes away with its window: the call starts after the script has answered.
    await s.exec(
      `setTimeout(() => fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': 'plugin:window|destroy', 'Content-Type': 'application/json' },
         body: JSON.stringify({ label: 'main' }) }).catch(() => {}), 100);
       return true;`,
    );
    await until(() => !alive(program), "the program to end", 8000);
  });
});
