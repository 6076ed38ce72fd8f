// The web remote screen end to end: a preset aimed at the remote screen goes live in the real
// program, a browser opens the dialog's link on the stand-in's viewer page, the dialog counts it,
// the viewer shows the live slide over the template's background, the next slide arrives as a
// verse update, off air is black.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";

import { SHOTS_DIR, clickCss, finishOnboarding, screenshot, startProgram, teardown, until } from "./lib/harness.mjs";
import { floatingPreset, press, presetSettings, songShown, songsRead, writeFile } from "./lib/page.mjs";
import { startStandin } from "../standin/standin.mjs";

const requireWeb = createRequire(
  join(resolve(process.env.ZLM_WEB_DIR ?? join(import.meta.dirname, "../../web")), "package.json"),
);
const { chromium } = requireWeb("playwright-core");
const jsQR = requireWeb("jsqr");
const SONG = {
  id: "s9001",
  title: "ترنيمة الراعي",
  verses: [["الرب راعيّ فلا يعوزني شيء"], ["في مراعٍ خضر يربضني"]],
  chorus: ["هللويا هللويا للرب"],
};
const WEB = floatingPreset("pr-web", "الشاشة عن بعد", { screenTarget: "remote-screen" });

let sb, run, folder, browser;

before(async () => {
  sb = await startStandin({ requireCaptcha: false });
  folder = mkdtempSync(join(tmpdir(), "zlm-rscreen-"));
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
    writeFile(root, "songs_db.json", { version: 7, songs: [SONG] });
    writeFile(root, "settings.json", presetSettings([WEB], { transitionType: "fade" }));
  };
  run = await startProgram({ args: [`--services=${services}`], prepare });
  await finishOnboarding(run.s);
});

after(async () => {
  browser?.kill("SIGTERM");
  await teardown(run ?? {});
  await sb?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("a live remote-screen preset reaches a browser through the room's link", async () => {
  const { s, dataRoot, xvfb } = run;
  await songsRead(dataRoot);
  await songShown(s);
  await press(s, ["Enter"]);

  await clickCss(s, '[aria-label="ربط الشاشة عن بُعد"]', 15000);
  const status = () => s.exec("return document.querySelector('[data-testid=remote-status]')?.innerText.trim();");
  await until(async () => (await status()) === "في انتظار الشاشة...", "the dialog waiting", 15000);
  const room = JSON.parse(await s.exec("return localStorage.getItem('remote-screen-room');"));
  const code = await s.exec("return document.querySelector('[data-testid=remote-code]').innerText;");
  assert.equal(code, `${room.code.slice(0, 3)} ${room.code.slice(3)}`);
  // the link the browser opens is the one in the dialog's QR code
  const pixels = await until(
    () =>
      s.exec(`const img = document.querySelector('[data-testid=remote-qr]');
        if (!img || !img.complete || !img.naturalWidth) return null;
        const c = document.createElement('canvas');
        c.width = img.naturalWidth; c.height = img.naturalHeight;
        const g = c.getContext('2d'); g.drawImage(img, 0, 0);
        const d = g.getImageData(0, 0, c.width, c.height).data;
        let bin = ''; for (let i = 0; i < d.length; i += 8192) bin += String.fromCharCode(...d.subarray(i, i + 8192));
        return { w: c.width, h: c.height, data: btoa(bin) };`),
    "the QR code",
  );
  const decoded = jsQR(new Uint8ClampedArray(Buffer.from(pixels.data, "base64")), pixels.w, pixels.h);
  const link = decoded?.data;
  assert.equal(link, `${sb.url}/presentation.html?room=${room.code}#k=${room.key}`);

  browser = spawn(
    "chromium",
    [
      "--headless=new",
      "--no-sandbox",
      "--disable-gpu",
      `--user-data-dir=${join(folder, "chromium")}`,
      "--remote-debugging-port=0",
      link,
    ],
    { stdio: "ignore" },
  );
  await until(async () => (await status()) === "متصل — 1 شاشة", "the dialog counting one screen", 30000);
  screenshot(xvfb.display, "remote-screen-dialog");

  const last = () => sb.viewerReports.at(-1);
  const first = await until(() => last()?.text.includes(SONG.verses[0][0]) && last(), "the live slide", 15000);
  assert.equal(first.type, "full-refresh");
  // the template's background video comes from the site's copy, and the viewer could load it
  const background = await until(
    () => sb.viewerMedia.find((m) => m.src === `${sb.url}/images/Loop1.mp4`),
    "the background video in the viewer",
    15000,
  );
  assert.deepEqual(background, { tag: "video", src: `${sb.url}/images/Loop1.mp4`, ok: true });

  await press(s, ["Escape"]); // closes the dialog only
  await until(
    async () => !(await s.exec("return !!document.querySelector('[data-testid=remote-screen-popup]');")),
    "closed",
  );
  await press(s, ["ArrowDown"]);
  const next = await until(() => last()?.text.includes(SONG.chorus[0]) && last(), "the next slide", 15000);
  assert.equal(next.type, "update-verse");

  // A second viewer, as a picture of what the screen shows: the slide's text over the moving
  // background, once both are there.
  mkdirSync(SHOTS_DIR, { recursive: true });
  const shotBrowser = await chromium.launchPersistentContext(join(folder, "chromium-shot"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1280, height: 720 },
    args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required"],
  });
  try {
    const page = await shotBrowser.newPage();
    await page.goto(link);
    await page.waitForFunction(
      (text) => {
        const video = document.querySelector("video");
        const verse = document.querySelector("#verse-container");
        return !!video && video.readyState >= 2 && video.currentTime > 0 && !!verse?.innerText.includes(text);
      },
      SONG.chorus[0],
      { timeout: 20000 },
    );
    await page.screenshot({ path: join(SHOTS_DIR, "remote-screen-viewer.png") });
  } finally {
    await shotBrowser.close();
  }

  await press(s, ["Escape"]);
  await until(() => s.exec("return !!document.querySelector('[role=alertdialog]');"), "the stop-live question");
  await press(s, ["Enter"]);
  const black = await until(() => last()?.black && last(), "the black frame", 15000);
  assert.equal(black.type, "full-refresh");
  assert.equal(black.text, "");
});
