// The layer check fails on a tree whose content/ or media/ imports from shell/, and passes on one
// where only shell/ imports downwards.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const script = join(here, "..", "..", "tools", "check-layers.mjs");
const run = (fixture) =>
  spawnSync(process.execPath, [script, "--root", join(here, "fixtures", fixture)], { encoding: "utf8" });

test("upward imports from content/ and media/ fail the check, each one listed", () => {
  const r = run("upward");
  assert.equal(r.status, 1);
  const lines = r.stderr.trim().split("\n");
  assert.deepEqual(lines.slice(0, -1).sort(), [
    'content/store/theme.ts: imports "../../shell/frame" — content/ must not import from shell/',
    'media/sink.ts: imports "../shell/frame" — media/ must not import from shell/',
  ]);
  assert.match(lines.at(-1), /^2 upward import\(s\)/);
});

test("imports downwards, into host/, and commented-out ones pass", () => {
  const r = run("clean");
  assert.equal(r.status, 0, r.stderr);
});
