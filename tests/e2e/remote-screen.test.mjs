// The web remote screen end to end: a preset aimed at the remote screen goes live in the real
// program, a browser opens the dialog's link on the stand-in's viewer page, the dialog counts it,
// the viewer shows the live slide over the template's background, the next slide arrives as a
// verse update, an edit of the song's next slide reaches the "next" layer, off air is black. A
// client that knows only the room code joins too: its screens are not counted, its hellos bring no
// frames, it learns no secret, and the viewer draws none of the frames it pushes.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";

import {
  SHOTS_DIR,
  UNTIL_FLOOR_MS,
  clickCss,
  finishOnboarding,
  screenshot,
  startProgram,
  teardown,
  until,
} from "./lib/harness.mjs";
import { floatingPreset, press, presetSettings, songShown, songsRead, typeKeys, writeFile } from "./lib/page.mjs";
import { defaultTemplate } from "../fixtures/defaultTemplate.mjs";
import { frameText, startStandin } from "../standin/standin.mjs";
import { webcrypto } from "node:crypto";

const requireWeb = createRequire(
  join(resolve(process.env.ZLM_WEB_DIR ?? join(import.meta.dirname, "../../web")), "package.json"),
);
const { chromium } = requireWeb("playwright-core");
const jsQR = requireWeb("jsqr");
const WebSocket = requireWeb("ws");
const SONG = {
  id: "s9001",
  title: "ترنيمة الراعي",
  verses: [["الرب راعيّ فلا يعوزني شيء"], ["في مراعٍ خضر يربضني"]],
  chorus: ["هللويا هللويا للرب"],
};
// The default template with a layer that shows the next slide, at the foot of the screen.
const NEXT_TEMPLATE = {
  id: "tpl-next",
  name: "مع التالية",
  defaultImageUrl: "",
  layers: [
    defaultTemplate().layers.find((l) => l.id === "bg"),
    {
      id: "txt-main",
      type: "text",
      name: "نص الآية",
      visible: true,
      isDynamic: true,
      dynamicSource: "current",
      x: 96,
      y: 160,
      w: 1728,
      h: 640,
    },
    {
      id: "txt-next",
      type: "text",
      name: "التالية",
      visible: true,
      isDynamic: true,
      dynamicSource: "next",
      fontAutoScale: false,
      fontSize: 36,
      x: 96,
      y: 880,
      w: 1728,
      h: 120,
    },
  ],
};
const WEB = floatingPreset("pr-web", "الشاشة عن بعد", { screenTarget: "remote-screen", templateId: NEXT_TEMPLATE.id });
const EDITED = "اللازمة بعد التعديل";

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
    writeFile(root, "templates.json", { version: 1, templates: [NEXT_TEMPLATE] });
  };
  run = await startProgram({ args: [`--services=${services}`], prepare });
  await finishOnboarding(run.s);
});

/** A client on the room's channel that knows only the code, speaking the realtime protocol itself. */
async function intruder(code, id) {
  const ws = new WebSocket(
    `${sb.url.replace(/^http/, "ws")}/realtime/v1/websocket?apikey=${sb.publishableKey}&vsn=2.0.0`,
  );
  const topic = `realtime:screen:${code}`;
  const heard = [];
  const replies = new Set();
  let ref = 0;
  const push = (event, payload) => {
    const r = String(++ref);
    ws.send(JSON.stringify(["1", r, topic, event, payload]));
    return r;
  };
  ws.on("message", (data, binary) => {
    if (binary) {
      // a broadcast relayed as the client sent it: kind, lengths of topic, event and meta, encoding
      const b = Buffer.from(data);
      const event = 5 + b[1];
      const meta = event + b[2];
      heard.push({
        event: b.subarray(event, meta).toString(),
        payload: JSON.parse(b.subarray(meta + b[3]).toString()),
      });
      return;
    }
    const [, r, , event, payload] = JSON.parse(String(data));
    if (event === "broadcast") heard.push(payload);
    if (event === "phx_reply" && payload?.status === "ok") replies.add(r);
  });
  await new Promise((resolve, reject) => ws.once("open", resolve).once("error", reject));
  const acked = (r) => until(() => replies.has(r), "the channel's answer", 15000);
  const config = { broadcast: { self: false }, presence: { key: id } };
  await acked(push("phx_join", { config, access_token: sb.publishableKey }));
  return {
    heard,
    screen: () => acked(push("presence", { type: "presence", event: "track", payload: { role: "screen" } })),
    say: (event, payload) => acked(push("broadcast", { type: "broadcast", event, payload })),
    close: () => ws.terminate(),
  };
}

