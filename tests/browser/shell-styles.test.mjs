// The built style sheet in Debian's Chromium: themes switch by the root class alone, the corner
// radii come from --radius, and each Tajawal weight range loads its own file.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { createRequire } from "node:module";

const require = createRequire(join(resolve(process.env.ZLM_WEB_DIR ?? "web"), "package.json"));
const { chromium } = require("playwright-core");

const DIST = process.env.ZLM_WEB_DIST;
if (!DIST) throw new Error("ZLM_WEB_DIST must name the built web app");
const TYPES = { ".html": "text/html", ".css": "text/css", ".ttf": "font/ttf" };
// The console's own style sheet, as index.html links it.
const CSS = readFileSync(join(DIST, "index.html"), "utf8").match(/href="([^"]+\.css)"/)[1];

const probePage = (body) =>
  `<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><link rel="stylesheet" href="${CSS}"></head><body>${body}</body></html>`;

let server, browser, profile, base;
const pages = new Map();

before(async () => {
  server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    if (pages.has(path)) {
      res.writeHead(200, { "Content-Type": "text/html" });
      return res.end(pages.get(path));
    }
    try {
      const body = await readFile(join(DIST, path));
      res.writeHead(200, {
        "Content-Type": TYPES[extname(path)] ?? "application/octet-stream",
        "Cache-Control": "no-store",
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${server.address().port}`;
  profile = mkdtempSync(join(tmpdir(), "zlm-chromium-"));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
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

async function open(name, body) {
  pages.set(`/${name}.html`, probePage(body));
  const page = await browser.newPage();
  await page.goto(`${base}/${name}.html`);
  return page;
}

/** The computed colour of an element holding exactly this CSS colour, for comparison. */
const colourOf = (page, css) =>
  page.evaluate((c) => {
    const e = document.createElement("i");
    e.style.color = c;
    document.body.append(e);
    const v = getComputedStyle(e).color;
    e.remove();
    return v;
  }, css);

describe("themes", () => {
  test("the stage theme turns the live colour green and the accent a lighter orange", async () => {
    const page = await open("themes", '<span id="live" class="bg-live text-primary">مباشر</span>');
    const read = () =>
      page.evaluate(() => {
        const s = getComputedStyle(document.getElementById("live"));
        return [s.backgroundColor, s.color];
      });
    const dark = await read();
    assert.deepEqual(dark, [await colourOf(page, "hsl(0 80% 50%)"), await colourOf(page, "hsl(25 95% 55%)")]);
    await page.evaluate(() => (document.documentElement.className = "theme-stage font-scale-md"));
    assert.deepEqual(await read(), [await colourOf(page, "hsl(120 80% 40%)"), await colourOf(page, "hsl(25 95% 60%)")]);
    await page.evaluate(() => (document.documentElement.className = "theme-light font-scale-md"));
    assert.deepEqual(await read(), [await colourOf(page, "hsl(0 80% 50%)"), await colourOf(page, "hsl(25 95% 48%)")]);
    await page.close();
  });

  test("in the light theme the radius is the root's .75rem, and the radii follow it", async () => {
    const page = await open(
      "radius",
      '<div id="lg" class="rounded-lg">a</div><div id="md" class="rounded-md">b</div><div id="sm" class="rounded-sm">c</div>',
    );
    await page.evaluate(() => (document.documentElement.className = "theme-light font-scale-md"));
    const got = await page.evaluate(() => ({
      radius: getComputedStyle(document.documentElement).getPropertyValue("--radius").trim(),
      radii: ["lg", "md", "sm"].map((id) => getComputedStyle(document.getElementById(id)).borderTopLeftRadius),
    }));
    assert.deepEqual(got, { radius: ".75rem", radii: ["12px", "10px", "8px"] });
    await page.close();
  });
});

describe("Tajawal", () => {
  for (const [weight, file, other] of [
    [600, "Tajawal-Bold.ttf", "Tajawal-Regular.ttf"],
    [500, "Tajawal-Regular.ttf", "Tajawal-Bold.ttf"],
  ]) {
    test(`text of weight ${weight} loads ${file} only`, async () => {
      const page = await open(`weight-${weight}`, `<p style="font-weight:${weight}">سلام لكم</p>`);
      await page.evaluate(() => document.fonts.ready);
      await page.waitForFunction(() => [...document.fonts].some((f) => f.status === "loaded"));
      const fetched = await page.evaluate(() =>
        performance.getEntriesByType("resource").map((r) => r.name.split("/").pop()),
      );
      assert.ok(fetched.includes(file), fetched.join(", "));
      assert.ok(!fetched.includes(other), fetched.join(", "));
      await page.close();
    });
  }
});
