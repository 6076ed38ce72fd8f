// The output page in Chromium with a stand-in host: fit and centring, fitted Arabic text, and
// the teardown that leaves nothing running.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { HANG_MS, startDevPage } from "./lib/devpage.mjs";
import { defaultTemplate } from "../fixtures/defaultTemplate.mjs";

const harness = `
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { OutputPage } from "/output/page/OutputPage.tsx";
import { teardownOutputPage } from "/output/page/teardown.ts";
let root;
export function mount() {
  root = createRoot(document.getElementById("root"));
  root.render(createElement(OutputPage));
}
export function teardown() {
  teardownOutputPage(() => root.unmount());
}
`;

// The default template's two text layers over a gradient background.
const template = {
  id: "tpl-test",
  name: "test",
  defaultImageUrl: "",
  layers: [
    ...defaultTemplate().layers.filter((l) => l.type === "text"),
    {
      id: "bg",
      type: "background",
      name: "bg",
      visible: true,
      bgType: "gradient",
      bgGradientFrom: "#1d2b53",
      bgGradientTo: "#7e2553",
    },
  ],
};
const payload = (extra = {}) => ({
  presetId: "pr-1",
  content: "قدوس الله، قدوس القوي\nقدوس الحي الذي لا يموت",
  nextContent: "",
  prevContent: "",
  verseReference: "المزمور ٢٣: ١",
  template,
  templateSame: false,
  isBlank: false,
  isDefault: false,
  transitionType: "none",
  transitionKey: "s1",
  canvasW: 1280,
  canvasH: 720,
  layerVisibility: {},
  fontAutoScale: true,
  fontDelta: 0,
  videoPlaying: false,
  videoLoop: false,
  videoCurrentTime: 0,
  ...extra,
});

let dev;
before(async () => {
  dev = await startDevPage({ modules: { "output.ts": harness } });
});
after(async () => dev?.close());

/** An output page with a stand-in host that answers every command and records what it got. */
async function openOutput(width, height, query = "?outputMode=1&presetId=pr-1&fullscreen=1") {
  const page = await dev.browser.newPage();
  page.setDefaultTimeout(HANG_MS);
  await page.setViewportSize({ width, height });
  const calls = [];
  const errors = [];
  let sayReady;
  const ready = new Promise((resolve) => (sayReady = resolve));
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript(() => {
    window.__ZLM__ = { label: "output-pr-1", platform: "linux", fileBase: "" };
  });
  await page.route("**/__zlm/ipc", async (route) => {
    const req = route.request();
    const cmd = req.headers()["x-zlm-cmd"];
    calls.push({ cmd, args: JSON.parse(req.postData() || "{}") });
    if (cmd === "plugin:event|emit" && calls.at(-1).args.event === "output-window-ready") sayReady();
    await route.fulfill({
      status: 200,
      contentType: "application/json",
      body: cmd === "plugin:window|is_fullscreen" ? "true" : "",
    });
  });
  await page.goto(`${dev.base}/harness.html${query}`);
  await page.evaluate(() => document.fonts.load("700 40px Tajawal"));
  await page.evaluate(() => import("/__harness/output.ts").then((m) => m.mount()));
  // however long a busy machine takes: the suite's ceiling bounds a page that never says it
  await ready;
  const send = (p) => page.evaluate((body) => window.__ZLM__.dispatch("live-content", body, "output-pr-1"), p);
  return { page, calls, errors, send };
}

const rect = (page, sel) =>
  page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  }, sel);

