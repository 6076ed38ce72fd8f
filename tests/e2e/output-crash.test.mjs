// A lost output: the one web process the output windows share is killed while two presets are on
// air. The console keeps working, the windows that lost their page are gone and their presets are
// off air, and going live again brings a fresh output.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";

import {
  BRIDGE_CALL,
  alive,
  bridgeOk,
  descendants,
  programPids,
  reattach,
  startProgram,
  switchToLabel,
  teardown,
  until,
  VERSION,
} from "./lib/harness.mjs";
import { filesDir, floatingPreset, presetSettings, writeFile } from "./lib/page.mjs";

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
const outputs = async (s) =>
  (await bridgeOk(s, "plugin:window|get_all_windows")).filter((l) => l.startsWith("output-")).sort();
const liveTabs = (s) =>
  s.exec(
    "return [...document.querySelectorAll('[role=tab][data-preset-id]')].filter((t) => t.querySelector('[title=\"مباشر\"]')).map((t) => t.dataset.presetId);",
  );
const OUTPUT_TEXT = `
  const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
  return el ? el.innerText.trim() : null;`;

let run, second;
after(async () => {
  await second?.s.close();
  second?.driver.stop();
  await teardown(run ?? {});
});

describe("an output's web process lost while live", () => {
  test("the console goes on, the outputs are gone and off air, and a new go-live works", async () => {
    run = await startProgram({ prepare });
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
    // The driver drops its session with the lost process; a new one attaches to the same program.
    await until(
      () =>
        s.get("/window").then(
          () => false,
          () => true,
        ),
      "the driver's session dropped",
    );
    assert.ok(alive(program), "the program survives");
    second = await reattach(run.xvfb.display, program, dataRoot);
    s = second.s;
    await switchToLabel(s, "main");

    // The windows that lost their page go, and their presets with them.
    await until(async () => (await outputs(s)).length === 0, "the output windows gone", 15000);
    await until(async () => (await liveTabs(s)).length === 0, "both presets off air");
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
});
