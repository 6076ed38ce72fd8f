// What the benchmarks of the real program share: memory and start time of the program's processes,
// percentiles and medians, the console's first answer and its scenes put on air, and the output
// page's text watcher.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";

import {
  bridgeOk,
  descendants,
  finishOnboarding,
  startSessionBus as startBus,
  switchToLabel,
  until,
} from "../../tests/e2e/lib/harness.mjs";
export { allOnAir } from "../../tests/e2e/lib/page.mjs";

/** PSS and private memory (clean + dirty pages no other process maps) of one process in kB, 0
 *  when it is gone. PSS shares each library page among every process that maps it, so it falls
 *  when other programs on the machine load WebKit too; the private figure does not. */
function rollupKb(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
    return { pss: field("Pss"), priv: field("Private_Clean") + field("Private_Dirty") };
  } catch {
    return { pss: 0, priv: 0 };
  }
}

/** Proportional set size of one process in kB (0 when it is gone): shared pages counted once. */
export const pssKb = (pid) => rollupKb(pid).pss;

/** The executable's file name of a process ("" when it is gone). */
function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].split("/").pop();
  } catch {
    return "";
  }
}

/** The program's processes (itself and its WebKit children) with each one's PSS and private
 *  memory in kB, and both summed. */
export function programMemory(programPid) {
  const pids = [programPid, ...descendants(programPid).map((p) => p.pid)];
  const parts = pids.map((pid) => {
    const { pss, priv } = rollupKb(pid);
    return { pid, name: processName(pid), kb: pss, privateKb: priv };
  });
  return {
    totalKb: parts.reduce((sum, p) => sum + p.kb, 0),
    privateKb: parts.reduce((sum, p) => sum + p.privateKb, 0),
    parts,
  };
}

/** The value at percentile p of an ascending list. */
export const percentile = (sorted, p) =>
  sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];

/** In an output page: every change of the main text layer, stamped (timeOrigin + now) at its DOM
 *  commit, in `window.__commits`. Answers the page's time origin. */
export const WATCH_OUTPUT = `
  window.__commits = [];
  let last = null;
  const read = () => {
    const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
    const text = el ? el.innerText.trim() : '';
    if (text && text !== last) { last = text; window.__commits.push({ text, t: performance.timeOrigin + performance.now() }); }
  };
  new MutationObserver(read).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
  read();
  return performance.timeOrigin;`;

/** The median of a list of numbers. */
export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/** "p50, p99, max (count)" of latencies in ms, or "none". */
export const latencySummary = (values) => {
  const ms = (v) => `${v.toFixed(2)} ms`;
  const v = [...values].sort((a, b) => a - b);
  return v.length
    ? `p50 ${ms(percentile(v, 50))}, p99 ${ms(percentile(v, 99))}, max ${ms(v.at(-1))} (${v.length})`
    : "none";
};

const TICKS = 100; // USER_HZ on Linux

/** Epoch ms of the process's start (10 ms resolution), through the uptime clock the kernel
 *  counts it in (the boot time in /proc/stat is rounded to whole seconds). */
export function processStartedAt(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const startTicks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptime - startTicks / TICKS) * 1000;
}

/** In the console: once the status bar is drawn, click its "بسيط" and answer the time at which
 *  the frame has switched, else null. (BACK_TO_ADVANCED switches back.) */
export const STATUS_BAR_ANSWERED = `
  const bar = document.querySelector('[data-testid=status-bar]');
  if (!bar || bar.getBoundingClientRect().height < 30) return null;
  const frame = () => document.querySelector('[data-testid=app-frame]');
  if (frame().dataset.mode !== 'simple') bar.querySelector('[data-mode=simple]').click();
  return frame().dataset.mode === 'simple' ? performance.timeOrigin + performance.now() : null;
`;
export const BACK_TO_ADVANCED =
  "document.querySelector('[data-testid=status-bar] [data-mode=advanced]').click(); return true;";

