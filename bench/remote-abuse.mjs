// The LAN server of the real program under abuse: the program under Xvfb with --lan-port, its
// console pushing a state to the phones every 50 ms through its bridge, while
// remote_abuse_bench (its mode for a server already running) connects 50 phones, the probe and
// its abusers from addresses of 127.0.0.0/8, and with --commands=N floods the console too.
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/remote-abuse.mjs [slow=1000] [bad=10000] [seconds=20] [--commands=N]
// (the load client is built with: cmake --build build/<dir> --target remote_abuse_bench)
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";

import { bridgeOk, freeLanPort, programPids, startProgram, teardown } from "../tests/e2e/lib/harness.mjs";
import { latencySummary } from "./lib/program.mjs";

const CLIENT = process.env.ZLM_ABUSE_BENCH ?? join(dirname(process.env.ZLM_BIN), "src/remote/remote_abuse_bench");
if (!existsSync(CLIENT)) throw new Error(`no load client at ${CLIENT}: build the target remote_abuse_bench`);

// In the console: a state of the bench's own every 50 ms, stamped with the wall clock in ms; the
// bridge call's round trip of each is kept, to tell the console's hop from the server's.
const PUSH_STATES = `
  let n = 0;
  window.__benchTrips = [];
  window.__benchPushes = setInterval(() => {
    const t = performance.timeOrigin + performance.now();
    const payload = JSON.stringify({ bench: ++n, t });
    fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': 'remote_push_state', 'Content-Type': 'application/json' }, body: JSON.stringify({ payload }) })
      .then(() => window.__benchTrips.push(performance.timeOrigin + performance.now() - t));
  }, 50);
  return true;`;

const port = await freeLanPort();
const started = await startProgram({ args: [`--lan-port=${port}`] });
try {
  const { s, driver } = started;
  const pin = await bridgeOk(s, "get_remote_pin");
  const [pid] = programPids(driver);
  await s.exec(PUSH_STATES);
  const client = spawn(CLIENT, [`--port=${port}`, `--pin=${pin}`, `--pid=${pid}`, ...process.argv.slice(2)], {
    stdio: ["ignore", "inherit", "inherit"],
  });
  const code = await new Promise((resolve) => client.on("exit", resolve));
  const trips = await s.exec("clearInterval(window.__benchPushes); return window.__benchTrips;");
  console.log(`${"console's push, bridge round trip".padEnd(36)} ${latencySummary(trips)}`);
  if (code !== 0) process.exitCode = 1;
} finally {
  await teardown(started);
}
