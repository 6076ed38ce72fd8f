// A lost output: the one web process the output windows share is killed while two presets are on
// air. The console keeps working, the windows that lost their page are gone and their presets are
// off air, and going live again brings a fresh output. Then the same process frozen for good (its
// page's main thread in a loop, as WebKit's media deadlock leaves it): the program's watchdog ends
// it, and the same recovery follows.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  BRIDGE_CALL,
  alive,
  bridgeOk,
  descendants,
  programPids,
  reattach,
  sessionDropped,
  startProgram,
  switchToLabel,
  teardown,
  until,
  VERSION,
} from "./lib/harness.mjs";
import { filesDir, floatingPreset, inWindow, presetSettings, writeFile } from "./lib/page.mjs";

const SONG = { id: "s9101", title: "ترنيمة الحمل", verses: [["الرب نوري وخلاصي"], ["ممن أخاف"]] };
function prepare(root) {
  writeFile(root, "songs_db.json", { version: 7, songs: [SONG] });
  writeFile(
    root,
    "settings.json",
    presetSettings([floatingPreset("pr-a", "الأولى"), floatingPreset("pr-b", "الثانية")]),
  );
}

const webProcesses = (pid) =>
  descendants(pid)
    .filter((p) => /(^|\/)WebKitWebProcess$/.test(p.cmdline[0] ?? ""))
    .map((p) => p.pid);
// Clock ticks since boot when the process started (the 22nd field of its stat).
const startedAt = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
};
const outputs = async (s) =>
  (await bridgeOk(s, "plugin:window|get_all_windows")).filter((l) => l.startsWith("output-")).sort();
const liveTabs = (s) =>
  s.exec(
    "return [...document.querySelectorAll('[role=tab][data-preset-id]')].filter((t) => t.querySelector('[title=\"مباشر\"]')).map((t) => t.dataset.presetId);",
  );
const OUTPUT_TEXT = `
  const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
  return el ? el.innerText.trim() : null;`;

// The watchdog's threshold for this program (under automation it is off unless a suite sets it);
// the pages of the first case never keep their main thread that long, even on a busy machine.
const WATCHDOG_MS = 10000;

let run, second, third;

// The outputs' web process is gone: the driver drops its session with it, a new one attaches to
// the same program, and the windows that lost their page go, their presets with them.
async function afterOutputsLost(s, program, dataRoot) {
  await sessionDropped(s);
  assert.ok(alive(program), "the program survives");
  const attached = await reattach(run.xvfb.display, program, dataRoot);
  await switchToLabel(attached.s, "main");
  await until(async () => (await outputs(attached.s)).length === 0, "the output windows gone", 15000);
  await until(async () => (await liveTabs(attached.s)).length === 0, "the presets off air");
  return attached;
}
before(async () => {
  run = await startProgram({ prepare, args: [`--watchdog-ms=${WATCHDOG_MS}`] });
});
after(async () => {
  for (const r of [third, second]) {
    await r?.s.close();
    r?.driver.stop();
  }
  await teardown(run ?? {});
});

