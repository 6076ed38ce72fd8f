// What the real program spends doing nothing, under Xvfb: CPU share of each of its processes
// (from /proc/<pid>/stat) while the operator is idle, first with the console alone, then with a
// hymn live on two floating outputs, then with a third output full screen over the console (the
// one-screen laptop's default target); with the console's running animations and the files its
// videos play; and each window's draws and painted megapixels per second, from the host's count of
// its web view's draws (the clip rectangle of each, kept only under automation).
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/idle-paint.mjs [seconds per phase, default 20]
import { loadavg } from "node:os";

import { bridgeOk, programPids, startProgram, teardown } from "../tests/e2e/lib/harness.mjs";
import { floatingPreset, presetSettings, writeFile } from "../tests/e2e/lib/page.mjs";
import { consoleWithSongs, cpuTicks, goLiveFromTab, programMemory } from "./lib/program.mjs";

const seconds = Number(process.argv[2] ?? 20);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const TICKS = 100; // USER_HZ on Linux

/** Each window's {draws, area} so far, by label. */
async function paintCounts(s) {
  const labels = (await bridgeOk(s, "plugin:window|get_all_windows")).filter(
    (l) => l === "main" || l.startsWith("output-"),
  );
  const out = {};
  for (const label of labels) out[label] = await bridgeOk(s, "plugin:window|paint_count", { label });
  return out;
}

/** Over one phase: each process's share of one core in per cent, and each window's paint rate. */
async function measure(s, programPid) {
  const parts = programMemory(programPid).parts;
  const before = parts.map((p) => cpuTicks(p.pid));
  const paintBefore = await paintCounts(s);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const paintAfter = await paintCounts(s);
  const wall = (performance.now() - t0) / 1000;
  const shares = parts.map((p, i) => ({ ...p, share: ((cpuTicks(p.pid) - before[i]) / TICKS / wall) * 100 }));
  const paint = Object.entries(paintAfter)
    .filter(([label]) => paintBefore[label])
    .map(([label, after]) => ({
      label,
      draws: (after.draws - paintBefore[label].draws) / wall,
      mpx: (after.area - paintBefore[label].area) / 1e6 / wall,
      regionMpx: after.region === undefined ? undefined : (after.region - paintBefore[label].region) / 1e6 / wall,
    }));
  return { shares, paint };
}

const CONSOLE_STATE = `
  const running = document.getAnimations().filter((a) => a.playState === 'running');
  return {
    focused: document.hasFocus(),
    visibility: document.visibilityState,
    animations: running.map((a) => (a.animationName || a.constructor.name) + ' on ' + (a.effect?.target?.getAttribute?.('class') || a.effect?.target?.tagName || '?')),
    videos: [...document.querySelectorAll('video')].map((v) => ({ src: (v.currentSrc || v.src).split('/').pop(), paused: v.paused, width: Math.round(v.getBoundingClientRect().width) })),
  };`;

function report(title, { shares, paint }, state) {
  const load = loadavg()
    .map((x) => x.toFixed(1))
    .join(" ");
  console.log(`${title} (load average ${load}, ${seconds} s):`);
  for (const p of shares) console.log(`  ${p.name} ${p.pid}: ${p.share.toFixed(1)} % of a core`);
  console.log(`  total ${shares.reduce((s, p) => s + p.share, 0).toFixed(1)} %`);
  for (const p of paint)
    console.log(
      `  ${p.label} painted: ${p.draws.toFixed(1)} draws/s, ${p.mpx.toFixed(2)} Mpx/s${p.regionMpx === undefined ? "" : ` (regions ${p.regionMpx.toFixed(2)})`}`,
    );
  console.log(`  console page: ${state.visibility}, ${state.focused ? "focused" : "not focused"}`);
  console.log(`  console animations running: ${state.animations.length} ${JSON.stringify(state.animations)}`);
  console.log(`  console videos: ${JSON.stringify(state.videos)}`);
}

function prepare(root) {
  writeFile(
    root,
    "settings.json",
    presetSettings([
      floatingPreset("pr-one", "الأولى"),
      floatingPreset("pr-two", "الثانية"),
      floatingPreset("pr-full", "الشاشة", { screenTarget: "current-screen" }),
    ]),
  );
}

const run = await startProgram({ prepare });
try {
  const { s, driver } = run;
  const mainHandle = await consoleWithSongs(s);
  const [program] = programPids(driver);
  await sleep(3000);
  report("console alone, idle", await measure(s, program), await s.exec(CONSOLE_STATE));

  await s.exec("document.querySelector('[data-song-id] button')?.click(); return true;");
  await goLiveFromTab(s, "pr-one", "output-pr-one");
  await s.post("/window", { handle: mainHandle });
  await goLiveFromTab(s, "pr-two", "output-pr-two");
  await s.post("/window", { handle: mainHandle });
  await sleep(4000);
  report("a hymn live on two floating outputs, idle", await measure(s, program), await s.exec(CONSOLE_STATE));

  await goLiveFromTab(s, "pr-full", "output-pr-full");
  await s.post("/window", { handle: mainHandle });
  await sleep(4000);
  report("… and a third full screen over the console, idle", await measure(s, program), await s.exec(CONSOLE_STATE));
} finally {
  await teardown(run);
}
