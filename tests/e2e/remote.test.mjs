// The LAN remote inside the real program: PIN from the console, the phone routes on loopback, and
// the console's dialog with a phone (Node's WebSocket, connecting only to 127.0.0.1) driving it.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { after, before, test } from "node:test";

import {
  BRIDGE_CALL,
  bridgeOk,
  clickCss,
  finishOnboarding,
  freeLanPort,
  RECORD_EVENTS,
  nextFrames,
  recordedEvents,
  screenshot,
  startProgram,
  teardown,
  until,
} from "./lib/harness.mjs";
import { inWindow, settled, textOf, zoomOne } from "./lib/page.mjs";

let xvfb, driver, dataRoot, s, port;

before(async () => {
  port = await freeLanPort();
  ({ xvfb, driver, dataRoot, s } = await startProgram({ args: [`--lan-port=${port}`], prepare: zoomOne }));
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

test("the console's PIN opens the phone routes; a wrong PIN does not", async () => {
  const r = await s.execAsync(BRIDGE_CALL, ["get_remote_pin", {}]);
  assert.equal(r.status, 200);
  const pin = JSON.parse(r.body);
  assert.match(pin, /^\d{4}$/);
  const base = `http://127.0.0.1:${port}`;
  // the phone page's own checks carry this header; the server counts no others
  const check = (p) => fetch(`${base}/check?pin=${p}`, { headers: { "X-Phone-Remote": "1" } });
  const ok = await until(() => check(pin).then((res) => res.status), "LAN server");
  assert.equal(ok, 204);
  const wrong = String((Number(pin) + 1) % 10000).padStart(4, "0");
  assert.equal((await check(wrong)).status, 401);
  // What a foreign page's <img> sends: no Origin, no header. Refused, and never counted as a guess.
  for (let i = 0; i < 6; i++) assert.equal((await fetch(`${base}/check?pin=${wrong}`)).status, 403);
  assert.equal((await fetch(`${base}/check?pin=${pin}`)).status, 403);
  assert.equal((await check(pin)).status, 204);
  const page = await fetch(`${base}/`);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /dir="rtl"/);
  const font = await fetch(`${base}/fonts/Tajawal-Regular.ttf`);
  assert.equal(font.status, 200);
  assert.equal(font.headers.get("content-type"), "font/ttf");
  // The same bytes the asset table serves to the pages.
  const fromPage = await s.execAsync(
    "const done = arguments[0]; fetch('/fonts/Tajawal-Regular.ttf').then((r) => r.arrayBuffer()).then((b) => done(b.byteLength));",
  );
  assert.equal((await font.arrayBuffer()).byteLength, fromPage);
  // A new PIN replaces the old one: the console shows it, the routes take it and refuse the old.
  let regen = pin;
  while (regen === pin) regen = JSON.parse((await s.execAsync(BRIDGE_CALL, ["regenerate_remote_pin", {}])).body);
  assert.match(regen, /^\d{4}$/);
  assert.equal(JSON.parse((await s.execAsync(BRIDGE_CALL, ["get_remote_pin", {}])).body), regen);
  assert.equal((await check(regen)).status, 204);
  assert.equal((await check(pin)).status, 401);
  const push = await s.execAsync(BRIDGE_CALL, ["remote_push_state", { payload: '{"type":"delta"}' }]);
  assert.equal(push.status, 200);
});

// ---- the console's remote dialog and a phone on loopback -----------------------------------------

const require = createRequire(import.meta.url);
const jsQR = require("../../web/node_modules/jsqr");
const text = (css) => textOf(s, css);

/** The listening sockets of the kernel's TCP tables for this port, as "address:port" texts. */
function listeners(p) {
  const hex = p.toString(16).toUpperCase().padStart(4, "0");
  const out = [];
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    for (const line of readFileSync(table, "utf8").split("\n").slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length > 3 && f[3] === "0A" && f[1].endsWith(`:${hex}`)) out.push(f[1]);
    }
  }
  return out;
}

/** A phone: Node's WebSocket with the PIN, on loopback or at `host` ("address:port"); keeps every message it gets. */
function phone(pin, host = `127.0.0.1:${port}`) {
  const ws = new WebSocket(`ws://${host}/ws?pin=${pin}`);
  const got = [];
  const p = { ws, got, closed: false };
  ws.addEventListener("message", (e) => got.push(JSON.parse(String(e.data))));
  ws.addEventListener("close", () => (p.closed = true));
  p.opened = new Promise((resolve, reject) => {
    ws.addEventListener("open", resolve);
    ws.addEventListener("error", reject);
  });
  p.send = (m) => ws.send(JSON.stringify(m));
  return p;
}

const activeSlide = () =>
  s.exec(
    "const e = document.querySelector('[data-vindex] [data-active]'); return e ? Number(e.closest('[data-vindex]').dataset.vindex) : null;",
  );

const outputBody = (label) => inWindow(s, label, "return document.body.innerText;");

