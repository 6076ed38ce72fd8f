// A long service in minutes on the real program: two outputs live, 20 phones on the LAN remote,
// 10,000 slide changes, 200 song changes, 50 screen-mode changes and Bible chapters opened from a
// phone in between. After a warm-up, reports the growth of the memory (PSS summed over the
// program's processes), the console's counts of store subscriptions, page listeners and host
// listeners, keys lost on either output, and the key → text latency at the start and the end.
// Each arrow is followed to the console's step and each step to both outputs.
// Usage: ZLM_BIN=build/<dir>/zelmora node --experimental-websocket bench/long-service.mjs [batches=200] [perBatch=50]
// ZLM_GAP_MS sets the time between arrows (25); ZLM_REAL_KEYS=1 presses them through the X server.
import { runService, SLIDE_STEP_MS } from "../tests/e2e/lib/longService.mjs";
import { percentile, programMemory } from "./lib/program.mjs";

const batches = Number(process.argv[2] ?? 200);
const perBatch = Number(process.argv[3] ?? 50);
const r = await runService({
  songs: 8,
  lines: perBatch + 1,
  batches,
  perBatch,
  phones: 20,
  gapMs: Number(process.env.ZLM_GAP_MS ?? 25),
  modeEvery: Math.max(1, Math.round(batches / 25)),
  bibleEvery: Math.max(1, Math.round(batches / 4)),
  memory: programMemory,
  realKeys: process.env.ZLM_REAL_KEYS === "1",
});
const mb = (kb) => (kb / 1024).toFixed(0);
const n = r.latency.length;
const tenth = Math.max(1, Math.floor(n / 10));
const first = r.latency.slice(0, tenth).sort((a, b) => a - b);
const lastPart = r.latency.slice(n - tenth).sort((a, b) => a - b);
console.log(
  `long service: ${r.changes} slide changes, ${r.songChanges} song changes, ${r.modeChanges} mode changes, ${r.bibleOpened} Bible chapters, ${r.phones} phones`,
);
console.log(
  `memory after warm-up ${mb(r.warm.memory.totalKb)} MB PSS, at the end ${mb(r.end.memory.totalKb)} MB (${(100 * (r.end.memory.totalKb / r.warm.memory.totalKb - 1)).toFixed(1)} %)`,
);
console.log(`counts after warm-up ${JSON.stringify(r.warm.counts)}, at the end ${JSON.stringify(r.end.counts)}`);
const spread = (l) =>
  `${percentile(l, 50).toFixed(0)} ms (p10 ${percentile(l, 10).toFixed(0)}, p90 ${percentile(l, 90).toFixed(0)})`;
console.log(
  `arrow keys ${r.keys.pressed}, pressed ${spread(r.keys.gaps.pressed)} apart, handled ${spread(r.keys.gaps.handled)} apart: ${r.keys.changes} slide changes, ${r.keys.dropped} dropped by the step guard (pressed closer than ${SLIDE_STEP_MS} ms to the step before; ${r.keys.resent} of them with the same payload sent again), ${r.keys.unexplained.length} not explained by it${r.keys.unexplained.length ? ` ${JSON.stringify(r.keys.unexplained)}` : ""}`,
);
console.log(
  `changes sent ${JSON.stringify(r.sent)}; not received ${JSON.stringify(r.undelivered)}; not drawn ${JSON.stringify(r.lost)}; phones still connected: ${r.end.phonesOpen} of ${r.phones}${r.end.phonesClosed.length ? ` (closed: ${JSON.stringify(r.end.phonesClosed)})` : ""}`,
);
console.log(
  `key → text, first tenth p50 ${percentile(first, 50).toFixed(1)} ms, last tenth p50 ${percentile(lastPart, 50).toFixed(1)} ms (p99 ${percentile(first, 99).toFixed(1)} / ${percentile(lastPart, 99).toFixed(1)} ms)`,
);
