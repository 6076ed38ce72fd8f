// The road from the console to the projector, from the operator's side: Enter opens the output
// window with the slide, keys in either window drive it, Escape asks before the screen goes dark,
// a parked window comes back as the same window, and the console's own screen goes full screen.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";

import { bridgeOk, screenshot, startProgram, switchToLabel, teardown, until } from "./lib/harness.mjs";
import { xdo } from "./lib/fileChooser.mjs";
import * as page from "./lib/page.mjs";
import { floatingPreset, press, songShown, songsRead as songsWritten, writeFile } from "./lib/page.mjs";

const SONG = {
  id: "s9001",
  title: "ترنيمة الراعي",
  verses: [["الرب راعيّ فلا يعوزني شيء"], ["في مراعٍ خضر يربضني"], ["يرد نفسي يهديني"]],
  chorus: ["هللويا هللويا للرب"],
};
// Slides: verse 1, chorus, verse 2, chorus, verse 3, chorus.
const SLIDES = [
  SONG.verses[0][0],
  SONG.chorus[0],
  SONG.verses[1][0],
  SONG.chorus[0],
  SONG.verses[2][0],
  SONG.chorus[0],
];

const FLOAT = floatingPreset("pr-float", "الشاشة العائمة");
const MAIN = floatingPreset("pr-main", "المسرح", { screenTarget: "current-screen" });

function prepare(activePresetId, song = SONG) {
  return (root) => {
    writeFile(root, "songs_db.json", { version: 7, songs: [song] });
    writeFile(root, "settings.json", {
      version: 1,
      outputPresets: activePresetId === "pr-main" ? [MAIN, FLOAT] : [FLOAT, MAIN],
      activePresetId,
      transitionType: "none",
      numberJump: { songs: true, bible: false, liturgy: false, media: false },
      appMode: "advanced",
    });
  };
}

/** A key-down dispatched in the current page (leaves the window focus where it is). */
const dispatchKey = (s, key, init = {}) =>
  s.exec(
    "window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true, ...arguments[1] })); return true;",
    [key, init],
  );

const windows = (s) => bridgeOk(s, "plugin:window|get_all_windows");
const win = (s, cmd, label, args = {}) => bridgeOk(s, `plugin:window|${cmd}`, { label, ...args });

const OUTPUT_TEXT = `
  const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
  return el ? el.innerText.trim() : null;`;

/** The console has read the prepared song database and shows the song: its keys act on it. */
async function songsRead(s, root) {
  await songsWritten(root);
  await songShown(s);
}

let run;
after(() => teardown(run ?? {}));

