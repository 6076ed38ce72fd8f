// The runner's rerun after WebKit's media deadlock: the suite runs once more, and the rerun is
// written as one line (suite, case, stacks) for the end of scripts/test; any other failure stands.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

const RUNNER = new URL("./lib/runSuite.mjs", import.meta.url).pathname;
const SUITE = new URL("./fixtures/freezes-once.test.mjs", import.meta.url).pathname;

test("a media deadlock, or a page lost to the watchdog's asleep end, reruns the suite and is listed; another failure stands and is not", () => {
  const cases = [
    [
      "WebKit's media deadlock",
      "deadlock",
      0,
      ['freezes-once: case "a case that froze" ran again after WebKit\'s media deadlock (stacks in /tmp/hang-1.txt)'],
    ],
    ["a hang of our own", "other", 1, null],
    [
      "a page the watchdog found asleep and the driver lost",
      "asleep",
      0,
      [
        'freezes-once: case "a case that froze" ran again after WebKit\'s media deadlock (stacks in none: the watchdog ended the page found asleep)',
      ],
    ],
    ["a failure after the watchdog's end, the session kept", "asleep-kept", 1, null],
  ];
  for (const [what, freeze, code, lines] of cases) {
    const dir = mkdtempSync(join(tmpdir(), "zlm-rerun-"));
    try {
      const bin = join(dir, "zelmora");
      const r = spawnSync(process.execPath, [RUNNER, SUITE], {
        env: { ...process.env, ZLM_BIN: bin, FREEZE: freeze },
        encoding: "utf8",
      });
      assert.equal(r.status, code, `${what}: ${r.stdout.slice(-800)}`);
      const file = join(dir, "e2e-reruns.txt");
      assert.deepEqual(existsSync(file) ? readFileSync(file, "utf8").trim().split("\n") : null, lines, what);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
});
