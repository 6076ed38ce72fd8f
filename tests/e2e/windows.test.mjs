// Output-like windows driven from the console: creation, geometry, full screen, monitors, hidden
// delivery, destruction, and what the gate lets an output page call.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  BRIDGE_CALL,
  RECORD_EVENTS,
  bridgeOk,
  recordedEvents,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "./lib/harness.mjs";

let xvfb, driver, dataRoot, s;
const LABEL = "output-e2e";

const call = async (cmd, args = {}) => {
  const r = await s.execAsync(BRIDGE_CALL, [cmd, args]);
  return { status: r.status, body: r.body, value: r.status === 200 && r.body ? JSON.parse(r.body) : undefined };
};
const ok = (cmd, args = {}) => bridgeOk(s, cmd, args);
const win = (cmd, args = {}) => ok(`plugin:window|${cmd}`, { label: LABEL, ...args });
const events = (name) => recordedEvents(s, name);

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram());
  await s.exec(RECORD_EVENTS);
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

describe("the console on a bare X server", () => {
  test("comes up laid over its monitor's work area, as a window manager maximises it", async () => {
    // No window manager honours the maximise here: the shell lays the window itself.
    await until(() => s.exec("return innerWidth === 1920 && innerHeight === 1080;"), "a 1920 × 1080 console");
    assert.equal(await ok("plugin:window|is_maximized", { label: "main" }), true);
    const g = await ok("plugin:window|gdk_state", { label: "main" });
    assert.deepEqual([g.inner.x, g.inner.y, g.inner.width, g.inner.height, g.laidByHand], [0, 0, 1920, 1080, true]);
  });
});