test("a 1280 × 720 canvas in a 1920 × 1080 window is scaled by 1.5 and fills it", async () => {
  const { page, calls, errors, send } = await openOutput(1920, 1080);
  assert.ok(calls.some((c) => c.cmd === "keep_rendering_when_hidden"));
  await send(payload());
  await page.waitForSelector("[data-layer-id=txt-main]");
  assert.deepEqual(await rect(page, "[data-output-canvas]"), { x: 0, y: 0, width: 1920, height: 1080 });
  // The main text: fitted in design pixels, drawn at s = 2/3 of the canvas, shown at × 1.5.
  const main = await page.evaluate(() => {
    const el = document.querySelector("[data-layer-id=txt-main]");
    const r = el.getBoundingClientRect();
    const inner = el.firstElementChild.getBoundingClientRect();
    return {
      font: parseFloat(getComputedStyle(el).fontSize),
      family: getComputedStyle(el).fontFamily,
      x: r.x,
      width: r.width,
      textTop: inner.top,
      textBottom: inner.bottom,
      boxTop: r.top,
      boxBottom: r.bottom,
      dir: getComputedStyle(el).direction,
    };
  });
  assert.match(main.family, /Tajawal/);
  assert.equal(main.dir, "rtl");
  assert.ok(main.font > 8 && main.font <= 200, `fitted size ${main.font}`);
  assert.ok(Math.abs(main.x - 96 * (2 / 3) * 1.5) < 0.5 && Math.abs(main.width - 1728) < 0.5, JSON.stringify(main));
  assert.ok(
    main.textTop >= main.boxTop - 0.5 && main.textBottom <= main.boxBottom + 0.5,
    `the text stays inside its box ${JSON.stringify(main)}`,
  );
  const shots = join(tmpdir(), "zlm-shots");
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, "output-page-1920.png") });
  assert.deepEqual(errors, []);
  await page.close();
});

test("in a 1000 × 1000 window the canvas is scaled by 0.78125 and centred between black bars", async () => {
  const { page, send } = await openOutput(1000, 1000);
  await send(payload());
  await page.waitForSelector("[data-layer-id=txt-main]");
  assert.deepEqual(await rect(page, "[data-output-canvas]"), { x: 0, y: 218.75, width: 1000, height: 562.5 });
  const bar = await page.evaluate(() => getComputedStyle(document.querySelector("[data-output-page]")).backgroundColor);
  assert.equal(bar, "rgb(0, 0, 0)");
  // A resize recomputes the fit.
  await page.setViewportSize({ width: 640, height: 1000 });
  await page.waitForFunction(
    () => document.querySelector("[data-output-canvas]").getBoundingClientRect().height === 360,
  );
  assert.deepEqual(await rect(page, "[data-output-canvas]"), { x: 0, y: 320, width: 640, height: 360 });
  await page.close();
});

test("the pointer is hidden while the window is full screen", async () => {
  const { page } = await openOutput(800, 600);
  await page.waitForFunction(() => getComputedStyle(document.querySelector("[data-output-page]")).cursor === "none");
  await page.close();
});

test("teardown empties the media, stops every timer and leaves the page black", async () => {
  const { page, send } = await openOutput(800, 450);
  await send(payload({ mediaOverlay: { type: "video", url: "/clips/none.webm" }, videoPlaying: true }));
  await page.waitForSelector("[data-media-overlay=video] video");
  const r = await page.evaluate(async () => {
    // The module is loaded first: a slow import would let the 10-ms interval fire before teardown.
    const m = await import("/__harness/output.ts");
    window.fired = 0;
    setTimeout(() => window.fired++, 30);
    setInterval(() => window.fired++, 10);
    m.teardown();
    await new Promise((res) => requestAnimationFrame(() => res()));
    const seen = window.fired;
    // A fresh timer after teardown still runs: only the old ones were cleared.
    await new Promise((res) => setTimeout(res, 80));
    return {
      fired: window.fired,
      seen,
      children: document.body.childElementCount,
      body: getComputedStyle(document.body).backgroundColor,
      html: getComputedStyle(document.documentElement).backgroundColor,
      media: document.querySelectorAll("video, audio").length,
    };
  });
  assert.deepEqual(r, { fired: 0, seen: 0, children: 0, body: "rgb(0, 0, 0)", html: "rgb(0, 0, 0)", media: 0 });
  await page.close();
});