/** A session message bus for the run (see the harness's), set in DBUS_SESSION_BUS_ADDRESS for the
 *  processes started after it; resolves with its stop. */
export async function startSessionBus() {
  const bus = await startBus();
  process.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  return () => {
    delete process.env.DBUS_SESSION_BUS_ADDRESS;
    bus.stop();
  };
}

/** Puts a preset on air from its tab in the console (click, then Enter) and waits for its window. */
export async function goLiveFromTab(s, presetId, label) {
  await s.exec(`document.querySelector('[role=tab][data-preset-id="${presetId}"]')?.click(); return true;`);
  await new Promise((r) => setTimeout(r, 300));
  await s.exec(
    "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })); return true;",
  );
  await until(
    async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes(label),
    `the output ${label}`,
    15000,
  );
}

/** Waits for the console's song list, closes the first-run guidance as a church's console has
 *  it, and answers the console window's handle. */
export async function consoleWithSongs(s) {
  await s.post("/timeouts", { script: 60000 });
  await until(() => s.exec("return document.querySelectorAll('[data-song-id]').length > 0;"), "songs listed", 30000);
  await finishOnboarding(s);
  return switchToLabel(s, "main");
}

/** With ZLM_BENCH_LOAD=1: one busy process per core this benchmark may use (stress-ng --cpu, its
 *  affinity inherited), as on a machine busy with other work. Resolves with its stop (a no-op
 *  without the flag) and says the load average before it starts. */
export async function startLoad() {
  const { availableParallelism, loadavg } = await import("node:os");
  if (process.env.ZLM_BENCH_LOAD !== "1") {
    console.log(`load average ${loadavg()[0].toFixed(1)}, no added load`);
    return async () => {};
  }
  const cpus = availableParallelism();
  const p = spawn("stress-ng", ["--cpu", String(cpus), "--quiet"], { stdio: "ignore" });
  console.log(`load average ${loadavg()[0].toFixed(1)}, plus stress-ng --cpu ${cpus}`);
  await new Promise((r, j) => (p.once("spawn", r), p.once("error", j)));
  return async () => {
    const ended = new Promise((r) => p.once("exit", r));
    p.kill("SIGTERM");
    await ended;
    console.log(`load average ${loadavg()[0].toFixed(1)} at the end`);
  };
}

/** utime + stime of a process in clock ticks (0 when it is gone). */
export function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}

/** When a process started, in clock ticks since boot (process ids wrap around on a busy machine). */
function startTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  } catch {
    return Infinity;
  }
}

/** The console's web process: the program's first, started with the console before any output. */
export function consoleWebProcess(programPid) {
  return programMemory(programPid)
    .parts.filter((p) => p.name === "WebKitWebProcess")
    .sort((a, b) => startTicks(a.pid) - startTicks(b.pid))[0];
}

/** Watches the console over a stretch of a run: `stop()` answers a line with its painted area
 *  per second (the clip rectangles' and, where the host counts it, the clip regions') and its web
 *  process's share of one core, to print beside a latency. */
export async function watchConsole(s, programPid) {
  const web = consoleWebProcess(programPid);
  const read = () => bridgeOk(s, "plugin:window|paint_count", { label: "main" });
  const t0 = performance.now();
  const ticks0 = web ? cpuTicks(web.pid) : 0;
  const p0 = await read();
  return {
    async stop() {
      const p1 = await read();
      const wall = (performance.now() - t0) / 1000;
      const share = web ? ((cpuTicks(web.pid) - ticks0) / 100 / wall) * 100 : NaN;
      const rate = (k) => ((p1[k] - p0[k]) / 1e6 / wall).toFixed(2);
      const region = p1.region === undefined ? "" : ` (regions ${rate("region")})`;
      return `console painted ${((p1.draws - p0.draws) / wall).toFixed(1)} draws/s, ${rate("area")} Mpx/s${region}; its web process ${share.toFixed(0)} % of a core`;
    },
  };
}