const FORGED = "شريحة مزورة";
/** Markup whose inline handler would tell the stand-in that it ran. */
const RAN = `<img src="/images/none.png" onerror="fetch('/presentation/report',{method:'POST',body:JSON.stringify({type:'ran',text:'ran'})})">`;
const ecdsa = { name: "ECDSA", namedCurve: "P-256" };
const b64url = (bytes) => Buffer.from(bytes).toString("base64url");

async function signed(privateKey, code, m) {
  const text = frameText(code, m);
  const sig = await webcrypto.subtle.sign({ name: "ECDSA", hash: "SHA-256" }, privateKey, Buffer.from(text));
  return { ...m, sig: b64url(new Uint8Array(sig)) };
}

let intruders = [];

after(async () => {
  for (const i of intruders) i.close();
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
  const room = JSON.parse(await s.exec("return localStorage.getItem('remote-screen-room');"));
  const code = await s.exec("return document.querySelector('[data-testid=remote-code]').innerText;");
  assert.equal(code, `${room.code.slice(0, 3)} ${room.code.slice(3)}`);
  // the fragment: the key and the public half of the room's signing pair
  const publicKey = await webcrypto.subtle.exportKey(
    "raw",
    await webcrypto.subtle.importKey("jwk", { kty: "EC", crv: "P-256", x: room.sign.x, y: room.sign.y }, ecdsa, true, [
      "verify",
    ]),
  );
  assert.equal(
    link,
    `${sb.url}/presentation.html?room=${room.code}#k=${room.key}&p=${b64url(new Uint8Array(publicKey))}`,
  );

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

  // Three screens of a client that knows only the code, and fifty hellos from it.
  intruders = await Promise.all(["screen-x1", "screen-x2", "screen-x3"].map((id) => intruder(room.code, id)));
  for (const i of intruders) await i.screen();
  for (let n = 0; n < 50; n++) await intruders[0].say("hello", {});
  // A second viewer, as a picture of what the screen shows: the slide's text over the moving
  // background, once both are there.
  mkdirSync(SHOTS_DIR, { recursive: true });
  const shotBrowser = await chromium.launchPersistentContext(join(folder, "chromium-shot"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1280, height: 720 },
    args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required"],
  });
  // a wait of the viewer bounds a hang only, as the harness's own do
  shotBrowser.setDefaultTimeout(UNTIL_FLOOR_MS);
  shotBrowser.setDefaultNavigationTimeout(UNTIL_FLOOR_MS);
  try {
    const page = await shotBrowser.newPage();
    await page.goto(link);
    // a later screen of our own that holds the link: the count is two, the intruder's three are not in it
    await until(async () => (await status()) === "متصل — 2 شاشات", "the dialog counting two screens", 30000);
    await page.waitForFunction((text) => {
      const video = document.querySelector("video");
      const verse = document.querySelector("#verse-container");
      return !!video && video.readyState >= 2 && video.currentTime > 0 && !!verse?.innerText.includes(text);
    }, SONG.verses[0][0]);
    await page.screenshot({ path: join(SHOTS_DIR, "remote-screen-viewer.png") });
  } finally {
    await shotBrowser.close();
  }

  const heard = intruders.flatMap((i) => i.heard);
  for (const payload of heard) assert.ok(!JSON.stringify(payload).includes(room.key), "no payload carries the key");
  // frames answer proofs of the link, not hellos: the second viewer's, and at most one per screen more
  const slides = intruders[0].heard.filter((b) => b.event === "slide");
  assert.ok(slides.length >= 1 && slides.length <= 3, `frames the intruder saw: ${slides.length}`);

  await press(s, ["Escape"]); // closes the dialog only
  await until(
    async () => !(await s.exec("return !!document.querySelector('[data-testid=remote-screen-popup]');")),
    "closed",
  );
  // The intruder pushes frames: one with the room's key as it once went out, one signed by a pair
  // of its own, one genuine frame with its html replaced; then the genuine next slide is drawn.
  const genuine = slides.at(-1).payload;
  const own = await webcrypto.subtle.generateKey(ecdsa, false, ["sign"]);
  const forged = { type: "full-refresh", html: `<div id="verse-container">${FORGED}${RAN}</div>` };
  for (const frame of [
    { ...forged, k: room.key },
    await signed(own.privateKey, room.code, { ...forged, seq: genuine.seq + 1 }),
    { ...genuine, seq: genuine.seq + 1, html: forged.html },
  ])
    await intruders[0].say("slide", frame);
  await press(s, ["ArrowDown"]);
  // The chorus on air: the first verse is no longer on the screen (the "next" layer showed the chorus before).
  const next = await until(
    () => last()?.text.includes(SONG.chorus[0]) && !last().text.includes(SONG.verses[0][0]) && last(),
    "the next slide",
    15000,
  );
  assert.equal(next.type, "update-verse");

  for (const r of sb.viewerReports) assert.ok(!r.text.includes(FORGED) && r.type !== "ran", `drawn: ${r.text}`);

  // Even a frame that carries the console's own signature runs none of its markup on the viewer.
  const key = await webcrypto.subtle.importKey("jwk", room.sign, ecdsa, false, ["sign"]);
  const hostile = {
    type: "full-refresh",
    html: `<div id="verse-container">${FORGED}${RAN}</div>`,
    seq: last().seq + 1,
  };
  await intruders[0].say("slide", await signed(key, room.code, hostile));
  await until(() => last()?.text === FORGED, "the signed frame drawn", 15000);
  await until(() => sb.viewerMedia.some((m) => m.src === "/images/none.png" && !m.ok), "its picture's error", 15000);
  await press(s, ["ArrowUp"]);
  await until(() => last()?.text.includes(SONG.verses[0][0]), "the genuine slide after it", 15000);
  assert.ok(!sb.viewerReports.some((r) => r.type === "ran"), "an inline handler ran");

  // An edit of the next slide of the song on air reaches the screen's "next" layer, though nothing
  // else on air changes: the first verse stays live.
  assert.ok(last().text.includes(SONG.chorus[0]), "the next layer shows the chorus");
  await s.exec(`document.querySelector('[data-testid=songs-library] [aria-label="تعديل"]').click(); return true;`);
  await until(
    () => s.exec("return !!document.querySelector('[data-testid=song-editor] textarea');"),
    "the song editor",
  );
  await s.exec(
    `const t = [...document.querySelectorAll('[data-testid=song-editor] textarea')].find((x) => x.value === arguments[0]);
     t.focus(); t.select(); return true;`,
    [SONG.chorus[0]],
  );
  await typeKeys(s, EDITED);
  await s.exec(
    `[...document.querySelectorAll('[data-testid=song-editor] button')].find((b) => b.innerText.trim() === 'حفظ').click(); return true;`,
  );
  const edited = await until(
    () => last()?.text.includes(EDITED) && last(),
    "the edited next slide on the remote screen",
    15000,
  );
  assert.ok(edited.text.includes(SONG.verses[0][0]), "the first verse stays on air");

  await press(s, ["Escape"]);
  await until(() => s.exec("return !!document.querySelector('[role=alertdialog]');"), "the stop-live question");
  await press(s, ["Enter"]);
  const black = await until(() => last()?.black && last(), "the black frame", 15000);
  assert.equal(black.type, "full-refresh");
  assert.equal(black.text, "");
});
