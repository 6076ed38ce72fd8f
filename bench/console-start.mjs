// Console start-up on the real program under Xvfb: from the program's process start to a console
// whose status bar is drawn and answers a click (its mode switch switches the frame), and to the
// hymn list showing the built-in songs, median of 10 starts, each with a fresh data folder; then the console's memory a few seconds after the boot
// (PSS summed over the program and its WebKit processes, from /proc/<pid>/smaps_rollup, and their
// private memory, which other programs on the machine sharing the libraries do not lower).
// The run has a session message bus, as a desktop session does (ZLM_BENCH_NO_BUS=1 leaves it out).
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/console-start.mjs [runs]
import {
  BACK_TO_ADVANCED,
  median,
  processStartedAt,
  programMemory,
  startSessionBus,
  STATUS_BAR_ANSWERED,
} from "./lib/program.mjs";
import {
  newSession,
  programPids,
  removeDir,
  startDriver,
  startXvfb,
  tempDataRoot,
  until,
} from "../tests/e2e/lib/harness.mjs";

const RUNS = Number(process.argv[2] ?? 10);
const SETTLE_MS = 5000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const startedAt = processStartedAt;
const ANSWERED = STATUS_BAR_ANSWERED;

// In the page: the moment the hymn list first shows a row, stamped by an observer installed on
// the first poll (or the poll's own time when the rows are already there).
const SONGS_LISTED = `
  if (window.__songsListedAt) return window.__songsListedAt;
  const stamp = () => performance.timeOrigin + performance.now();
  if (document.querySelector('[data-song-id]')) return (window.__songsListedAt = stamp());
  if (!window.__songsObserver) {
    window.__songsObserver = new MutationObserver(() => {
      if (!window.__songsListedAt && document.querySelector('[data-song-id]')) {
        window.__songsListedAt = stamp();
        window.__songsObserver.disconnect();
      }
    });
    window.__songsObserver.observe(document.documentElement, { subtree: true, childList: true });
  }
  return null;
`;
const BACK = BACK_TO_ADVANCED;

if (process.env.ZLM_BENCH_NO_BUS) process.env.ZLM_NO_SESSION_BUS = "1";
const stopBus = process.env.ZLM_BENCH_NO_BUS ? () => {} : await startSessionBus();
const xvfb = await startXvfb();
const starts = [];
const listedAt = [];
const memory = [];
const privateMemory = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const driver = await startDriver(xvfb.display);
    const root = tempDataRoot();
    let s;
    try {
      s = await newSession(driver, root);
      const [pid] = await until(() => (programPids(driver).length ? programPids(driver) : null), "program pid");
      const t0 = startedAt(pid);
      // Each poll first looks for the song rows (and watches for them in the page it finds).
      const answered = await until(
        () => s.exec(`(() => {${SONGS_LISTED}})(); ${ANSWERED}`),
        "interactive console",
        30000,
      );
      starts.push(answered - t0);
      await s.exec(BACK);
      const listed = await until(() => s.exec(SONGS_LISTED), "songs listed", 30000);
      listedAt.push(listed - t0);
      await sleep(SETTLE_MS);
      const { totalKb, privateKb, parts } = programMemory(pid);
      memory.push(totalKb / 1024);
      privateMemory.push(privateKb / 1024);
      const pids = parts.map((p) => p.pid);
      console.log(
        `run ${run + 1}: interactive after ${(answered - t0).toFixed(0)} ms, songs listed after ${(listed - t0).toFixed(0)} ms, ${memory.at(-1).toFixed(0)} MB PSS (${privateMemory.at(-1).toFixed(0)} MB private) over ${pids.length} processes`,
      );
    } finally {
      await s?.close();
      driver.stop();
      removeDir(root);
      await sleep(500);
    }
  }
} finally {
  xvfb.stop();
  stopBus();
}

console.log(
  `cold start to an interactive console: median ${median(starts).toFixed(0)} ms (min ${Math.min(...starts).toFixed(0)}, max ${Math.max(...starts).toFixed(0)}) over ${starts.length} starts`,
);
console.log(
  `cold start to the built-in songs listed: median ${median(listedAt).toFixed(0)} ms (min ${Math.min(...listedAt).toFixed(0)}, max ${Math.max(...listedAt).toFixed(0)})`,
);
console.log(
  `console memory after the boot: median ${median(memory).toFixed(0)} MB PSS, ${median(privateMemory).toFixed(0)} MB private`,
);