describe("an output window from the console", () => {
  test("is created by label and announced to main", async () => {
    await ok("plugin:webview|create_webview_window", {
      options: {
        label: LABEL,
        url: "/?outputMode=1&presetId=e2e",
        width: 640,
        height: 360,
        decorations: false,
        resizable: true,
        visible: true,
        focus: false,
      },
    });
    const created = await until(
      () => events("zlm://window-created").then((l) => l.find((e) => e.payload.label === LABEL)),
      "window-created",
    );
    assert.equal(created.target, null);
    assert.ok((await ok("plugin:window|get_all_windows")).includes(LABEL));
    const again = await call("plugin:webview|create_webview_window", { options: { label: LABEL, url: "/" } });
    assert.notEqual(again.status, 200, "a second window with the same label is refused");
    assert.match(again.body, /already exists/);
    await until(async () => (await s.get("/window/handles")).length === 2, "two driver windows");
  });

  test("moves and resizes to what it was told", async () => {
    await win("set_position", { x: 130, y: 70 });
    await win("set_size", { width: 800, height: 450 });
    const pos = await until(async () => {
      const p = await win("outer_position");
      return p.x === 130 && p.y === 70 ? p : null;
    }, "outer position 130,70");
    assert.deepEqual(pos, { x: 130, y: 70 });
    const size = await until(async () => {
      const z = await win("inner_size");
      return z.width === 800 && z.height === 450 ? z : null;
    }, "inner size 800x450");
    assert.deepEqual(size, { width: 800, height: 450 });
    assert.equal(await win("scale_factor"), 1);
  });

  test("lists the Xvfb screen as its only monitor", async () => {
    const monitors = await ok("plugin:window|available_monitors");
    assert.equal(monitors.length, 1);
    assert.deepEqual(monitors[0].size, { width: 1920, height: 1080 });
    assert.deepEqual(monitors[0].position, { x: 0, y: 0 });
    assert.equal(monitors[0].scaleFactor, 1);
    const current = await win("current_monitor");
    assert.deepEqual(current.size, { width: 1920, height: 1080 });
  });

  test("goes full screen on a monitor and back", async () => {
    await win("set_fullscreen", { value: true, monitor: 0 });
    await until(() => win("is_fullscreen"), "full screen on");
    const size = await until(async () => {
      const z = await win("inner_size");
      return z.width === 1920 && z.height === 1080 ? z : null;
    }, "full-screen size");
    assert.deepEqual(size, { width: 1920, height: 1080 });
    await win("set_fullscreen", { value: false });
    await until(async () => (await win("is_fullscreen")) === false, "full screen off");
    await until(async () => {
      const [z, p] = [await win("inner_size"), await win("outer_position")];
      return z.width === 800 && z.height === 450 && p.x === 130 && p.y === 70;
    }, "the windowed geometry back");
    const bad = await call("plugin:window|set_fullscreen", { label: LABEL, value: true, monitor: 5 });
    assert.notEqual(bad.status, 200, "a monitor that does not exist is refused");
    assert.equal(await win("is_fullscreen"), false);
  });

  test("still hears events while hidden", async () => {
    await win("hide");
    await until(async () => (await win("is_visible")) === false, "hidden");
    await ok("plugin:event|emit_to", { target: LABEL, event: "e2e-to-output", payload: { n: 1 } });
    await ok("plugin:event|emit_to", { target: "nobody", event: "e2e-to-nobody", payload: 1 });
    const mainHandle = await switchToLabel(s, "main");
    await switchToLabel(s, LABEL);
    // The page records from here on; a second event proves delivery to the hidden page.
    await s.exec(RECORD_EVENTS);
    await s.post("/window", { handle: mainHandle });
    await ok("plugin:event|emit_to", { target: LABEL, event: "e2e-to-output", payload: { n: 2 } });
    await switchToLabel(s, LABEL);
    const got = await until(
      () =>
        s.exec("return window.__events.filter((e) => e.event === 'e2e-to-output');").then((l) => (l.length ? l : null)),
      "event in the hidden output page",
    );
    assert.deepEqual(got, [{ event: "e2e-to-output", payload: { n: 2 }, target: LABEL }]);
    assert.equal(await s.exec("return document.visibilityState;"), "hidden");
    await s.post("/window", { handle: mainHandle });
    const mine = await events("e2e-to-output");
    assert.equal(mine.length, 0, "emit_to reaches only its target");
  });

  test("its own page is held to what an output page uses", async () => {
    const mainHandle = await switchToLabel(s, "main");
    await switchToLabel(s, LABEL);
    try {
      const read = await s.execAsync(BRIDGE_CALL, [
        "plugin:fs|read_text_file",
        { path: "zelmora/x.json", baseDir: "appData" },
      ]);
      assert.notEqual(read.status, 200);
      assert.match(read.body, /\S/, "the refusal carries an error text");
      const zoom = await s.execAsync(BRIDGE_CALL, ["plugin:webview|set_webview_zoom", { value: 1.5 }]);
      assert.notEqual(zoom.status, 200);
      assert.match(zoom.body, /\S/);
      const other = await s.execAsync(BRIDGE_CALL, [
        "plugin:window|set_size",
        { label: "main", width: 10, height: 10 },
      ]);
      assert.notEqual(other.status, 200, "an output page cannot resize the console");
      const foreignEvent = await s.execAsync(BRIDGE_CALL, [
        "plugin:event|emit_to",
        { target: "main", event: "e2e-forged", payload: 1 },
      ]);
      assert.notEqual(foreignEvent.status, 200, "an output page emits only its own events");
      const keep = await s.execAsync(BRIDGE_CALL, ["keep_rendering_when_hidden", {}]);
      assert.equal(keep.status, 200, keep.body);
      const fs = await s.execAsync(BRIDGE_CALL, ["plugin:window|is_fullscreen", { label: LABEL }]);
      assert.deepEqual(fs, { status: 200, body: "false" });
      const key = await s.execAsync(BRIDGE_CALL, [
        "plugin:event|emit_to",
        { target: "main", event: "output-key", payload: { key: "ArrowRight" } },
      ]);
      assert.equal(key.status, 200, key.body);
    } finally {
      await s.post("/window", { handle: mainHandle });
    }
    const keys = await until(() => events("output-key").then((l) => (l.length ? l : null)), "output-key in main");
    assert.deepEqual(keys[0].payload, { key: "ArrowRight" });
    assert.equal((await events("e2e-forged")).length, 0);
    assert.equal((await s.exec("return window.innerWidth;")) > 10, true);
  });

  test("is destroyed and announced gone", async () => {
    await win("destroy");
    const gone = await until(
      () => events("zlm://window-destroyed").then((l) => l.find((e) => e.payload.label === LABEL)),
      "window-destroyed",
    );
    assert.equal(gone.target, null);
    assert.deepEqual(await ok("plugin:window|get_all_windows"), ["main"]);
    await until(async () => (await s.get("/window/handles")).length === 1, "one driver window");
    const late = await call("plugin:window|inner_size", { label: LABEL });
    assert.notEqual(late.status, 200, "a gone window answers with an error");
  });
});

