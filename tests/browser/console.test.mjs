// The console page in a plain browser (Debian's Chromium): it boots without a host, and
// its scripts, styles and fonts all load from the built bundle.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { after, before, test } from "node:test";
import { createRequire } from "node:module";
import { liveRowFaults } from "../e2e/lib/liveRow.mjs";

const require = createRequire(join(resolve(process.env.ZLM_WEB_DIR ?? "web"), "package.json"));
const { chromium } = require("playwright-core");

const DIST = process.env.ZLM_WEB_DIST;
const DATA = process.env.ZLM_DATA_DIR;
if (!DIST || !DATA) throw new Error("ZLM_WEB_DIST and ZLM_DATA_DIR must name the built web app and its data");
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".ttf": "font/ttf",
  ".png": "image/png",
};

let server, browser, profile, base;

before(async () => {
  server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    try {
      // The data files are served under /data-enc/, as the host's asset table does.
      const file = path.startsWith("/data-enc/")
        ? join(DATA, path.slice(10))
        : join(DIST, path === "/" ? "index.html" : path);
      const body = await readFile(file);
      res.writeHead(200, { "Content-Type": TYPES[extname(path)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${server.address().port}`;
  profile = mkdtempSync(join(tmpdir(), "zlm-chromium-"));
  // A fresh profile per run, so nothing of an earlier run is reused.
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

test("the console boots without a host and loads the built-in content", async () => {
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 720 });
  const errors = [];
  const failed = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("requestfailed", (r) => failed.push(r.url()));
  page.on("response", (r) => {
    if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`);
  });
  await page.goto(`${base}/index.html`);
  await page.waitForSelector("[data-testid=status-bar]");
  // No host and a Linux user agent: no title bar of our own.
  assert.equal(await page.$("[data-testid=title-bar]"), null);
  assert.equal(await page.evaluate(() => document.documentElement.dir), "rtl");
  // Tailwind's classes are in the style sheet and the Tajawal font is used.
  const bg = await page.evaluate(
    () => getComputedStyle(document.querySelector("[data-testid=app-frame]")).backgroundColor,
  );
  assert.notEqual(bg, "rgba(0, 0, 0, 0)");
  const loaded = await page.evaluate(async () => (await document.fonts.load("700 16px Tajawal")).map((f) => f.status));
  assert.deepEqual(loaded, ["loaded"]);
  // The song database was fetched, deciphered and handed to the store.
  // (clicked in the page: the first-run guidance covers the window)
  const firstHymn = "[data-testid=hymn-list] [data-nav-index='0'] button";
  await page.waitForSelector(firstHymn, { state: "attached" });
  await page.$eval(firstHymn, (b) => b.click());
  await page.waitForFunction(() => !!document.querySelector("[data-testid=song-title]")?.textContent);
  assert.deepEqual(errors, []);
  assert.deepEqual(failed, []);
});

test("the live column's first row fits its column from the first 800 × 600 window up", async () => {
  const page = await browser.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`${base}/index.html`);
  await page.waitForSelector("[data-testid=screen-target-button]");
  await page.evaluate(() => Promise.all(["400 10px Tajawal", "700 13px Tajawal"].map((f) => document.fonts.load(f))));
  // The menu is driven in the page: the first-run guidance covers the window.
  const aim = async (label) => {
    await page.$eval("[data-testid=screen-target-button]", (b) => b.click());
    await page.waitForSelector("[role=menu]");
    await page.$$eval("[role=menu] button", (bs, l) => bs.find((b) => b.innerText.includes(l)).click(), label);
    await page.waitForFunction(
      (l) => document.querySelector("[data-testid=screen-target-button]").textContent.includes(l),
      label,
    );
  };
  const targets = [
    { label: "الشاشة الحالية", link: false },
    { label: "شاشة عن بُعد", link: true },
  ];
  // The first size, a width where the row's spacing is tight with the link button, and a wide one.
  const widths = [800, 960, 1280];
  for (const { label, link } of targets) {
    await aim(label);
    assert.equal(await page.$("[data-tour=col3-live] [aria-label='ربط الشاشة عن بُعد']").then(Boolean), link);
    for (const width of widths) {
      await page.setViewportSize({ width, height: 600 });
      await page.waitForFunction(
        (w) => document.querySelector("[data-tour=col3]").getBoundingClientRect().width === Math.floor((w - 48) * 0.27),
        width,
      );
      assert.deepEqual(await page.evaluate(liveRowFaults), [], `${label} at ${width} × 600`);
    }
    await page.setViewportSize({ width: 800, height: 600 });
  }
  assert.deepEqual(errors, []);
  await page.close();
});
