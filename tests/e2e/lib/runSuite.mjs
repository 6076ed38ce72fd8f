// Runs one end-to-end suite for CTest. When the suite failed and one of its hangs was WebKit's own
// media deadlock (a web process frozen inside GStreamer, see mediaDeadlock in harness.mjs), which
// no code of ours can answer and which only a busy machine shows, the suite runs once more; the
// rerun is said in the log and written, one line each, to e2e-reruns.txt beside the program, which
// scripts/test prints at the end of the run. So does a suite whose driver lost its page after the
// program's watchdog ended that page for a main thread asleep (the same deadlock, met by the
// watchdog before any hang: a page of ours that spins is busy, never asleep), unless the suite
// stops a process itself. Any other failure stands as it is.
import { spawn } from "node:child_process";
import { appendFileSync, readFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { MEDIA_DEADLOCK } from "./harness.mjs";

const suite = process.argv[2];
const kill = (pid, sig) => {
  try {
    process.kill(pid, sig);
  } catch {}
};
if (!suite) throw new Error("usage: runSuite.mjs <suite.test.mjs>");
/** What the program writes as its watchdog ends a page found asleep (src/shell/gtk/web.cpp). */
const ENDED_ASLEEP = "its main thread asleep: ending it";
const SESSION_LOST = "invalid session id";
// a suite that stops a page's process itself makes the watchdog find it asleep on purpose
const stopsProcesses = readFileSync(suite, "utf8").includes("SIGSTOP");

/** Where a run's reruns are listed (scripts/test empties it before CTest and prints it after). */
const RERUNS_FILE = join(dirname(process.env.ZLM_BIN), "e2e-reruns.txt");

function run() {
  return new Promise((resolve) => {
    // A group of its own, so that the program, its display and its driver end with it.
    const child = spawn(process.execPath, ["--experimental-websocket", "--test", "--test-concurrency=1", suite], {
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
      // a runner's own child would report in its private form instead of the log's
      env: Object.fromEntries(Object.entries(process.env).filter(([k]) => k !== "NODE_TEST_CONTEXT")),
    });
    let deadlock = null;
    const watchdog = { asleep: false, lost: false, case: null };
    const relay = (to) => {
      let pending = "";
      return (chunk) => {
        to.write(chunk);
        if (deadlock) return;
        const lines = (pending + chunk).split("\n");
        pending = lines.pop();
        for (const l of lines) {
          if (l.includes(ENDED_ASLEEP)) watchdog.asleep = true;
          if (l.includes(SESSION_LOST)) watchdog.lost = true;
          const failed = /^\s*not ok \d+ - (.*)$/.exec(l);
          if (failed && watchdog.case === null) watchdog.case = failed[1];
        }
        const said = lines.find((l) => l.includes(MEDIA_DEADLOCK));
        if (!said) return;
        const m = /: case ("(?:[^"\\]|\\.)*"): stacks in (\S+)/.exec(said);
        deadlock = { case: m ? JSON.parse(m[1]) : "?", stacks: m ? m[2] : "?" };
        // Every later request to the frozen page would hang as long: the run ends here.
        for (const sig of ["SIGTERM", "SIGKILL"]) setTimeout(() => kill(-child.pid, sig), sig === "SIGTERM" ? 0 : 5000);
      };
    };
    child.stdout.on("data", relay(process.stdout));
    child.stderr.on("data", relay(process.stderr));
    child.on("close", (code, signal) => {
      if (!deadlock && !stopsProcesses && watchdog.asleep && watchdog.lost)
        deadlock = { case: watchdog.case ?? "?", stacks: "none: the watchdog ended the page found asleep" };
      resolve({ code: code ?? (signal ? 1 : 0), deadlock });
    });
  });
}

let { code, deadlock } = await run();
if (code !== 0 && deadlock) {
  const line = `${basename(suite, ".test.mjs")}: case "${deadlock.case}" ran again after WebKit's media deadlock (stacks in ${deadlock.stacks})`;
  appendFileSync(RERUNS_FILE, line + "\n");
  console.log(`# the suite runs once more: ${MEDIA_DEADLOCK} (WebKit's, not the suite's or the program's): ${line}`);
  ({ code } = await run());
}
process.exit(code);
