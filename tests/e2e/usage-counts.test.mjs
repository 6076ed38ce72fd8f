// Usage counts in the real program against the stand-in data server: opening built-in hymns B, A,
// B counts B twice (only the last open is remembered), and the report goes out with the install id
// and the songs reported for the first time; the counts are then cleared. The run checks every
// half second instead of a minute after the start and hourly (that schedule is checked on a fake
// clock in web/account/usage.test.ts), and the data server refuses the reports until the opens
// are made, so that the one it takes holds all three.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { clickCss, finishOnboarding, startProgram, teardown, until } from "./lib/harness.mjs";
import { zoomOne } from "./lib/page.mjs";
import { startStandin } from "../standin/standin.mjs";

let sb, started, folder;

before(async () => {
  sb = await startStandin({ requireCaptcha: false, trackAnswer: 503 });
  folder = mkdtempSync(join(tmpdir(), "zlm-usage-"));
  const services = join(folder, "services.json");
  writeFileSync(services, JSON.stringify({ dataServerUrl: sb.url, usageCheckMs: 500 }));
  started = await startProgram({ args: [`--services=${services}`], prepare: zoomOne });
  await finishOnboarding(started.s);
});

after(async () => {
  await teardown(started ?? {});
  await sb?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("opens of built-in hymns are reported with the install id and then cleared", async () => {
  const { s } = started;
  const second = '[data-testid=hymn-list] [data-nav-index="1"] button';
  const first = '[data-testid=hymn-list] [data-nav-index="0"] button';
  await clickCss(s, second, 20000);
  const id = await s.exec(
    `return document.querySelector('[data-testid=hymn-list] [data-nav-index="1"] [data-song-id]')?.dataset.songId;`,
  );
  assert.match(id, /^s\d+$/);
  await clickCss(s, first);
  await clickCss(s, second);
  const stored = JSON.parse(await s.exec("return localStorage.getItem('zelmora:song-opens');"));
  assert.equal(stored[id], 2, "B, A, B counts B twice");
  // A refused report changes nothing: the counts wait for the next check.
  const taken = sb.trackReports.length;
  sb.set({ trackAnswer: null });
  const report = await until(() => sb.trackReports[taken], "the usage report", 60000);
  assert.match(report.installId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(report.opens[id], 2);
  assert.ok(report.firstTime.includes(id));
  await until(
    async () => (await s.exec("return localStorage.getItem('zelmora:song-opens');")) === "{}",
    "the counts cleared",
  );
  assert.deepEqual(
    JSON.parse(await s.exec("return localStorage.getItem('zelmora:song-opens-seen');")).sort(),
    Object.keys(report.opens).sort(),
  );
});
