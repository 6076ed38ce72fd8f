// The LAN server's sign-in pages in Chromium against the real server
// (tests/host/remote/remote_test_server): who may frame the captcha page and hear its messages,
// and what the result page hands over and leaves behind.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";

const binary = process.env.ZLM_REMOTE_TEST_SERVER;
if (!binary) throw new Error("ZLM_REMOTE_TEST_SERVER must name the LAN test server");
// One wait's ceiling bounds a hang only, on a machine however busy; the whole suite stops just
// under CTest's own ceiling for it (600 s, tests/browser/CMakeLists.txt), so that the server ends
// and the log says why.
const HANG_MS = 240_000;
const SUITE_CEILING_MS = 570_000;
const webDir = process.env.ZLM_WEB_DIR ?? join(import.meta.dirname, "../../web");
const fontDir = join(webDir, "node_modules/@expo-google-fonts/tajawal");
const { chromium } = createRequire(join(webDir, "package.json"))("playwright-core");

const freePort = () =>
  new Promise((res) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });

let passed = 0;
let failed = 0;
async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log(`ok - ${name}`);
  } catch (e) {
    failed++;
    console.log(
      `not ok - ${name}\n  ${String(e?.stack ?? e)
        .split("\n")
        .slice(0, 4)
        .join("\n  ")}`,
    );
  }
}
function assert(cond, msg) {
  if (!cond) throw new Error(msg);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The embedding pages and a stand-in for the captcha provider's script. One server, two origins:
// http://127.0.0.1:<port> is the "console", http://localhost:<port> some other page.
const lanPort = await freePort();
let captchaMode = "solve";
const held = [];
const pages = createHttpServer((req, res) => {
  const url = new URL(req.url, "http://x");
  if (url.pathname === "/captcha.js") {
    if (captchaMode === "hang") {
      held.push(res);
      return;
    }
    res.writeHead(200, { "Content-Type": "text/javascript" });
    res.end(
      captchaMode === "solve"
        ? `window.turnstile = { render(el, o) { setTimeout(() => o.callback("tok:" + o.sitekey + ":" + o.theme + ":" + o.language), 20); } };`
        : `window.turnstile = { render(el, o) { setTimeout(() => o["error-callback"]("110200"), 20); } };`,
    );
    return;
  }
  if (url.pathname === "/embed.html") {
    const lan = url.searchParams.get("lan") ?? lanPort;
    url.searchParams.delete("lan");
    const src = `http://localhost:${lan}/captcha${url.search}`;
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end(`<!doctype html><body><script>
      window.got = [];
      addEventListener("message", (e) => got.push({ origin: e.origin, data: e.data }));
    </script><iframe id="f" src="${src}"></iframe></body>`);
    return;
  }
  res.writeHead(404);
  res.end();
});
await new Promise((r) => pages.listen(0, "127.0.0.1", r));
const pagesPort = pages.address().port;
const consoleOrigin = `http://127.0.0.1:${pagesPort}`;

/** A LAN server whose captcha page gives up on the provider's script after `captchaTimeout` ms. */
function lanServer(port, captchaTimeout) {
  const proc = spawn(
    binary,
    [
      String(port),
      join(fontDir, "400Regular/Tajawal_400Regular.ttf"),
      join(fontDir, "700Bold/Tajawal_700Bold.ttf"),
      `--console-origin=${consoleOrigin}`,
      `--captcha-script=${consoleOrigin}/captcha.js`,
      `--captcha-timeout=${captchaTimeout}`,
    ],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  const lines = [];
  let buffered = "";
  proc.stdout.on("data", (d) => {
    buffered += d;
    let i;
    while ((i = buffered.indexOf("\n")) >= 0) {
      lines.push(buffered.slice(0, i));
      buffered = buffered.slice(i + 1);
    }
  });
  // The ceiling only bounds a hang: a busy machine may take its time.
  const waitLine = async (pred, ms = HANG_MS) => {
    const end = Date.now() + ms;
    for (;;) {
      const hit = lines.find(pred);
      if (hit) return hit;
      if (Date.now() > end) throw new Error("no such line from the server");
      await sleep(20);
    }
  };
  const stop = () => {
    proc.stdin.write("quit\n");
    setTimeout(() => proc.kill(), 2000).unref();
  };
  return { port, proc, lines, waitLine, stop };
}

// The provider's script may take its time to come on a busy machine: the page's own limit only
// bounds a hang here. The script that never comes is met by a second server whose page gives up
// soon; there the answer is the same however slow the machine.
const main = lanServer(lanPort, HANG_MS);
const { lines, waitLine } = main;
const givingUp = lanServer(await freePort(), 1500);
const deliveries = () => lines.filter((l) => l.startsWith("EVENT") && l.includes(" oauth-callback "));

const userDir = mkdtempSync(join(tmpdir(), "zlm-sign-in-"));
let browser;
const hardStop = setTimeout(() => {
  console.log("not ok - timed out");
  main.proc.kill();
  givingUp.proc.kill();
  process.exit(1);
}, SUITE_CEILING_MS);

/** Polls `fn` until it returns something truthy; the ceiling only bounds a hang. */
async function until(fn, what, ms = HANG_MS) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

/**
 * Opens the embedding page on `origin` and waits for `ready` ({got, refusals}) to hold: the
 * frame's first message, or the browser's refusal to frame it. Messages from one frame arrive in
 * the order it posts them, so a fence the captcha frame posts after that closes the count: what
 * came before it is everything the page had to say.
 */
async function captchaMessages(origin, ready, lan = lanPort) {
  const page = await browser.newPage();
  const refusals = [];
  page.on("console", (m) => {
    if (m.text().includes("frame-ancestors")) refusals.push(m.text());
  });
  // The frame's script may never load, so the embedding page's load event is not waited for.
  await page.goto(`${origin}/embed.html?k=site%201&theme=light&lan=${lan}`, { waitUntil: "commit" });
  const seen = () => page.evaluate(() => window.got ?? []);
  await until(async () => ready({ got: await seen(), refusals }), "the captcha frame's answer");
  const frame = page.frames().find((f) => f.url().includes("/captcha"));
  let got = await seen();
  if (frame && got.length > 0) {
    await frame.evaluate(() => parent.postMessage({ fence: true }, "*"));
    got = await until(async () => {
      const all = await seen();
      const at = all.findIndex((m) => m.data?.fence === true);
      return at >= 0 && all.slice(0, at);
    }, "the fence after the answer");
  }
  await page.close();
  return { got, refusals };
}

const answered = ({ got }) => got.length > 0;

try {
  for (const lan of [main, givingUp])
    await lan.waitLine((l) => l === `[remote] Listening on http://127.0.0.1:${lan.port}`);
  browser = await chromium.launchPersistentContext(userDir, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-sync"],
    viewport: { width: 900, height: 600 },
  });
  browser.setDefaultTimeout(HANG_MS);

  await check("the console's page frames the captcha and gets the solved token", async () => {
    const { got } = await captchaMessages(consoleOrigin, answered);
    assert(got.length === 1, `messages: ${JSON.stringify(got)}`);
    assert(got[0].origin === `http://localhost:${lanPort}`, `origin ${got[0].origin}`);
    assert(
      JSON.stringify(got[0].data) === JSON.stringify({ token: "tok:site 1:light:ar", source: "zlm-captcha" }),
      JSON.stringify(got[0].data),
    );
  });

  await check("a page of another origin cannot frame the captcha, nor collect a token", async () => {
    // The refusal is reported once the browser has judged the frame: no message can follow it.
    const { got, refusals } = await captchaMessages(`http://localhost:${pagesPort}`, (r) => r.refusals.length > 0);
    assert(got.length === 0, `messages: ${JSON.stringify(got)}`);
    assert(refusals.length > 0, "no frame-ancestors refusal reported");
  });

  await check("a widget error reaches the console as {error}", async () => {
    captchaMode = "error";
    const { got } = await captchaMessages(consoleOrigin, answered);
    assert(
      JSON.stringify(got.map((g) => g.data)) === JSON.stringify([{ error: "110200", source: "zlm-captcha" }]),
      JSON.stringify(got),
    );
  });

  await check("a provider script that never loads ends in {error: 'load'} after the time-out", async () => {
    captchaMode = "hang";
    const { got } = await captchaMessages(consoleOrigin, answered, givingUp.port);
    assert(
      JSON.stringify(got.map((g) => g.data)) === JSON.stringify([{ error: "load", source: "zlm-captcha" }]),
      JSON.stringify(got),
    );
  });

  const base = `http://127.0.0.1:${lanPort}`;
  // Opens the result page and answers what was handed over, the address at that moment, and the
  // texts once the page shows them. The first `refuse` deliveries are answered 429 by the test,
  // with what the page shows meanwhile.
  async function landOn(address, refuse = 0) {
    const before = deliveries().length;
    const page = await browser.newPage();
    let addressAtDeliver = null;
    const whileRefused = [];
    await page.route("**/auth/deliver*", async (route) => {
      addressAtDeliver = await page.evaluate(() => location.href);
      if (whileRefused.length < refuse) {
        await route.fulfill({ status: 429, body: "" });
        whileRefused.push(await page.evaluate(() => getComputedStyle(document.getElementById("m")).visibility));
        return;
      }
      await route.continue();
    });
    await page.goto(base + address);
    await waitLine(() => deliveries().length > before);
    const line = deliveries()[before];
    const text = JSON.parse(line.slice(line.indexOf(" oauth-callback ") + 16));
    await page.waitForFunction(() => getComputedStyle(document.getElementById("m")).visibility === "visible", null, {
      timeout: HANG_MS,
    });
    const shown = await page.evaluate(() => ({
      icon: document.getElementById("i").textContent,
      line: document.getElementById("m").textContent,
      address: location.href,
      dir: document.documentElement.dir,
    }));
    return { page, line, object: JSON.parse(text), addressAtDeliver, shown, whileRefused };
  }

  await check("a refused delivery is tried again, and success shows only once it went through", async () => {
    const r = await landOn("/auth/callback?state=s9#access_token=a9&refresh_token=r9", 2);
    assert(JSON.stringify(r.whileRefused) === JSON.stringify(["hidden", "hidden"]), JSON.stringify(r.whileRefused));
    assert(r.object.state === "s9" && r.object.access_token === "a9", JSON.stringify(r.object));
    assert(r.shown.icon === "✓" && r.shown.line === "تم تسجيل الدخول بنجاح", JSON.stringify(r.shown));
    await r.page.close();
  });

  await check("the result page hands the fragment and the query to the console, then nothing remains", async () => {
    const r = await landOn(
      "/auth/callback?state=s1&code=c1&error=&x=1" +
        "#access_token=a1&refresh_token=r%2B1&expires_in=&token_type=bearer&type=signup&state=frag",
    );
    assert(r.line.startsWith("EVENT@main oauth-callback "), r.line);
    // Member order is not significant.
    const sorted = (o) => JSON.stringify(Object.fromEntries(Object.entries(o).sort(([a], [b]) => (a < b ? -1 : 1))));
    assert(
      sorted(r.object) ===
        sorted({
          access_token: "a1",
          refresh_token: "r+1",
          token_type: "bearer",
          type: "signup",
          code: "c1",
          state: "s1",
        }),
      JSON.stringify(r.object),
    );
    assert(r.addressAtDeliver === `${base}/auth/callback`, `address while delivering: ${r.addressAtDeliver}`);
    assert(r.shown.address === `${base}/auth/callback`, r.shown.address);
    assert(r.shown.icon === "✓" && r.shown.line === "تم تسجيل الدخول بنجاح", JSON.stringify(r.shown));
    assert(r.shown.dir === "rtl", "not right to left");
    await r.page.screenshot({ path: join(tmpdir(), "zlm-sign-in-result.png") });
    await r.page.close();
  });

  await check("recovery and error texts; the error wins", async () => {
    const rows = [
      ["#access_token=a&type=recovery", "✓", "عُد إلى التطبيق لتعيين كلمة مرور جديدة"],
      ["#error=access_denied&type=recovery", "✕", "فشل تسجيل الدخول"],
      ["?error=server_error&error_description=x#access_token=a", "✕", "فشل تسجيل الدخول"],
    ];
    for (const [suffix, icon, text] of rows) {
      const r = await landOn("/auth/callback" + suffix);
      assert(r.shown.icon === icon && r.shown.line === text, `${suffix}: ${JSON.stringify(r.shown)}`);
      assert(!r.addressAtDeliver.includes("#") && !r.addressAtDeliver.includes("?"), r.addressAtDeliver);
      await r.page.close();
    }
  });
} finally {
  clearTimeout(hardStop);
  for (const res of held) res.destroy();
  await browser?.close().catch(() => {});
  pages.close();
  main.stop();
  givingUp.stop();
  rmSync(userDir, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
