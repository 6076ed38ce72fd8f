// A lost output: each output window has a web process of its own. Killed while live, its page
// comes back by itself in a new process in the same window, with its slide, its preset on air,
// and the other output never leaves the projector. Frozen (its process stopped, as WebKit's
// media deadlock leaves a page asleep), the program's watchdog notices within seconds, ends it
// and the same recovery follows, the background video playing again in the new process; a page
// kept busy for good is ended only at the watchdog's ceiling. A page lost at every load is given
// up after a few reopens: its window goes and its preset leaves the air, and a new go-live works;
// its last reopen before that draws its text without its template's pictures and videos, which the
// console says, and the operator's word draws it whole again.
// Last, the console's process stopped: it comes back as itself while the outputs stay on the
// projector, and going live again takes their windows over.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  BRIDGE_CALL,
  alive,
  bridgeOk,
  descendants,
  logSince,
  programPids,
  reattach,
  sessionDropped,
  startProgram,
  switchToLabel,
  teardown,
  until,
  VERSION,
  screenshot,
} from "./lib/harness.mjs";
import { allOnAir, clickCss, filesDir, floatingPreset, inWindow, presetSettings, writeFile } from "./lib/page.mjs";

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
// The page's mark (set on it before the loss: a page never reloaded still has it), its text and
// its background video's state.
const OUTPUT_STATE = `
  const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
  const v = document.querySelector('[data-background-video]');
  return { mark: window.__mark ?? null, text: el ? el.innerText.trim() : null,
           video: v ? { ready: v.readyState, paused: v.paused, time: v.currentTime } : null };`;

// The watchdog's busy ceiling for this program (under automation a busy page is otherwise never
// ended; a page asleep is ended after 3 s in any run). A fresh output page starting on a machine at
// load 37 once kept its main thread busy past 10 s: the pages of these cases never keep it 20 s.
const WATCHDOG_MS = 20000;

let run;
const sessions = [];

// A process of the program's pages is gone: the driver drops its session with it, and a new one
// attaches to the same program.
async function afterLoss(s, program, dataRoot) {
  await sessionDropped(s);
  assert.ok(alive(program), "the program survives");
  const attached = await reattach(run.xvfb.display, program, dataRoot);
  sessions.push(attached);
  await switchToLabel(attached.s, "main");
  return attached.s;
}

// Both presets on air with the first slide; each page marked. Resolves with the outputs' labels.
async function bothLive(s) {
  await switchToLabel(s, "main");
  await until(
    () => s.exec("const b = document.querySelector(\"[data-vindex='0'] button\"); if (b) b.click(); return !!b;"),
    "the first slide",
  );
  if ((await outputs(s)).length < 2 || (await liveTabs(s)).length < 2)
    await s.exec(
      'document.querySelector(\'button[title="بث جميع الشاشات"], button[title="بث باقي الشاشات"]\').click(); return true;',
    );
  await until(async () => (await outputs(s)).length === 2, "both outputs", 20000);
  await until(async () => (await liveTabs(s)).length === 2, "both presets on air", 20000);
  const shown = await outputs(s);
  for (const l of shown) {
    await until(async () => (await inWindow(s, l, OUTPUT_TEXT)) === SONG.verses[0][0], `the slide in ${l}`, 15000);
    await inWindow(s, l, "window.__mark = arguments[0]; return true;", [l]);
  }
  return shown;
}

// The process serving a window's page now, as the program's log says (under automation).
function processOf(driver, label) {
  const said = [...driver.log.join("").matchAll(new RegExp(`window ${label} is served by web process (\\d+)`, "g"))];
  const pid = said.length ? Number(said.at(-1)[1]) : null;
  return pid && alive(pid) ? pid : null;
}

// The outputs' own processes: each started after the console's, one per output window.
function outputProcesses(program, consoleProcess) {
  return webProcesses(program).filter((p) => p !== consoleProcess);
}

// After `lost`'s process went: the same window shows a new page with the same slide, its video
// playing; `kept` was never reloaded and still answers. Resolves with the ms from `from`.
async function backOnAir(s, lost, kept, from) {
  const back = await until(
    async () => {
      const v = await inWindow(s, lost, OUTPUT_STATE);
      return v.mark === null && v.text === SONG.verses[0][0] && v;
    },
    `${lost} back with its slide`,
    30000,
  );
  const ms = Date.now() - from;
  assert.equal(back.text, SONG.verses[0][0]);
  const other = await inWindow(s, kept, OUTPUT_STATE);
  assert.deepEqual([other.mark, other.text], [kept, SONG.verses[0][0]], "the other output's page untouched");
  assert.deepEqual(await outputs(s), ["output-pr-a", "output-pr-b"], "both windows kept");
  assert.deepEqual((await liveTabs(s)).sort(), ["pr-a", "pr-b"], "both presets on air");
  return ms;
}