describe("output pipeline", () => {
  test("a floating output window, driven from the console and from itself", async () => {
    run = await startProgram({ prepare: prepare("pr-float") });
    const { s, xvfb, dataRoot } = run;
    const label = "output-pr-float";
    await songsRead(s, dataRoot);
    const mainHandle = await switchToLabel(s, "main");

    // Enter in the console opens the window with the first slide.
    await press(s, ["Enter"]);
    await until(async () => (await windows(s)).includes(label), "the output window", 15000);
    const outputHandle = await switchToLabel(s, label);
    const text = () => s.exec(OUTPUT_TEXT);
    assert.equal(
      await until(async () => (await text()) === SLIDES[0] && SLIDES[0], "first slide in the output", 15000),
      SLIDES[0],
    );
    assert.equal(await s.exec("return location.search;"), "?outputMode=1&presetId=pr-float");
    await s.post("/window", { handle: mainHandle });
    assert.equal(await win(s, "title", label), "Zelmora — الشاشة العائمة");
    assert.equal(await win(s, "is_fullscreen", label), false);
    assert.deepEqual(await win(s, "inner_size", label), { width: 1280, height: 720 });
    screenshot(xvfb.display, "output-pipeline-floating");

    // An arrow in the console shows the next slide.
    await press(s, ["ArrowDown"]);
    await s.post("/window", { handle: outputHandle });
    await until(async () => (await text()) === SLIDES[1], "second slide");

    // Ctrl+1, Ctrl+2, Ctrl+3: black, the default image, the text.
    const screens = () =>
      s.exec(`return {
        black: !!document.querySelector('[data-black-screen]'),
        def: !!document.querySelector('[data-default-screen]'),
        text: (document.querySelector('[data-layer-id="txt-main"]')?.innerText ?? '').trim() };`);
    for (const [k, want] of [
      ["1", (v) => v.black && v.text === ""],
      ["2", (v) => v.def && !v.black && v.text === ""],
      ["3", (v) => !v.def && v.text === SLIDES[1]],
    ]) {
      await s.post("/window", { handle: mainHandle });
      await press(s, [k], ["Control"]);
      await s.post("/window", { handle: outputHandle });
      await until(async () => want(await screens()), `Ctrl+${k}`, 5000);
    }

    // Keys pressed in the output window step the slides through the console.
    await press(s, ["ArrowDown"]);
    await until(async () => (await text()) === SLIDES[2], "ArrowDown in the output");
    // Two steps closer than the console's repeat guard (40 ms) are one held key: press as a person would.
    await new Promise((r) => setTimeout(r, 60));
    await press(s, ["ArrowUp"]);
    await until(async () => (await text()) === SLIDES[1], "ArrowUp in the output");

    // Number jump: 5 Enter shows slide 5; 9 Enter has no slide and the console says so.
    await press(s, ["5", "Enter"]);
    await until(async () => (await text()) === SLIDES[4], "jump to slide 5");
    // The console shows the miss for a moment only: it is caught as it appears.
    await s.post("/window", { handle: mainHandle });
    await s.exec(`window.__miss = null;
      const read = () => { const el = document.querySelector('[data-testid=number-jump-miss]'); if (el && !window.__miss) window.__miss = el.textContent; };
      new MutationObserver(read).observe(document.body, { subtree: true, childList: true, characterData: true });
      return true;`);
    await s.post("/window", { handle: outputHandle });
    await press(s, ["9", "Enter"]);
    await s.post("/window", { handle: mainHandle });
    const miss = await until(() => s.exec("return window.__miss;"), "the miss in the console");
    assert.equal(miss, "لا توجد الشريحة رقم 9");
    await s.post("/window", { handle: outputHandle });
    assert.equal(await text(), SLIDES[4]);

    // Escape in the output asks in the console; Enter there parks the window.
    await press(s, ["Escape"]);
    await s.post("/window", { handle: mainHandle });
    const dialog = await until(
      () => s.exec("const d = document.querySelector('[role=alertdialog]'); return d && d.innerText;"),
      "the stop-live confirmation",
    );
    assert.match(dialog, /إيقاف البث؟/);
    assert.match(dialog, /ستتوقف شاشة العرض أمام الحاضرين\./);
    screenshot(xvfb.display, "output-pipeline-confirm");
    // The dialog takes the focus once it has opened, which on a busy machine comes after it shows.
    await until(
      async () =>
        (await s.exec("return document.activeElement && document.activeElement.textContent;")) === "متابعة البث (Esc)",
      "the focus on the keep-live button",
    );
    await press(s, ["Enter"]);
    await until(async () => (await win(s, "is_visible", label)) === false, "the window parked");
    await until(async () => {
      const size = await win(s, "inner_size", label);
      return size.width === 64 && size.height === 64;
    }, "64 × 64");
    assert.equal(await s.exec("return !!document.querySelector('[role=alertdialog]');"), false);
    assert.ok((await windows(s)).includes(label), "parked, not closed");

    // Enter again: the same window comes back with the slide.
    await press(s, ["Enter"]);
    await until(async () => (await win(s, "is_visible", label)) === true, "the window shown again");
    assert.deepEqual(await win(s, "inner_size", label), { width: 1280, height: 720 });
    assert.equal(await switchToLabel(s, label), outputHandle, "the same window");
    await until(async () => (await text()) === SLIDES[4], "the slide after the resume");
    await s.post("/window", { handle: mainHandle });
    assert.equal((await windows(s)).filter((l) => l.startsWith("output-")).length, 1);
    await teardown(run);
    run = undefined;
  });

  test("the console's own screen: full screen on Xvfb's screen, off air at once on Escape", async () => {
    // A test that failed half way leaves its program: end it, or the suite never ends.
    await teardown(run ?? {});
    run = await startProgram({ prepare: prepare("pr-main") });
    const { s, xvfb, dataRoot } = run;
    const label = "output-pr-main";
    await songsRead(s, dataRoot);
    await switchToLabel(s, "main");
    // Keys dispatched in the console's page: focusing the console would take this output off air.
    await dispatchKey(s, "Enter");
    await until(async () => (await windows(s)).includes(label), "the output window", 15000);
    await until(async () => (await win(s, "is_fullscreen", label)) === true, "full screen");
    await until(async () => {
      const size = await win(s, "inner_size", label);
      return size.width === 1920 && size.height === 1080;
    }, "the whole screen");
    const handle = await switchToLabel(s, label);
    assert.equal(await s.exec("return location.search;"), "?outputMode=1&presetId=pr-main&fullscreen=1");
    await until(async () => (await s.exec(OUTPUT_TEXT)) === SLIDES[0], "first slide full screen", 15000);
    screenshot(xvfb.display, "output-pipeline-fullscreen");
    await switchToLabel(s, "main");
    assert.notEqual(handle, null);

    await dispatchKey(s, "Escape");
    await until(async () => (await win(s, "is_visible", label)) === false, "off air at once", 4000);
    assert.equal(await s.exec("return !!document.querySelector('[role=alertdialog]');"), false);
  });

  test("arrows pressed in the full-screen output 60 ms apart while the console is busy: every one steps, in order", async () => {
    const lines = Array.from({ length: 30 }, (_, i) => `السطر ${i + 1} من ترنيمة الصباح`);
    await teardown(run ?? {});
    run = await startProgram({
      prepare: prepare("pr-main", { id: "s9002", title: "ترنيمة الصباح", verses: lines.map((l) => [l]) }),
    });
    const { s, xvfb, dataRoot } = run;
    const label = "output-pr-main";
    await songsRead(s, dataRoot);
    const mainHandle = await switchToLabel(s, "main");
    await dispatchKey(s, "Enter");
    await until(async () => (await windows(s)).includes(label), "the output window", 15000);
    await until(async () => (await win(s, "is_fullscreen", label)) === true, "full screen");
    await switchToLabel(s, label);
    await until(async () => (await s.exec(OUTPUT_TEXT)) === lines[0], "first slide full screen", 15000);
    // Every new text the output shows, in order.
    await s.exec(`window.__shown = [];
      let last = null;
      const read = () => {
        const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
        const t = el ? el.innerText.trim() : '';
        if (t && t !== last) { last = t; window.__shown.push(t); }
      };
      new MutationObserver(read).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
      read();
      return true;`);
    assert.equal(await s.exec("return document.hasFocus();"), true, "the output has the focus");

    // The console: when each forwarded key arrives; the first key of a try keeps it busy for a
    // second and a half, as under load, so the keys behind it come bunched however slow the
    // machine is.
    await s.post("/window", { handle: mainHandle });
    await s.exec(`window.__arrived = [];
      const deliver = window.__ZLM__.dispatch;
      window.__ZLM__.dispatch = (e, p, t) => {
        if (e === 'output-key') {
          window.__arrived.push(performance.timeOrigin + performance.now());
          if (window.__arrived.length === 1) { const end = performance.now() + 1500; while (performance.now() < end); }
        }
        return deliver(e, p, t);
      };
      return true;`);
    // Real keys through the X server into the output window, which has kept the focus. A try
    // counts once every key was pressed while the console was busy with the first (the pressing
    // ended before the busy time did); one where the machine was slower than that is made again.
    const tries = [];
    let steps = 0;
    while (tries.length < 3 && !tries.some((t) => t.inBusy)) {
      await s.exec("window.__arrived = []; return true;");
      xdo(xvfb.display, "key", "--delay", "60", ...Array(8).fill("Down"));
      const pressedBy = Date.now();
      steps += 8;
      const shown = await until(
        async () => {
          const l = await page.inWindow(s, label, "return window.__shown;");
          return l.length >= steps + 1 && l;
        },
        `${steps} steps in the output`,
        60000,
      ).catch(() => page.inWindow(s, label, "return window.__shown;"));
      assert.deepEqual(shown, lines.slice(0, steps + 1));
      const arrived = await until(async () => {
        const l = await s.exec("return window.__arrived;");
        return l.length >= 8 && l;
      }, "every key in the console");
      assert.equal(arrived.length, 8, "every key reached the console once");
      tries.push({ inBusy: pressedBy <= arrived[0] + 1500, pressedBy, arrived });
    }
    assert.ok(
      tries.some((t) => t.inBusy),
      `no try pressed its keys inside the console's busy time: ${JSON.stringify(tries)}`,
    );
    assert.equal(await win(s, "is_visible", label), true, "still on air");
  });
});
