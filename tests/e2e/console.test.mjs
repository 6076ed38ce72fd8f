// The console as the operator meets it: its own title bar and window buttons, the columns, the
// status bar and the layout switch, the output page's role, and the error snack of unreadable
// settings. Screenshots of each layout go to the shots folder for a look.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  bridgeOk,
  finishOnboarding,
  programPids,
  screenshot,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "./lib/harness.mjs";
import { clickFirst, filesDir, nextFrames, settled, textOf, zoomOne } from "./lib/page.mjs";

const click = clickFirst;

const rect = (s, css) =>
  s.exec(
    "const e = document.querySelector(arguments[0]); if (!e) return null; const r = e.getBoundingClientRect(); return { left: r.left, width: r.width, height: r.height };",
    [css],
  );
const text = textOf;
// The interface zoom at 1, so CSS pixels are window pixels.
const settingsWithZoomOne = (root) => zoomOne(root, { version: 1 });

describe("the console window", () => {
  let xvfb, driver, dataRoot, s;

  before(async () => {
    ({ xvfb, driver, dataRoot, s } = await startProgram({ prepare: settingsWithZoomOne }));
    await until(() => s.exec("return !!document.querySelector('[data-testid=status-bar]');"), "status bar", 20000);
    assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
  });

  after(() => teardown({ s, driver, xvfb, dataRoot }));

  test("title bar, columns and status bar, right to left in Tajawal", async () => {
    assert.equal(await text(s, "[data-testid=title-text]"), "زلمورا - فريق زلمورا");
    assert.equal((await rect(s, "[data-testid=title-bar]")).height, 32);
    assert.equal((await rect(s, "[data-testid=status-bar]")).height, 30);
    assert.equal(await text(s, "[data-testid=live-state]"), "لا يوجد بث");
    assert.equal(await s.exec("return document.documentElement.dir;"), "rtl");
    assert.equal(await s.exec("return document.title;"), "زلمورا");
    // live column, content column, section column, then the rail at the right edge
    const lefts = [];
    for (const css of ["[data-tour=col3]", "[data-tour=col2]", "[data-tour=col1]", "[data-tour=sidebar]"])
      lefts.push((await rect(s, css)).left);
    assert.deepEqual(
      [...lefts].sort((a, b) => a - b),
      lefts,
      JSON.stringify(lefts),
    );
    const buttons = [];
    for (const css of ["[data-testid=window-minimize]", "[data-testid=window-maximize]", "[data-testid=window-close]"])
      buttons.push((await rect(s, css)).left);
    assert.ok(buttons[0] < buttons[1] && buttons[1] < buttons[2], "window buttons at the top right, close last");
    // both Tajawal files are loaded by what the console draws
    const faces = await until(
      () =>
        s.exec(
          "const f = [...document.fonts].filter((x) => x.family.replace(/\"/g, '') === 'Tajawal'); return f.every((x) => x.status === 'loaded') && f.length === 2 ? f.map((x) => x.weight) : null;",
        ),
      "Tajawal faces",
    );
    assert.deepEqual(faces.sort(), ["100 500", "600 1000"]);
    assert.match(
      await s.exec("return getComputedStyle(document.querySelector('[data-testid=status-bar]')).fontFamily;"),
      /Tajawal/,
    );
    screenshot(xvfb.display, "console-advanced");
  });

  test("the rail's sections fill the section column, each one built", async () => {
    await click(s, "[data-tour=sidebar] [data-section=playlists]");
    await until(
      () => s.exec("return document.querySelector('[data-tour=col1]').dataset.section === 'playlists';"),
      "playlists section",
    );
    // no section shows a notice of a part not built
    const notices = await s.exec(
      "return [...document.querySelectorAll('[data-tour=col1] [data-not-built]')].map((e) => e.textContent);",
    );
    assert.deepEqual(notices, []);
    assert.ok(
      await s.exec("return !!document.querySelector('[data-tour=col1] [data-testid=playlists-panel]');"),
      "the playlists panel",
    );
    await click(s, "[data-tour=sidebar] [data-section=songs]");
    await until(
      () => s.exec("return !!document.querySelector('[data-tour=col1] [data-testid=songs-library]');"),
      "songs library",
    );
  });

  test("a 1248-px window gives 324-px live and content columns", async () => {
    await bridgeOk(s, "plugin:window|set_size", { label: "main", width: 1248, height: 800 });
    await until(() => s.exec("return window.innerWidth === 1248;"), "window 1248 wide");
    const widths = await until(async () => {
      const w = [(await rect(s, "[data-tour=col3]")).width, (await rect(s, "[data-tour=col2]")).width];
      return w[0] === 324 && w[1] === 324 ? w : null;
    }, "324-px columns");
    assert.deepEqual(widths, [324, 324]);
    screenshot(xvfb.display, "console-1248");
  });

  test("choosing a hymn puts its title and position in the status bar", async () => {
    const title = await until(() => text(s, "[data-testid=hymn-list] [data-nav-index='0'] button"), "hymn rows", 20000);
    await click(s, "[data-testid=hymn-list] [data-nav-index='0'] button");
    const shown = await until(() => text(s, "[data-testid=song-title]"), "hymn title");
    assert.ok(title.includes(shown), `${title} / ${shown}`);
    // choosing a hymn selects none of its slides yet: position 0
    assert.match(await text(s, "[data-testid=slide-position]"), /^0\/[1-9]\d*$/);
  });

  test("بسيط shows the logo, search and tabs and no snacks; متقدم restores the columns", async () => {
    const snack =
      "window.dispatchEvent(new CustomEvent('zlm:snack', { detail: { id: Date.now(), text: arguments[0], kind: 'info' } })); return true;";
    await click(s, "[data-testid=mode-switch] [data-mode=simple]");
    for (const css of ["[data-testid=simple-logo]", "[data-testid=simple-search]", "[data-testid=simple-tabs]"]) {
      const r = await until(() => rect(s, css), css);
      assert.ok(r.width > 0 && r.height > 0, css);
    }
    assert.equal(await s.exec("return !!document.querySelector('[data-tour=col3]');"), false);
    await s.exec(snack, ["لا يظهر"]);
    await nextFrames(s);
    assert.equal(await text(s, "[data-testid=snack]"), null);
    await click(s, "[data-testid=simple-tabs] [data-section=songs]");
    await until(() => rect(s, "[data-testid=simple-card]"), "songs card");
    await settled(s);
    screenshot(xvfb.display, "console-simple");
    await click(s, "[data-testid=mode-switch] [data-mode=advanced]");
    const widths = await until(async () => {
      const a = await rect(s, "[data-tour=col3]");
      return a ? [a.width, (await rect(s, "[data-tour=col2]")).width] : null;
    }, "advanced columns");
    assert.deepEqual(widths, [324, 324]);
    await s.exec(snack, ["يظهر"]);
    assert.equal(await until(() => text(s, "[data-testid=snack]"), "snack"), "يظهر");
    // the hymn chosen before is still the status bar's
    assert.ok(await text(s, "[data-testid=song-title]"));
  });

  test("an output page address opens black, with the fixed theme and no frame", async () => {
    await bridgeOk(s, "plugin:webview|create_webview_window", {
      options: { label: "output-x", url: "/?outputMode=0&presetId=x", width: 640, height: 360, x: 1260, y: 0 },
    });
    const main = await switchToLabel(s, "main");
    await switchToLabel(s, "output-x");
    const page = await until(
      () =>
        s.exec(
          // the page's own script sets the theme class once it runs: read it then, not at the load event
          "return document.readyState === 'complete' && document.body && document.documentElement.className ? [getComputedStyle(document.body).backgroundColor, document.documentElement.className, !!document.querySelector('[data-testid=app-frame]'), !!document.querySelector('[data-testid=title-bar]')] : null;",
        ),
      "output page",
    );
    assert.deepEqual(page, ["rgb(0, 0, 0)", "theme-dark font-scale-md", false, false]);
    await settled(s);
    screenshot(xvfb.display, "output-page");
    await s.post("/window", { handle: main });
    await bridgeOk(s, "plugin:window|destroy", { label: "output-x" });
  });

  test("maximise, minimise and close reach the host; close flushes a pending setting and ends the program", async () => {
    // Without a window manager under Xvfb the window state itself cannot change, so the test
    // checks that the buttons' requests reach the host and are accepted.
    await s.exec(`
      if (!window.__ipc) {
        window.__ipc = [];
        const f = window.fetch;
        window.fetch = async (url, init) => {
          const r = await f(url, init);
          if (String(url).includes('/__zlm/ipc')) window.__ipc.push([init.headers['X-Zlm-Cmd'], init.body, r.status]);
          return r;
        };
        // Calls also go through the page channel: answered is 200, refused 500.
        const post = window.__ZLM__.post;
        if (post)
          window.__ZLM__.post = (c, a) =>
            post(c, a).then(
              (r) => (window.__ipc.push([c, a, 200]), r),
              (e) => (window.__ipc.push([c, a, 500]), Promise.reject(e)),
            );
      }
      return true;`);
    const sent = (cmd) => s.exec("return window.__ipc.filter((c) => c[0] === arguments[0]);", [cmd]);
    await click(s, "[data-testid=window-maximize]");
    assert.deepEqual(await until(() => sent("plugin:window|toggle_maximize").then((l) => l.length && l), "maximise"), [
      ["plugin:window|toggle_maximize", '{"label":"main"}', 200],
    ]);
    await click(s, "[data-testid=window-minimize]");
    assert.deepEqual(await until(() => sent("plugin:window|minimize").then((l) => l.length && l), "minimise"), [
      ["plugin:window|minimize", '{"label":"main"}', 200],
    ]);
    await bridgeOk(s, "plugin:window|unminimize", { label: "main" });

    const pids = programPids(driver);
    assert.ok(pids.length > 0);
    // a zoom step is saved 400 ms later; the close comes before that
    // (clicked in the page: the zoom step moves the buttons under the driver's pointer)
    await s
      .exec(
        "window.dispatchEvent(new KeyboardEvent('keydown', { key: '=', ctrlKey: true, bubbles: true })); document.querySelector('[data-testid=window-close]').click(); return true;",
      )
      .catch(() => {});
    await until(() => programPids(driver).length === 0, "the program ended", 15000);
    const saved = JSON.parse(readFileSync(join(filesDir(dataRoot), "settings.json"), "utf8"));
    assert.ok(typeof saved.uiZoom === "number" && saved.uiZoom > 1, JSON.stringify(saved.uiZoom));
    s = null;
  });
});

describe("unreadable settings", () => {
  let xvfb, driver, dataRoot, s;

  before(async () => {
    ({ xvfb, driver, dataRoot, s } = await startProgram({
      // a folder where the file should be: every read fails
      prepare: (root) => mkdirSync(join(filesDir(root), "settings.json"), { recursive: true }),
    }));
  });

  after(() => teardown({ s, driver, xvfb, dataRoot }));

  // When the snack comes (after the retries, about 12 s) is checked with a fake clock in
  // web/shell/boot.test.ts; here only that it comes, with its words.
  test("show the error snack after the retries", async () => {
    const shown = await until(
      () =>
        s.exec("const e = document.querySelector('[data-testid=snack][data-kind=error]'); return e && e.textContent;"),
      "error snack",
      90000,
    );
    assert.equal(shown, "تعذّر قراءة الإعدادات المحفوظة — لن تُحفظ التغييرات حتى تعيد فتح البرنامج");
    screenshot(xvfb.display, "console-settings-error");
  });
});