describe("an output's web process lost while live", () => {
  test("the console goes on, the outputs are gone and off air, and a new go-live works", async () => {
    const { driver, dataRoot } = run;
    let s = run.s;
    const [program] = programPids(driver);
    await until(() => s.exec("return !!document.querySelector('[data-song-id]');"), "the songs", 20000);
    const [consoleProcess, ...none] = webProcesses(program);
    assert.deepEqual(none, [], "only the console has a web process before anything is live");

    await switchToLabel(s, "main");
    await s.exec("document.querySelector('[data-song-id] button').click(); return true;");
    await until(
      () => s.exec("const b = document.querySelector(\"[data-vindex='0'] button\"); if (b) b.click(); return !!b;"),
      "the first slide",
    );
    await s.exec(
      "[...document.querySelectorAll('button')].find((b) => b.innerText.trim().startsWith('بث جميع الشاشات')).click(); return true;",
    );
    await until(async () => (await outputs(s)).length === 2, "both outputs", 20000);
    for (const label of ["output-pr-a", "output-pr-b"]) {
      await switchToLabel(s, label, 15000);
      await until(async () => (await s.exec(OUTPUT_TEXT)) === SONG.verses[0][0], `the slide in ${label}`, 15000);
    }
    await switchToLabel(s, "main");
    assert.deepEqual((await liveTabs(s)).sort(), ["pr-a", "pr-b"]);
    // The two outputs share one web process of their own.
    const shared = webProcesses(program).filter((p) => p !== consoleProcess);
    assert.equal(shared.length, 1, JSON.stringify(shared));

    process.kill(shared[0], "SIGKILL");
    await until(() => !alive(shared[0]), "the outputs' web process gone");
    second = await afterOutputsLost(s, program, dataRoot);
    s = second.s;
    assert.ok(alive(program) && alive(consoleProcess), "the program and the console's page live on");
    assert.deepEqual(await s.execAsync(BRIDGE_CALL, ["plugin:app|version", {}]), {
      status: 200,
      body: JSON.stringify(VERSION),
    });
    const saved = await until(() => {
      const f = JSON.parse(readFileSync(join(filesDir(dataRoot), "settings.json"), "utf8"));
      return f.outputPresets.every((p) => p.isLive === false) && f;
    }, "the presets saved off air");
    assert.deepEqual(
      saved.outputPresets.map((p) => [p.id, p.isLive]),
      [
        ["pr-a", false],
        ["pr-b", false],
      ],
    );

    // The console still drives the next slide and a new go-live.
    await s.exec("const b = document.querySelector(\"[data-vindex='1'] button\"); b.click(); b.blur(); return true;");
    await s.exec(
      "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })); return true;",
    );
    await until(async () => (await outputs(s)).includes("output-pr-a"), "a new output", 20000);
    await switchToLabel(s, "output-pr-a", 15000);
    assert.equal(
      await until(
        async () => (await s.exec(OUTPUT_TEXT)) === SONG.verses[1][0] && SONG.verses[1][0],
        "the text",
        15000,
      ),
      SONG.verses[1][0],
    );
    await switchToLabel(s, "main");
    assert.deepEqual(await liveTabs(s), ["pr-a"]);
  });

  test("a frozen output's web process is ended by the watchdog, and the same recovery follows", async () => {
    const { driver, dataRoot } = run;
    let s = second?.s ?? run.s;
    const [program] = programPids(driver);
    await switchToLabel(s, "main");
    // Both presets on air, whatever the case before left: their two windows share the process.
    await until(
      () => s.exec("const b = document.querySelector(\"[data-vindex='0'] button\"); if (b) b.click(); return !!b;"),
      "the first slide",
    );
    if ((await outputs(s)).length < 2)
      await s.exec(
        'document.querySelector(\'button[title="بث جميع الشاشات"], button[title="بث باقي الشاشات"]\').click(); return true;',
      );
    await until(async () => (await outputs(s)).length === 2, "both outputs", 20000);
    const shown = await outputs(s);
    for (const l of shown)
      await until(async () => (await inWindow(s, l, OUTPUT_TEXT)) === SONG.verses[0][0], `the slide in ${l}`, 15000);
    const label = shown[0];
    const before = webProcesses(program);
    // The console's process is the oldest and the outputs' one, started with the go-live, the
    // newest (a driver attached again after the case before has a blank window of its own).
    before.sort((a, b) => startedAt(a) - startedAt(b));
    const [consoleProcess, frozen] = [before[0], before.at(-1)];
    assert.ok(before.length >= 2, JSON.stringify(before));
    const consolePage = await s.exec("return (window.__consoleMark = Math.random());");
    const logFrom = driver.log.length;
    const log = () => driver.log.slice(logFrom).join("");

    // The page's main thread never returns, and nothing of its own can notice it. It freezes on a
    // word from the console, so that no request is open when its process ends: the driver drops
    // its session then, and a request it held would never be answered.
    assert.equal(
      await inWindow(s, label, "new BroadcastChannel('freeze').onmessage = () => { for (;;) {} }; return true;"),
      true,
    );
    const frozenAfter = Date.now();
    await s.exec("new BroadcastChannel('freeze').postMessage(1); return true;");
    const said = await until(
      () => /watchdog: the web process of window (output-pr-[ab]) has not answered for (\d+) s/.exec(log()),
      "the watchdog's line",
      WATCHDOG_MS + 60000,
    );
    assert.ok(Number(said[2]) >= WATCHDOG_MS / 1000, said[0]);
    // Not before the threshold: it counts from its last question, asked at most a second before
    // the freeze.
    assert.ok(Date.now() - frozenAfter >= WATCHDOG_MS - 1000, "not before the threshold");
    await until(() => !alive(frozen), "the frozen process ended");
    assert.deepEqual(
      before.filter((p) => !alive(p)),
      [frozen],
      "the outputs' process alone ended",
    );
    for (const l of shown)
      await until(() => log().includes(`web process of window ${l} terminated`), `the ending of ${l} in the log`);

    // As after a crash.
    third = await afterOutputsLost(s, program, dataRoot);
    s = third.s;
    await until(() => {
      const f = JSON.parse(readFileSync(join(filesDir(dataRoot), "settings.json"), "utf8"));
      return f.outputPresets.every((p) => p.isLive === false);
    }, "the presets saved off air");
    // The console's page is the same one, and it answers.
    assert.equal(await s.exec("return window.__consoleMark;"), consolePage);
    assert.ok(alive(consoleProcess), "the console's web process lives on");
    assert.deepEqual(await s.execAsync(BRIDGE_CALL, ["plugin:app|version", {}]), {
      status: 200,
      body: JSON.stringify(VERSION),
    });

    // A new go-live gives a fresh output; only then is the count of the watchdog's lines read:
    // the one process was ended once, whichever of its two windows said it.
    await s.exec(
      "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })); return true;",
    );
    await until(async () => (await outputs(s)).length > 0, "a new output", 20000);
    const [fresh] = await outputs(s);
    await until(async () => (await inWindow(s, fresh, OUTPUT_TEXT)) !== null, "the text in the new output", 15000);
    assert.equal((log().match(/watchdog:/g) ?? []).length, 1, log());
  });
});