// The painting rule answers once per start (GL compositing on a hardware renderer, software
// painting otherwise); the shell must hand that answer to every web view it makes: the console,
// the outputs (the first makes the outputs' process, the next joins it) and the presentation worker.
describe("the painting rule's answer in every web view", () => {
  const VIEWS = [
    ["output-paint-a", "/?outputMode=1&presetId=paint-a"],
    ["output-paint-b", "/?outputMode=1&presetId=paint-b"],
    // a worker with nothing to read: only its view matters here
    ["pptx-worker", "/pptx-worker.html?dir="],
  ];
  /** Opens the views beside the console and answers each one's state, by label. */
  async function statesOf(session, root) {
    for (const [label, url] of VIEWS)
      await bridgeOk(session, "plugin:webview|create_webview_window", {
        options: {
          label,
          url: url.endsWith("dir=") ? url + encodeURIComponent(join(root, "paint-worker")) : url,
          width: 320,
          height: 180,
          decorations: false,
          visible: false,
          focus: false,
        },
      });
    const labels = await bridgeOk(session, "plugin:window|get_all_windows");
    assert.deepEqual([...labels].sort(), ["main", ...VIEWS.map(([l]) => l)].sort());
    const out = {};
    for (const label of labels) out[label] = await bridgeOk(session, "plugin:window|gdk_state", { label });
    for (const [label] of VIEWS) await bridgeOk(session, "plugin:window|destroy", { label });
    return out;
  }
  const paintingOf = async (session, root) =>
    Object.fromEntries(Object.entries(await statesOf(session, root)).map(([label, g]) => [label, g.painting]));
  const every = (want) => Object.fromEntries(["main", ...VIEWS.map(([l]) => l)].map((l) => [l, want]));

  test("as this machine's renderer gives it, and the other answer as a test stands it in", async () => {
    // the rule's own answer on this display, as the program logs it at start
    const line = await until(() => driver.log.join("").match(/^painting: .*$/m)?.[0], "the painting line");
    const own = /GL compositing$/.test(line) ? "gl" : "software";
    assert.deepEqual(await paintingOf(s, dataRoot), every(own), line);

    const other = own === "gl" ? "software" : "gl";
    const second = await startProgram({ args: [`--painting=${other}`] });
    try {
      assert.deepEqual(await paintingOf(second.s, second.dataRoot), every(other));
    } finally {
      await teardown(second);
    }
  });

  // A track the operator's click starts after an awaited read or fetch plays only where the view
  // lets media start, sound and all, without a gesture: the click's gesture may have lapsed by
  // then, and a busy machine makes that likely.
  test("every view lets media start without a gesture, sound and all", async () => {
    const media = Object.fromEntries(
      Object.entries(await statesOf(s, dataRoot)).map(([label, g]) => [label, [g.autoplay, g.mediaNeedsGesture]]),
    );
    assert.deepEqual(media, every(["allow", false]));
  });
});
