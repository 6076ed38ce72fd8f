// The layer check fails on a tree that imports from a higher rank or between two feature folders,
// holds a file cycle or a folder without a rank, or writes the store outside its folder, and passes
// on one where every import points downwards.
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

test("the ranks: an import from a higher rank fails, the same rank passes, a folder without a rank fails", () => {
  const r = run("ranked");
  assert.equal(r.status, 1);
  assert.deepEqual(
    r.stderr.trim().split("\n").sort(),
    [
      "1 folder(s) without a rank under " + join(here, "fixtures", "ranked"),
      "2 upward import(s) under " + join(here, "fixtures", "ranked"),
      'render/layer.ts: imports "../library/row" — render/ must not import from library/',
      "stray/: has no rank in tools/check-layers.mjs",
      'ui/badge.ts: imports "../content/model" — ui/ must not import from content/',
    ].sort(),
  );
});

test("the feature folders never import each other, type imports and dynamic ones included; the frame above imports them all", () => {
  const r = run("siblings");
  assert.equal(r.status, 1);
  assert.deepEqual(
    r.stderr.trim().split("\n").sort(),
    [
      "3 import(s) between independent features under " + join(here, "fixtures", "siblings"),
      'library/row.ts: imports "../output/keys" — library/ and output/ are independent features',
      'output/keys.ts: imports "../editor/canvas" — output/ and editor/ are independent features',
      'remote/bridge.ts: imports "../editor/canvas" — remote/ and editor/ are independent features',
    ].sort(),
  );
});

test("only content/store writes a store with setState, whichever store; tests, fixtures, comments, a class component's own state and a hook's setter may", () => {
  const r = run("storeWrites");
  assert.equal(r.status, 1);
  assert.deepEqual(r.stderr.trim().split("\n").sort(), [
    "4 store write(s) outside content/store under " + join(here, "fixtures", "storeWrites"),
    "content/persistence/load.ts: writes store with setState — only content/store does; call a store's action",
    "library/panel.ts: writes useAppStore with setState — only content/store does; call a store's action",
    "output/jump.ts: writes useJumpStore with setState — only content/store does; call a store's action",
    "output/keys.ts: writes useAppStore with setState — only content/store does; call a store's action",
  ]);
});

test("a file cycle fails, through value imports, type-only imports or a self-import; a one-way type import makes none", () => {
  const r = run("cycle");
  assert.equal(r.status, 1);
  assert.deepEqual(r.stderr.trim().split("\n"), [
    "file cycle: shell/frame.ts",
    "file cycle: content/model.ts ↔ content/types.ts",
    "file cycle: content/store/slice.ts ↔ content/store/state.ts",
    "3 file cycle(s) under " + join(here, "fixtures", "cycle"),
  ]);
});
