// A short service on the real program: two outputs live, phones on the LAN remote, slide, song,
// screen-mode changes and a Bible chapter in between. Every change reaches both outputs in
// order, each step draws the line it stepped to, the black screen comes and goes with the mode
// keys, no phone is dropped, and the console ends with as many subscriptions and listeners as
// it had after the warm-up. (The long run and its memory and latency figures are a benchmark.)
import assert from "node:assert/strict";
import { test } from "node:test";

import { runService } from "./lib/longService.mjs";

test("a short service loses no change and leaves nothing behind", async () => {
  const r = await runService({
    songs: 4,
    lines: 11,
    batches: 8,
    perBatch: 10,
    phones: 4,
    gapMs: 150,
    modeEvery: 3,
    bibleEvery: 4,
  });
  assert.deepEqual(r.lost, { "output-pr-a": 0, "output-pr-b": 0 });
  assert.deepEqual(r.wrongSteps, [], "a step that drew another slide");
  // the arrows stepped, each as the 40 ms guard allows
  assert.deepEqual(r.keys.unexplained, []);
  assert.ok(r.changes > 0, "no arrow stepped");
  assert.ok(r.bibleOpened > 0 && r.modeChanges > 0);
  // the black screen came and went on each output as often as the mode keys changed it
  assert.deepEqual(r.modesDrawn, { "output-pr-a": r.modeChanges, "output-pr-b": r.modeChanges });
  assert.equal(r.end.phonesOpen, 4);
  assert.deepEqual(r.end.counts, r.warm.counts);
});

test("arrows pressed 25 ms apart: only a repeat of the step before is dropped, every step reaches both outputs in order", async () => {
  // Real key presses through the X server, faster than a held key repeats.
  const r = await runService({
    songs: 2,
    lines: 31,
    batches: 2,
    perBatch: 30,
    phones: 1,
    gapMs: 25,
    modeEvery: 0,
    bibleEvery: 0,
    realKeys: true,
  });
  assert.equal(r.keys.pressed, 60, "every key reached the console");
  // A key pressed less than 40 ms after the step the console took is dropped, any other steps.
  assert.deepEqual(r.keys.unexplained, []);
  assert.ok(r.keys.changes > 0);
  assert.ok(r.sent["output-pr-a"] >= r.keys.changes && r.sent["output-pr-b"] >= r.keys.changes);
  assert.deepEqual(r.undelivered, { "output-pr-a": 0, "output-pr-b": 0 });
  assert.deepEqual(r.lost, { "output-pr-a": 0, "output-pr-b": 0 });
  assert.deepEqual(r.wrongSteps, [], "a step that drew another slide");
});
