// The phone page in Chromium against the real LAN server (tests/host/remote/remote_test_server).
// Registered by CTest, which names the server binary and the web folder in the environment.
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

const port = await freePort();
const server = spawn(
  binary,
  [String(port), join(fontDir, "400Regular/Tajawal_400Regular.ttf"), join(fontDir, "700Bold/Tajawal_700Bold.ttf")],
  {
    stdio: ["pipe", "pipe", "inherit"],
  },
);
const lines = [];
let pin = "";
let buffered = "";
server.stdout.on("data", (d) => {
  buffered += d;
  let i;
  while ((i = buffered.indexOf("\n")) >= 0) {
    const line = buffered.slice(0, i);
    buffered = buffered.slice(i + 1);
    lines.push(line);
    if (line.startsWith("PIN ")) pin = line.slice(4);
  }
});
const send = (line) => server.stdin.write(line + "\n");
// The ceiling only bounds a hang: a busy machine may take its time.
async function waitLine(pred, ms = HANG_MS) {
  const end = Date.now() + ms;
  for (;;) {
    const hit = lines.find(pred);
    if (hit) return hit;
    if (Date.now() > end) throw new Error("no such line from the server");
    await new Promise((r) => setTimeout(r, 20));
  }
}
const push = (obj) => send("push " + JSON.stringify(obj));

const userDir = mkdtempSync(join(tmpdir(), "zlm-phone-"));
let browser;
const hardStop = setTimeout(() => {
  console.log("not ok - timed out");
  server.kill();
  process.exit(1);
}, SUITE_CEILING_MS);

