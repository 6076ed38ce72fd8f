// A short service on the real program: two outputs live, phones on the LAN remote, slide, song,
// screen-mode changes and a Bible chapter in between. Every change reaches both outputs in
// order, no phone is dropped, and the console ends with as many subscriptions and listeners as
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
  assert.ok(r.bibleOpened > 0 && r.modeChanges > 0);
  assert.equal(r.end.phonesOpen, 4);
  assert.deepEqual(r.end.counts, r.warm.counts);
});
