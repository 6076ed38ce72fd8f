// Web remote screen on the real program under Xvfb with the stand-in backend: a remote-screen
// preset on "tpl-dark" (auto-fit on) is live and a headless Chromium shows the room's viewer page.
// 60 slide changes 400 ms apart; for each, the console's frame build and hand-over (User Timing
// span "zelmora:remote-screen-frame") and the latency from the console's stamp before the key to
// the viewer's DOM update (both `performance.timeOrigin + performance.now()`, one machine).
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/remote-screen.mjs
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { finishOnboarding, startProgram, teardown, until } from "../tests/e2e/lib/harness.mjs";
import { startStandin } from "../tests/standin/standin.mjs";
import { percentile } from "./lib/program.mjs";
import { floatingPreset, presetSettings, songsRead, writeFile } from "../tests/e2e/lib/page.mjs";

const COUNT = 60;
const lineOf = (i) => `السطر رقم ${i + 1} من ترنيمة القياس الطويلة`;

const sb = await startStandin({ requireCaptcha: false });
const folder = mkdtempSync(join(tmpdir(), "zlm-rscreen-bench-"));
const services = join(folder, "services.json");
writeFileSync(
  services,
  JSON.stringify({
    cloudBackendUrl: sb.url,
    cloudPublishableKey: sb.publishableKey,
    dataServerUrl: sb.url,
    websiteUrl: sb.url,
  }),
);
const prepare = (root) => {
  const song = {
    id: "s7001",
    title: "ترنيمة القياس",
    verses: Array.from({ length: COUNT + 2 }, (_, i) => [lineOf(i)]),
  };
  writeFile(root, "songs_db.json", { version: 1, songs: [song] });
  const preset = floatingPreset("pr-web", "ويب", { screenTarget: "remote-screen" });
  writeFile(root, "settings.json", presetSettings([preset], { transitionType: "fade", fontAutoScale: true }));
};
const run = await startProgram({ args: [`--services=${services}`], prepare });
let browser;
try {
  const { s, dataRoot } = run;
  await finishOnboarding(s);
  await songsRead(dataRoot);
  await new Promise((r) => setTimeout(r, 1500));
  const key = (k) =>
    s.post("/actions", {
      actions: [
        {
          type: "key",
          id: "keyboard",
          actions: [
            { type: "keyDown", value: k },
            { type: "keyUp", value: k },
          ],
        },
      ],
    });
  await key("\uE007");
  // the room with its signing key, whose public half the link carries
  const room = await until(
    () =>
      s.exec("const r = JSON.parse(localStorage.getItem('remote-screen-room') || 'null'); return r?.sign ? r : null;"),
    "the room",
    15000,
  );
  const publicKey = Buffer.concat([
    Buffer.from([4]),
    Buffer.from(room.sign.x, "base64url"),
    Buffer.from(room.sign.y, "base64url"),
  ]);
  browser = spawn(
    "chromium",
    [
      "--headless=new",
      "--no-sandbox",
      "--disable-gpu",
      `--user-data-dir=${join(folder, "chromium")}`,
      `${sb.url}/presentation.html?room=${room.code}#k=${room.key}&p=${publicKey.toString("base64url")}`,
    ],
    { stdio: "ignore" },
  );
  await until(() => sb.viewerReports.some((r) => r.text.includes(lineOf(0))), "the viewer", 30000);
  await s.exec("performance.clearMeasures('zelmora:remote-screen-frame'); return true;");
  const latencies = [];
  for (let i = 1; i <= COUNT; i++) {
    const want = lineOf(i);
    const stamp = await s.exec("return performance.timeOrigin + performance.now();");
    await key("\uE015");
    const got = await until(() => sb.viewerReports.find((r) => r.text.includes(want)), `slide ${i + 1}`, 10000);
    latencies.push(got.at - stamp);
    await new Promise((r) => setTimeout(r, 400));
  }
  const frames = await s.exec(
    "return performance.getEntriesByName('zelmora:remote-screen-frame', 'measure').map((e) => e.duration);",
  );
  const fmt = (raw) => {
    const xs = [...raw].sort((a, b) => a - b);
    return `p50 ${percentile(xs, 50).toFixed(1)} ms, p99 ${percentile(xs, 99).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms (n=${xs.length})`;
  };
  console.log(`frame build + hand-over on the console: ${fmt(frames)}`);
  console.log(`slide change → viewer DOM: ${fmt(latencies)}`);
} finally {
  browser?.kill("SIGTERM");
  await teardown(run);
  await sb.stop();
  rmSync(folder, { recursive: true, force: true });
}