before(async () => {
  // A row of losses counts each one within this of the page's load before it: however slow the
  // machine, the kills of a case come well inside it.
  run = await startProgram({ prepare, args: [`--watchdog-ms=${WATCHDOG_MS}`, "--lost-soon-ms=600000"] });
});
after(async () => {
  for (const r of sessions.reverse()) {
    await r.s.close();
    r.driver.stop();
  }
  await teardown(run ?? {});
});

describe("an output's web process lost while live", () => {
  let consoleProcess, consolePage;
  const current = () => sessions.at(-1)?.s ?? run.s;

  test("killed: its page comes back in the same window with its slide, the other stays on air", async () => {
    const { driver, dataRoot } = run;
    let s = run.s;
    const [program] = programPids(driver);
    await until(() => s.exec("return !!document.querySelector('[data-song-id]');"), "the songs", 20000);
    [consoleProcess] = webProcesses(program);
    assert.equal(webProcesses(program).length, 1, "only the console has a web process before anything is live");
    consolePage = await s.exec("return (window.__consoleMark = Math.random());");

    await switchToLabel(s, "main");
    await s.exec("document.querySelector('[data-song-id] button').click(); return true;");
    await bothLive(s);
    // Each output has a process of its own.
    const own = outputProcesses(program, consoleProcess);
    assert.equal(own.length, 2, JSON.stringify(own));

    const log = logSince(driver);
    process.kill(own[0], "SIGKILL");
    const from = Date.now();
    const lost = (await until(() => /web process of window (output-pr-[ab]) crashed/.exec(log()), "the loss"))[1];
    const kept = lost === "output-pr-a" ? "output-pr-b" : "output-pr-a";
    s = await afterLoss(s, program, dataRoot);
    const ms = await backOnAir(s, lost, kept, from);
    console.log(`killed output back with its slide after ${ms} ms`);
    assert.ok(alive(own[1]), "the other output's process lives on");
    assert.ok(!log().includes(`web process of window ${kept}`), "the other output's process never lost");
    assert.equal(await s.exec("return window.__consoleMark;"), consolePage, "the console's page is the same");
    assert.deepEqual(await s.execAsync(BRIDGE_CALL, ["plugin:app|version", {}]), {
      status: 200,
      body: JSON.stringify(VERSION),
    });
  });

  test("frozen (its process stopped): noticed within seconds, back with its slide and a fresh video", async () => {
    const { driver, dataRoot } = run;
    let s = current();
    const [program] = programPids(driver);
    const shown = await bothLive(s);
    const [frozenLabel, kept] = shown;
    await until(async () => {
      const v = (await inWindow(s, frozenLabel, OUTPUT_STATE)).video;
      return v && v.ready >= 2 && !v.paused;
    }, "the background video playing");
    const stopped = await until(() => processOf(driver, frozenLabel), `the process of ${frozenLabel}`);
    assert.notEqual(stopped, processOf(driver, kept), "the two outputs in two processes");
    const log = logSince(driver);

    process.kill(stopped, "SIGSTOP");
    const frozenAt = Date.now();
    // Meanwhile the other output's page answers as before.
    assert.equal(await inWindow(s, kept, "return window.__mark;"), kept);
    const said = await until(
      () =>
        /watchdog: the web process of window (output-pr-[ab]) has not answered for (\d+) s, its main thread asleep/.exec(
          log(),
        ),
      "the watchdog's line",
      60000,
    );
    const noticedAt = Date.now();
    const [lost, other] = [frozenLabel, kept];
    assert.equal(said[1], lost);
    await until(() => !alive(stopped), "the stopped process ended");
    s = await afterLoss(s, program, dataRoot);
    const ms = await backOnAir(s, lost, other, noticedAt);
    console.log(`frozen output noticed after ${noticedAt - frozenAt} ms, back with its slide ${ms} ms later`);
    // The video plays in the new process: its pipeline went with the old one.
    const t0 = (await inWindow(s, lost, OUTPUT_STATE)).video;
    assert.ok(t0, "the background video is there again");
    await until(async () => {
      const v = (await inWindow(s, lost, OUTPUT_STATE)).video;
      return v.ready >= 2 && !v.paused && v.time !== t0.time;
    }, "the fresh video playing");
    assert.ok(!webProcesses(program).includes(stopped), "the old process and its pipeline are gone");
    const fresh = await until(() => processOf(driver, lost), `the new process of ${lost}`);
    assert.ok(![stopped, processOf(driver, other)].includes(fresh), "a process of its own again");
    assert.equal((log().match(/watchdog:/g) ?? []).length, 1, log());
  });

  test("kept busy for good: ended only at the watchdog's ceiling, and the same recovery follows", async () => {
    const { driver, dataRoot } = run;
    let s = current();
    const [program] = programPids(driver);
    const [label, kept] = await bothLive(s);
    const log = logSince(driver);
    // The page's main thread never returns. It starts on a word from the console, so that no
    // request is open when its process ends.
    assert.equal(
      await inWindow(s, label, "new BroadcastChannel('freeze').onmessage = () => { for (;;) {} }; return true;"),
      true,
    );
    const frozenAfter = Date.now();
    await s.exec("new BroadcastChannel('freeze').postMessage(1); return true;");
    const said = await until(
      () =>
        /watchdog: the web process of window (output-pr-[ab]) has not answered for (\d+) s, its main thread busy/.exec(
          log(),
        ),
      "the watchdog's line",
      WATCHDOG_MS + 60000,
    );
    assert.equal(said[1], label);
    assert.ok(Number(said[2]) >= WATCHDOG_MS / 1000, said[0]);
    // Not before the ceiling: it counts from its last question, asked at most a second before.
    assert.ok(Date.now() - frozenAfter >= WATCHDOG_MS - 1000, "not before the ceiling");
    s = await afterLoss(s, program, dataRoot);
    await backOnAir(s, label, kept, Date.now());
    assert.ok(!log().includes(`web process of window ${kept}`), "the other output's process never lost");
    assert.equal((log().match(/watchdog:/g) ?? []).length, 1, log());
  });

  test("lost again and again: opened once more without its pictures and videos, its text on air, and the console says so", async () => {
    const { driver, dataRoot } = run;
    let s = current();
    const [program] = programPids(driver);
    const [kept, label] = await bothLive(s);
    const log = logSince(driver);
    const reduced = () =>
      log().includes(`web process of window ${label}: its page opens again in a new process, without`);
    let losses = 0;
    while (!reduced()) {
      assert.ok(losses < 3, "without its pictures at the third reopen in a row at most");
      assert.ok(!log().includes(`window ${label} lost too often`), log());
      const pid = await until(() => processOf(driver, label), `the process of ${label}`);
      process.kill(pid, "SIGKILL");
      losses++;
      await until(() => !alive(pid), "the killed process gone");
      s = await afterLoss(s, program, dataRoot);
      const reopened = () => (log().match(new RegExp(`window ${label}: its page opens again`, "g")) ?? []).length;
      await until(() => reopened() === losses, `loss ${losses} reopened`);
      if (!reduced())
        await until(async () => (await inWindow(s, label, OUTPUT_TEXT)) === SONG.verses[0][0], `${label} again`, 30000);
    }
    const PAGE = `
      const page = document.querySelector('[data-output-page]');
      return page && { reduced: page.hasAttribute('data-reduced'), text: document.querySelector('[data-layer-id="txt-main"]')?.innerText.trim() ?? null,
                       videos: document.querySelectorAll('video').length, pictures: document.querySelectorAll('img').length };`;
    const shown = await until(
      async () => {
        const v = await inWindow(s, label, PAGE);
        return v?.text === SONG.verses[0][0] && v;
      },
      `${label} with its text`,
      30000,
    );
    assert.deepEqual(shown, { reduced: true, text: SONG.verses[0][0], videos: 0, pictures: 0 });
    assert.deepEqual(await outputs(s), ["output-pr-a", "output-pr-b"], "its window kept");
    assert.ok((await liveTabs(s)).includes(label.slice(7)), "its scene on air");
    const noticeOf = `[data-testid=reduced-output-notice][data-preset-id="${label.slice(7)}"]`;
    const notice = await until(
      () => s.exec("const e = document.querySelector(arguments[0]); return e && e.innerText;", [noticeOf]),
      "the console's notice",
    );
    assert.match(notice, new RegExp(`المشهد «${label === "output-pr-a" ? "الأولى" : "الثانية"}»`));
    assert.match(notice, /قالب «داكن كلاسيك»/);
    screenshot(run.xvfb.display, "output-crash-reduced");
    // The other output never left the projector.
    assert.equal((await inWindow(s, kept, OUTPUT_STATE)).mark, kept, "the other output's page untouched");

    // Drawn whole again on the operator's word: its background video back, the notice gone.
    await clickCss(s, `${noticeOf} [data-action=whole]`);
    await until(
      async () => {
        const v = await inWindow(s, label, PAGE);
        return v && !v.reduced && v.videos > 0 && v.text === SONG.verses[0][0];
      },
      `${label} whole again`,
      30000,
    );
    await until(() => s.exec("return !document.querySelector(arguments[0]);", [noticeOf]), "the notice gone");
  });

  test("lost at every load: given up after a few reopens, off air, and a new go-live works", async () => {
    const { driver, dataRoot } = run;
    let s = current();
    const [program] = programPids(driver);
    const [label, kept] = await bothLive(s);
    const log = logSince(driver);
    // The window's process is killed each time it serves a page again, until it is given up.
    const givenUp = () => log().includes(`web process of window ${label} lost too often`);
    let losses = 0;
    while (!givenUp()) {
      assert.ok(losses < 4, "given up after three reopens in a row at most");
      const pid = await until(() => processOf(driver, label), `the process of ${label}`);
      process.kill(pid, "SIGKILL");
      losses++;
      await until(() => !alive(pid), "the killed process gone");
      s = await afterLoss(s, program, dataRoot);
      const reopened = () => (log().match(new RegExp(`window ${label}: its page opens again`, "g")) ?? []).length;
      await until(() => givenUp() || reopened() === losses, `loss ${losses} reopened or given up`);
      if (!givenUp())
        await until(async () => (await inWindow(s, label, OUTPUT_TEXT)) === SONG.verses[0][0], `${label} again`, 30000);
    }
    await until(async () => !(await outputs(s)).includes(label), "the given-up window gone", 15000);
    await until(async () => !(await liveTabs(s)).includes(label.slice(7)), "its preset off air");
    await until(() => {
      const f = JSON.parse(readFileSync(join(filesDir(dataRoot), "settings.json"), "utf8"));
      return f.outputPresets.find((p) => p.id === label.slice(7))?.isLive === false;
    }, "the preset saved off air");
    assert.equal((await inWindow(s, kept, OUTPUT_STATE)).mark, kept, "the other output's page untouched");
    // A new go-live gives a fresh output.
    await s.exec(
      'document.querySelector(\'button[title="بث جميع الشاشات"], button[title="بث باقي الشاشات"]\').click(); return true;',
    );
    await until(async () => (await outputs(s)).includes(label), "a new output", 20000);
    await until(
      async () => (await inWindow(s, label, OUTPUT_TEXT)) === SONG.verses[0][0],
      "the text in the new output",
      15000,
    );
  });

  test("the console asleep: it comes back as itself, the outputs stay on the projector, and a go-live takes them over", async () => {
    const { driver, dataRoot } = run;
    let s = current();
    const [program] = programPids(driver);
    await switchToLabel(s, "main");
    await s.exec("document.querySelector('[data-song-id] button').click(); return true;");
    const shown = await bothLive(s);
    const asleep = await until(() => processOf(driver, "main"), "the console's process");
    const log = logSince(driver);
    process.kill(asleep, "SIGSTOP");
    await until(
      () => /watchdog: the web process of window main has not answered for \d+ s, its main thread asleep/.test(log()),
      "the watchdog's line",
      60000,
    );
    await until(() => log().includes("web process of window main: the console opens again"), "the console reopened");
    s = await afterLoss(s, program, dataRoot);
    await until(
      () => s.exec("return !!document.querySelector('[data-song-id]') && !window.__consoleMark;"),
      "the console back",
      30000,
    );
    assert.equal(await s.exec("return !!document.querySelector('[data-testid=crash-screen]');"), false);
    // The projectors kept their windows and pages, their slide on.
    assert.deepEqual(await outputs(s), shown);
    for (const l of shown) {
      const v = await inWindow(s, l, OUTPUT_STATE);
      assert.deepEqual([v.mark, v.text], [l, SONG.verses[0][0]], `${l} untouched`);
    }
    assert.ok(!/web process of window output-/.test(log()), "no output's process lost");
    // What was on air is not kept: going live again takes the same windows over.
    await allOnAir(s, { slide: 1 });
    await until(async () => (await liveTabs(s)).length === 2, "both presets on air again", 20000);
    for (const l of shown)
      await until(
        async () => (await inWindow(s, l, OUTPUT_TEXT)) === SONG.verses[1][0],
        `the new slide in ${l}`,
        20000,
      );
    assert.deepEqual(await outputs(s), shown, "the same two windows, none opened twice");
  });
});
