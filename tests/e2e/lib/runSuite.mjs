// Runs one end-to-end suite for CTest. When the suite failed and one of its hangs was WebKit's own
// media deadlock (a web process frozen inside GStreamer, see mediaDeadlock in harness.mjs), which
// no code of ours can answer and which only a busy machine shows, the suite runs once more and
// says so; any other failure stands as it is.
import { spawn } from "node:child_process";
import { MEDIA_DEADLOCK } from "./harness.mjs";

const suite = process.argv[2];
const kill = (pid, sig) => {
  try {
    process.kill(pid, sig);
  } catch {}
};
if (!suite) throw new Error("usage: runSuite.mjs <suite.test.mjs>");

function run() {
  return new Promise((resolve) => {
    // A group of its own, so that the program, its display and its driver end with it.
    const child = spawn(process.execPath, ["--experimental-websocket", "--test", "--test-concurrency=1", suite], {
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    let deadlocked = false;
    const relay = (to) => (chunk) => {
      to.write(chunk);
      if (deadlocked || !String(chunk).includes(MEDIA_DEADLOCK)) return;
      // Every later request to the frozen page would hang as long: the run ends here.
      deadlocked = true;
      for (const sig of ["SIGTERM", "SIGKILL"]) setTimeout(() => kill(-child.pid, sig), sig === "SIGTERM" ? 0 : 5000);
    };
    child.stdout.on("data", relay(process.stdout));
    child.stderr.on("data", relay(process.stderr));
    child.on("close", (code, signal) => resolve({ code: code ?? (signal ? 1 : 0), deadlocked }));
  });
}

let { code, deadlocked } = await run();
if (code !== 0 && deadlocked) {
  console.log(`# the suite runs once more: ${MEDIA_DEADLOCK} (WebKit's, not the suite's or the program's)`);
  ({ code } = await run());
}
process.exit(code);