test("the remote dialog's QR, PIN and address reach a phone that drives the console", async () => {
  assert.ok(await finishOnboarding(s), "the first-run wizard shows on a fresh folder");
  await clickCss(s, "[data-testid=hymn-list] [data-song-id] button", 20000);
  const songId = await s.exec(
    "return document.querySelector('[data-testid=hymn-list] [data-song-id]').dataset.songId;",
  );
  const slideCount = await until(() => s.exec("return document.querySelectorAll('[data-vindex]').length;"), "slides");

  await clickCss(s, "button[title='التحكم عن بُعد']");
  const src = await until(
    () => s.exec("const i = document.querySelector('[data-testid=remote-qr] img'); return i && i.src;"),
    "the QR image",
    15000,
  );
  const pin = await bridgeOk(s, "get_remote_pin");
  const ip = await bridgeOk(s, "get_local_ip");
  assert.equal(await text("[data-testid=remote-pin]"), pin);
  // the port this run's server listens on (moved by --lan-port), not the usual one
  assert.equal(await text("[data-testid=remote-address]"), `http://${ip}:${port}`);
  // The QR drawn over black (it is white on transparent), read back as pixels and decoded.
  const pixels = await s.execAsync(
    `const [src, done] = arguments; const img = new Image();
     img.onload = () => { const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
       const g = c.getContext('2d'); g.fillStyle = '#000'; g.fillRect(0, 0, c.width, c.height); g.drawImage(img, 0, 0);
       const d = g.getImageData(0, 0, c.width, c.height).data; let b = ''; for (let i = 0; i < d.length; i++) b += String.fromCharCode(d[i]);
       done({ w: c.width, h: c.height, data: btoa(b) }); };
     img.src = src;`,
    [src],
  );
  const decoded = jsQR(new Uint8ClampedArray(Buffer.from(pixels.data, "base64")), pixels.w, pixels.h);
  assert.equal(decoded?.data, `http://${ip}:${port}/?pin=${pin}`);
  // opened to the network: the listener is on every interface
  await until(
    () =>
      listeners(port).some(
        (a) =>
          a === `00000000:${port.toString(16).toUpperCase().padStart(4, "0")}` ||
          a.startsWith("00000000000000000000000000000000:"),
      ),
    "a listener on all interfaces",
  );

  // the phone follows the QR's link: the phone page there, and its socket with the link's PIN
  const link = new URL(decoded.data);
  const phonePage = await fetch(link);
  assert.equal(phonePage.status, 200);
  assert.match(await phonePage.text(), /dir="rtl"/);
  const ph = phone(link.searchParams.get("pin"), link.host);
  await ph.opened;
  ph.send({ cmd: "request-state" });
  const full = await until(() => ph.got.find((m) => m.type === "initial"), "the full state");
  assert.equal(full.activeSongId, songId);
  const shown = full.songs.find((x) => x.id === songId);
  assert.equal(shown.title, await text("[data-testid=song-title]"));
  assert.equal(shown.slides.length, slideCount);
  assert.equal(full.isLive, false);
  assert.equal(full.bibleBooks.length, 66);
  await until(async () => (await text("[data-testid=remote-badge]")) === "1 جهاز", "the badge of one phone");
  await settled(s);
  screenshot(xvfb.display, "remote-dialog");
  await clickCss(s, "[data-testid=lan-remote-close]");

  const deltas = () => ph.got.filter((m) => m.type === "delta");
  for (const index of [1, 0]) {
    const seen = deltas().length;
    ph.send({ cmd: "select-slide", songId, originalIndex: index, content: "" });
    await until(async () => (await activeSlide()) === index, `slide ${index} selected in the console`);
    assert.equal(await text("[data-testid=slide-position]"), `${index + 1}/${slideCount}`);
    const d = await until(
      () =>
        deltas()
          .slice(seen)
          .find((m) => m.slideIdx === index),
      `the delta of slide ${index}`,
    );
    assert.equal(d.songId, songId);
  }

  ph.send({ cmd: "go-live" });
  const label = "output-pr-main";
  await until(
    async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes(label),
    "the output window",
    15000,
  );
  await until(async () => deltas().some((m) => m.isLive), "a live delta");
  const first = shown.slides[0].content.split("\n")[0].trim();
  const second = shown.slides[1].content.split("\n")[0].trim();
  await until(async () => (await outputBody(label)).includes(first), "the first slide on air", 15000);
  ph.send({ cmd: "select-slide", songId, originalIndex: 1, content: "" });
  await until(async () => (await outputBody(label)).includes(second), "the second slide on air", 15000);
  ph.send({ cmd: "stop-live" });
  await until(async () => deltas().some((m) => m.isLive === false && m.slideIdx === 1), "the stop delta");

  // A new PIN ends the phone's connection.
  await clickCss(s, "button[title='التحكم عن بُعد']");
  await clickCss(s, "[data-testid=remote-new-pin]");
  await clickCss(s, "[data-testid=remote-confirm-yes]");
  const newPin = await until(async () => {
    const t = await text("[data-testid=remote-pin]");
    return t && t !== pin && /^\d{4}$/.test(t) ? t : null;
  }, "the new PIN");
  assert.equal(newPin, await bridgeOk(s, "get_remote_pin"));
  await until(() => ph.closed, "the phone disconnected");

  // Switched off, a reconnected phone changes nothing.
  await clickCss(s, "[data-testid=remote-switch]");
  await until(async () => (await text("[data-testid=remote-status]")) === "معطّل", "switched off");
  await s.exec(RECORD_EVENTS);
  const again = phone(newPin);
  await again.opened;
  again.send({ cmd: "request-state" });
  again.send({ cmd: "select-slide", songId, originalIndex: 0, content: "" });
  // The host hands the console every phone command; once both have reached the page (its
  // listeners run as they arrive) and it has drawn since, whatever it did with them shows.
  await until(async () => {
    const cmds = (await recordedEvents(s, "remote-cmd")).map((e) => JSON.stringify(e.payload));
    return cmds.some((c) => c.includes("request-state")) && cmds.some((c) => c.includes("select-slide"));
  }, "the switched-off console given both commands");
  await nextFrames(s);
  assert.equal(await activeSlide(), 1);
  // A push of our own, made after the console handled the request, reaches the phone after any
  // answer it would have pushed: only ours may come.
  await bridgeOk(s, "remote_push_state", { payload: JSON.stringify({ type: "e2e-fence" }) });
  await until(() => again.got.length > 0, "our own push on the phone");
  assert.deepEqual(again.got, [{ type: "e2e-fence" }]);
  again.ws.close();
});
