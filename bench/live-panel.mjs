// The live panel's share of a slide change, on the real program under Xvfb: the advanced layout
// with the live panel mounted and two outputs live (floating windows). Slides are stepped with
// the console's arrow key 150 ms apart; for each the latency runs from the console's stamp before
// the key to the output page's DOM commit of the new text (both `timeOrigin + now()`), and the
// console's own User Timing spans give the panel's auto-fit and the preview's render. Also the
// cold start (program start to the panel showing the loaded songs) and the memory (PSS) of all
// processes.
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/live-panel.mjs

import {
  finishOnboarding,
  newSession,
  programPids,
  startDriver,
  startXvfb,
  switchToLabel,
  teardown,
  tempDataRoot,
  until,
} from "../tests/e2e/lib/harness.mjs";
import { floatingPreset, presetSettings, writeFile } from "../tests/e2e/lib/page.mjs";
import { allOnAir, latencySummary, programMemory, WATCH_OUTPUT, watchConsole } from "./lib/program.mjs";

const SLIDES = 121;
const COUNT = 120;
const STEP_MS = 150;
const lineOf = (i) => `السطر رقم ${i + 1} من ترنيمة القياس`;

function prepare(root) {
  const song = { id: "s7001", title: "ترنيمة القياس", verses: Array.from({ length: SLIDES }, (_, i) => [lineOf(i)]) };
  writeFile(root, "songs_db.json", { version: 1, songs: [song] });
  writeFile(
    root,
    "settings.json",
    presetSettings([floatingPreset("pr-bench", "قياس"), floatingPreset("pr-second", "الثانية")]),
  );
}

const summary = latencySummary;
const STEP_CONSOLE = `
  const [n, step, done] = arguments;
  performance.clearMeasures();
  const stamps = [];
  let i = 0;
  const tick = () => {
    stamps.push(performance.timeOrigin + performance.now());
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
    if (++i < n) setTimeout(tick, step);
    else setTimeout(() => done({
      stamps,
      autoFit: performance.getEntriesByName('zelmora:panel-auto-fit', 'measure').map((e) => e.duration),
      preview: performance.getEntriesByName('zelmora:preview-render', 'measure').map((e) => e.duration),
    }), 600);
  };
  tick();`;

const xvfb = await startXvfb();
const driver = await startDriver(xvfb.display);
const dataRoot = tempDataRoot();
prepare(dataRoot);
let s;
try {
  const t0 = Date.now();
  s = await newSession(driver, dataRoot);
  await until(
    () =>
      s.exec(
        "return !!document.querySelector('[data-testid=live-control-panel]') && !!document.querySelector('[data-song-id]');",
      ),
    "panel and songs",
    20000,
  );
  const coldStart = Date.now() - t0;
  await finishOnboarding(s);
  await s.post("/timeouts", { script: 120000 });
  await new Promise((r) => setTimeout(r, 1500));
  const mainHandle = await switchToLabel(s, "main");
  // Select the song's first slide, then both presets on air through the strip.
  await allOnAir(s);
  const handles = [];
  for (const id of ["pr-bench", "pr-second"]) {
    handles.push(await switchToLabel(s, `output-${id}`, 20000));
    await until(
      () => s.exec(WATCH_OUTPUT) && s.exec("return window.__commits.at(-1)?.text;").then((t) => t === lineOf(0)),
      `slide 1 in output-${id}`,
      15000,
    );
  }
  await s.post("/window", { handle: mainHandle });
  await new Promise((r) => setTimeout(r, 1500));

  const watch = await watchConsole(s, programPids(driver)[0]);
  const run = await s.execAsync(STEP_CONSOLE, [COUNT, STEP_MS]);
  const watched = await watch.stop();
  const latencies = [];
  for (const handle of handles) {
    await s.post("/window", { handle });
    await until(async () => (await s.exec("return window.__commits.length;")) > COUNT, "the last slide", 10000).catch(
      () => {},
    );
    const byText = new Map((await s.exec("return window.__commits;")).map((c) => [c.text, c.t]));
    run.stamps.forEach((t, k) => {
      const c = byText.get(lineOf(k + 1));
      if (c !== undefined) latencies.push(c - t);
    });
  }
  await s.post("/window", { handle: mainHandle });
  const [program] = programPids(driver);
  const { totalKb: pss } = programMemory(program);

  console.log(`cold start to the panel with songs: ${coldStart} ms`);
  console.log(
    `slide → text in the output (2 live outputs, ${COUNT} slides ${STEP_MS} ms apart): ${summary(latencies)}`,
  );
  console.log(`  meanwhile ${watched}`);
  console.log(`panel auto-fit per change: ${summary(run.autoFit)}`);
  console.log(`preview render to commit: ${summary(run.preview)}`);
  console.log(`memory (PSS) of the console, 2 outputs and their processes: ${(pss / 1024).toFixed(0)} MB`);
} finally {
  await teardown({ s, driver, xvfb, dataRoot });
}