try {
  await waitLine((l) => l === `[remote] Listening on http://127.0.0.1:${port}`);
  await waitLine((l) => l.startsWith("PIN "));
  // A fresh profile folder each run (playwright passes it as --user-data-dir).
  const context = await chromium.launchPersistentContext(userDir, {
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
    viewport: { width: 390, height: 844 },
    isMobile: true,
    hasTouch: true,
    deviceScaleFactor: 2,
  });
  browser = context;
  context.setDefaultTimeout(HANG_MS);
  const page = context.pages()[0] ?? (await context.newPage());
  const fontStatus = [];
  page.on("response", (r) => {
    if (r.url().includes("/fonts/")) fontStatus.push(r.status());
  });
  const base = `http://127.0.0.1:${port}`;

  await check("?pin= connects, hides the PIN and asks for the state", async () => {
    await page.goto(`${base}/?pin=${pin}`);
    await page.waitForFunction(() => document.getElementById("connLabel").textContent === "متصل");
    assert(new URL(page.url()).search === "", `address still has a query: ${page.url()}`);
    assert((await page.evaluate(() => localStorage.getItem("zlm_pin"))) === pin, "PIN not stored");
    assert(await page.locator("#gate").isHidden(), "gate shown");
    await waitLine((l) => l === 'EVENT remote-cmd {"cmd":"request-state"}');
    await waitLine((l) => l === "EVENT remote-connected-count 1");
  });

  const evil = '<img src=x onerror="window.__hacked=1">';
  await check("a pushed full state draws the lists, titles as text", async () => {
    push({
      type: "initial",
      songs: [
        {
          id: "s1",
          title: "ترنيمة الفرح",
          artist: null,
          slides: [
            { id: "a", content: "السطر الأول\nالثاني" },
            { id: "b", content: "ب" },
          ],
        },
        { id: "s2", title: evil, artist: null, slides: [{ id: "c", content: evil }] },
      ],
      bibleBooks: [
        {
          id: "gen",
          name: "التكوين",
          chapters: [
            {
              chapter: 1,
              verses: [
                { verse: 1, text: "في البدء" },
                { verse: 2, text: "وكانت" },
              ],
            },
          ],
        },
      ],
      screenMode: "current",
      isLive: false,
      activeSongId: "s1",
      activeSlideIndex: 0,
      fontAuto: true,
    });
    await page.waitForSelector("#songsBody .row.song >> nth=1");
    const titles = await page.locator("#songsBody .title").allTextContents();
    assert(titles[1] === evil, `title: ${titles[1]}`);
    assert((await page.locator("img").count()) === 0, "an <img> was created");
    await page.waitForTimeout(100);
    assert((await page.evaluate(() => window.__hacked)) === undefined, "onerror ran");
    assert((await page.locator("#songsBody .row.hl").getAttribute("data-id")) === "s1", "active song not highlighted");
  });

  await check("deltas move the highlight and the live colour", async () => {
    push({
      type: "delta",
      songId: "s2",
      slideIdx: 0,
      screenMode: "black",
      isLive: true,
      contentMode: "song",
      bibleBook: "",
      bibleChapter: -1,
      bibleVerseIdx: -1,
      fontAuto: false,
    });
    await page.waitForFunction(() => document.querySelector("#songsBody .row.hl")?.getAttribute("data-id") === "s2");
    assert(await page.evaluate(() => document.body.classList.contains("is-live")), "not live");
    assert((await page.locator(".mode.active").getAttribute("data-mode")) === "black", "mode not marked");
    push({
      type: "delta",
      songId: "bible-gen-1",
      slideIdx: 1,
      screenMode: "black",
      isLive: true,
      contentMode: "bible",
      bibleBook: "التكوين",
      bibleChapter: 1,
      bibleVerseIdx: 1,
      fontAuto: false,
    });
    await page.waitForSelector('#bibleBody .row.verse.hl[data-verse="2"]');
    assert(await page.locator("#paneBible").isVisible(), "Bible pane not shown");
  });

  await check("taps reach the console as remote-cmd", async () => {
    await page.locator("#tabSongs").tap();
    await page.locator("#songsBody .row.song").first().tap();
    await waitLine((l) => l === 'EVENT remote-cmd {"cmd":"select-song","songId":"s1"}');
    await page.locator("#songsBody .row.slide").nth(1).tap();
    await waitLine(
      (l) => l === 'EVENT remote-cmd {"cmd":"select-slide","content":"ب","originalIndex":1,"songId":"s1"}',
    );
    await page.locator("#fontUp").tap();
    await waitLine((l) => l === 'EVENT remote-cmd {"cmd":"font-bump","delta":4}');
    await page.screenshot({ path: join(tmpdir(), "zlm-phone-slides.png") });
  });

  await check("the fonts come from the same server", async () => {
    await page.evaluate(() => document.fonts.ready);
    assert(fontStatus.length > 0 && fontStatus.every((s) => s === 200), `font answers: ${fontStatus}`);
  });

  await check("a new PIN sends the phone to the gate with the wrong-PIN message", async () => {
    send("regen");
    await page.waitForFunction(() => !document.getElementById("gate").hidden);
    const msg = await page.locator("#pinErr").textContent();
    assert(msg === "رمز غير صحيح — ربما تغيّر في التطبيق", `message: ${msg}`);
    assert((await page.evaluate(() => localStorage.getItem("zlm_pin"))) === null, "PIN still stored");
  });

  await check("the gate checks the format and connects with a typed PIN", async () => {
    await page.fill("#pinInput", "12a");
    await page.locator("#pinGo").tap();
    assert((await page.locator("#pinErr").textContent()) === "الرمز 4 أرقام", "format message");
    await page.fill("#pinInput", pin);
    await page.press("#pinInput", "Enter");
    await page.waitForFunction(() => document.getElementById("connLabel").textContent === "متصل");
    assert(await page.locator("#gate").isHidden(), "gate still shown");
    // The cached list is drawn before the host answers with a new state.
    assert((await page.locator("#songsBody .row.slide").count()) === 2, "cached slides not shown");
  });

  await check("a foreign page's <img> and <script> guesses are not counted; the phone still connects", async () => {
    const wrong = pin === "0000" ? "1111" : "0000";
    const check = (p) => `http://127.0.0.1:${port}/check?pin=${p}`;
    // Six wrong guesses would lock this address out; a script of the right PIN would load.
    const html =
      "<!doctype html><body>" +
      Array.from({ length: 6 }, (_, i) => `<img src="${check(wrong)}&n=${i}">`).join("") +
      `<script src="${check(pin)}" onload="window.rightPinLoaded = true"></script></body>`;
    const foreign = createHttpServer((_req, res) => res.writeHead(200, { "content-type": "text/html" }).end(html));
    await new Promise((res) => foreign.listen(0, "127.0.0.1", res));
    const evilPage = await context.newPage();
    try {
      const answers = [];
      evilPage.on("response", (r) => {
        if (r.url().includes("/check")) answers.push(r.status());
      });
      await evilPage.goto(`http://localhost:${foreign.address().port}/`);
      const until = Date.now() + 120000; // bounds a hang only
      while (answers.length < 7 && Date.now() < until) await new Promise((r) => setTimeout(r, 20));
      assert(answers.length === 7 && answers.every((st) => st === 403), `answers: ${answers}`);
      assert((await evilPage.evaluate(() => window.rightPinLoaded)) === undefined, "the right PIN's script loaded");
    } finally {
      await evilPage.close();
      foreign.close();
    }
    const phone = await context.newPage();
    try {
      await phone.addInitScript(() => localStorage.removeItem("zlm_pin"));
      await phone.goto(`${base}/`);
      await phone.waitForSelector("#gate:not([hidden])");
      await phone.fill("#pinInput", pin);
      await phone.locator("#pinGo").tap();
      await phone.waitForFunction(() => document.getElementById("connLabel").textContent === "متصل");
    } finally {
      await phone.close();
    }
  });

  await check("five wrong PINs lock the address out", async () => {
    const other = await context.newPage();
    await other.addInitScript(() => localStorage.removeItem("zlm_pin"));
    await other.goto(`${base}/`);
    await other.waitForSelector("#gate:not([hidden])");
    const wrong = pin === "0000" ? "1111" : "0000";
    // each guess paced by its answer: the server's reply, then the gate's message for it
    let msg = "";
    for (let i = 0; i < 6; i++) {
      await other.evaluate(() => (document.getElementById("pinErr").textContent = ""));
      await other.fill("#pinInput", wrong);
      const answer = other.waitForResponse((r) => r.url().includes("/check"));
      await other.locator("#pinGo").tap();
      await answer;
      await other.waitForFunction(() => document.getElementById("pinErr").textContent !== "");
      msg = await other.locator("#pinErr").textContent();
    }
    assert(msg === "محاولات كثيرة — انتظر دقيقة", `message: ${msg}`);
    await other.screenshot({ path: join(tmpdir(), "zlm-phone-gate.png") });
  });
} finally {
  clearTimeout(hardStop);
  await browser?.close().catch(() => {});
  send("quit");
  setTimeout(() => server.kill(), 2000).unref();
  rmSync(userDir, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
