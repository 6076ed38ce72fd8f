// Cold start of the console with a stored session while the cloud backend is unreachable: the
// session is stored by a first run against the stand-in backend (its access token already
// expired, so the library wants to refresh it); then the backend stops and the program starts
// again on the same data folder. Measured from the process start to a console whose status bar
// answers a click, and to the account button showing the signed-in avatar; median of N starts.
// Also prints the size of the cloud module's chunk and of the main bundle.
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/account-start.mjs [runs]
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import {
  freeLanPort,
  mainPageReady,
  newSession,
  programPids,
  removeDir,
  startDriver,
  startXvfb,
  tempDataRoot,
  until,
} from "../tests/e2e/lib/harness.mjs";
import { zoomOne } from "../tests/e2e/lib/page.mjs";
import { startStandin } from "../tests/standin/standin.mjs";
import { BACK_TO_ADVANCED, median, processStartedAt, STATUS_BAR_ANSWERED } from "./lib/program.mjs";

const RUNS = Number(process.argv[2] ?? 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const startedAt = processStartedAt;
const ANSWERED = STATUS_BAR_ANSWERED;
const BACK = BACK_TO_ADVANCED;
const AVATAR = `return document.querySelector('[data-testid=account-button] [data-testid=user-avatar]') ? performance.timeOrigin + performance.now() : null;`;

const work = mkdtempSync(join(tmpdir(), "zlm-account-bench-"));
const sb = await startStandin();
const user = await sb.createUser({
  email: "amal@example.com",
  password: "secret123",
  metadata: { display_name: "أمل" },
});
const services = join(work, "services.json");
writeFileSync(
  services,
  JSON.stringify({
    cloudBackendUrl: sb.url,
    cloudPublishableKey: sb.publishableKey,
    dataServerUrl: sb.url,
    websiteUrl: sb.url,
    captchaSiteKey: "",
  }),
);
const root = tempDataRoot();
zoomOne(root, { version: 1 });
const lanPort = await freeLanPort();
const args = [`--lan-port=${lanPort}`, `--services=${services}`];

const xvfb = await startXvfb();
const starts = [];
const signedIn = [];
try {
  // first run: store the session as the library writes it, with an expired access token
  {
    const driver = await startDriver(xvfb.display);
    const s = await newSession(driver, root, args);
    await mainPageReady(s);
    const session = await sb.issueSession(user.id);
    const entry = { ...session, expires_at: Math.floor(Date.now() / 1000) - 60 };
    const key = `sb-${new URL(sb.url).hostname.split(".")[0]}-auth-token`;
    await s.exec(
      "localStorage.setItem(arguments[0], arguments[1]); localStorage.setItem('onboarding-done', '1'); localStorage.setItem('ui-zoom-intro-seen', '1'); return true;",
      [key, JSON.stringify(entry)],
    );
    await sleep(1000);
    await s.close();
    driver.stop();
    await sleep(1000);
  }
  await sb.stopHttp(); // the backend is unreachable from here on
  for (let run = 0; run < RUNS; run++) {
    const driver = await startDriver(xvfb.display);
    let s;
    try {
      s = await newSession(driver, root, args);
      const [pid] = await until(() => (programPids(driver).length ? programPids(driver) : null), "program pid");
      const t0 = startedAt(pid);
      const answered = await until(() => s.exec(ANSWERED), "interactive console", 30000);
      await s.exec(BACK);
      const avatar = await until(() => s.exec(AVATAR), "the signed-in avatar", 30000);
      starts.push(answered - t0);
      signedIn.push(avatar - t0);
      console.log(
        `run ${run + 1}: interactive after ${(answered - t0).toFixed(0)} ms, avatar after ${(avatar - t0).toFixed(0)} ms`,
      );
    } finally {
      await s?.close();
      driver.stop();
      await sleep(500);
    }
  }
} finally {
  xvfb.stop();
  await sb.stop();
  removeDir(root);
  rmSync(work, { recursive: true, force: true });
}

console.log(
  `stored session, backend unreachable: interactive median ${median(starts).toFixed(0)} ms (min ${Math.min(...starts).toFixed(0)}, max ${Math.max(...starts).toFixed(0)}); avatar median ${median(signedIn).toFixed(0)} ms over ${starts.length} starts`,
);

// the client's share of the bundle
const dist = resolve(process.env.ZLM_WEB_DIST ?? resolve(process.env.ZLM_BIN, "..", "web-dist"), "assets");
try {
  const files = readdirSync(dist).filter((f) => f.endsWith(".js"));
  const size = (f) => {
    const b = readFileSync(join(dist, f));
    return `${(statSync(join(dist, f)).size / 1024).toFixed(0)} kB (${(gzipSync(b).length / 1024).toFixed(0)} kB gzip)`;
  };
  const client = files.filter((f) => readFileSync(join(dist, f), "utf8").includes("GoTrueClient"));
  for (const f of client) console.log(`chunk with the backend client (loaded on first use): ${f}: ${size(f)}`);
  const entry = /<script[^>]+src="\/assets\/([^"]+\.js)"/.exec(
    readFileSync(join(dist, "..", "index.html"), "utf8"),
  )?.[1];
  if (entry) console.log(`entry chunk ${entry}: ${size(entry)}`);
} catch (e) {
  console.log(`bundle sizes: ${e.message}`);
}
