// An output page of the real program, opened at its own address and fed payloads from the
// console: the slide's text appears fitted in Tajawal over the built-in loop video, a park
// reloads the page once and a resume brings the text back.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, test } from "node:test";

import {
  RECORD_EVENTS,
  bridgeOk,
  recordedEvents,
  screenshot,
  settled,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "./lib/harness.mjs";
import { defaultTemplate } from "../fixtures/defaultTemplate.mjs";

let xvfb, driver, dataRoot, s, mainHandle;

/** The screen's pixels in that rectangle, three bytes (RGB) each, row by row. */
function screenPixels(display, { x, y, width, height }) {
  return execFileSync(
    "ffmpeg",
    ["-loglevel", "error", "-f", "x11grab", "-video_size", `${width}x${height}`, "-i", `${display}+${x},${y}`].concat([
      "-frames:v",
      "1",
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgb24",
      "pipe:1",
    ]),
    { maxBuffer: 64 * 1024 * 1024 },
  );
}
const PRESET = "pr-page";
const LABEL = `output-${PRESET}`;
const TEXT = "قدوس الله، قدوس القوي\nقدوس الحي الذي لا يموت، ارحمنا";

const ok = (cmd, args = {}) => bridgeOk(s, cmd, args);
const readies = async () =>
  (await recordedEvents(s, "output-window-ready")).filter((e) => e.payload?.presetId === PRESET).length;

const template = defaultTemplate();
const payload = (extra = {}) => ({
  presetId: PRESET,
  content: TEXT,
  nextContent: "",
  prevContent: "",
  verseReference: "تسبحة الثلاث تقديسات",
  template,
  templateSame: false,
  isBlank: false,
  isDefault: false,
  transitionType: "fade",
  transitionKey: "slide-1",
  canvasW: 1920,
  canvasH: 1080,
  layerVisibility: {},
  fontAutoScale: true,
  fontDelta: 0,
  videoPlaying: false,
  videoLoop: false,
  videoCurrentTime: 0,
  ...extra,
});
const send = (event, body) => ok("plugin:event|emit_to", { target: LABEL, event, payload: body ?? null });

/** What the output page shows, read in its own window. */
async function shown() {
  await switchToLabel(s, LABEL);
  try {
    return await s.exec(`
      const el = document.querySelector("[data-layer-id=txt-main]");
      const bg = document.querySelector("[data-background-video]");
      const box = el && el.getBoundingClientRect();
      const inner = el && el.firstElementChild.getBoundingClientRect();
      return {
        search: location.search,
        parked: !!document.querySelector("[data-output-page][data-parked]"),
        text: el ? el.textContent : null,
        lines: el ? Math.round(inner.height / (parseFloat(getComputedStyle(el).fontSize) * 1.55)) : null,
        font: el ? getComputedStyle(el).fontFamily : null,
        size: el ? parseFloat(getComputedStyle(el).fontSize) : null,
        dir: el ? getComputedStyle(el).direction : null,
        inside: el ? inner.top >= box.top - 1 && inner.bottom <= box.bottom + 1 && inner.left >= box.left - 1 && inner.right <= box.right + 1 : null,
        tajawal: document.fonts.check("700 40px Tajawal"),
        glyphs: el ? { x: inner.x, y: inner.y, width: inner.width, height: inner.height } : null,
        bgSrc: bg ? bg.currentSrc || bg.src : null,
        bgRead: performance.getEntriesByType("resource").map((e) => e.name).filter((n) => n.includes("/background-videos/")),
        bgReady: bg ? bg.readyState : null,
        fileBase: window.__ZLM__.fileBase,
        // Set once per document: a reload starts a new window without it.
        load: (window.__loadMark ??= Math.random().toString(36).slice(2)),
      };`);
  } finally {
    await s.post("/window", { handle: mainHandle });
  }
}

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram());
  mainHandle = await switchToLabel(s, "main");
  await s.exec(RECORD_EVENTS);
  await ok("plugin:webview|create_webview_window", {
    options: {
      label: LABEL,
      url: `/?outputMode=1&presetId=${PRESET}`,
      title: "Zelmora — e2e",
      width: 1280,
      height: 720,
      x: 320,
      y: 180,
      decorations: false,
      focus: false,
    },
  });
  await until(async () => (await readies()) >= 1, "the output page's ready", 15000);
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

describe("output page", () => {
  test("a payload shows the slide's text fitted in Tajawal over the playing loop video", async () => {
    await send("live-content", payload());
    const view = await until(
      async () => {
        const v = await shown();
        return v.text === TEXT && v.bgReady >= 2 ? v : null;
      },
      "the slide's text and the background video",
      15000,
    );
    assert.match(view.font, /Tajawal/);
    assert.equal(view.tajawal, true);
    assert.equal(view.dir, "rtl");
    assert.equal(view.inside, true, "the text stays inside its box");
    assert.ok(view.lines >= 2, `the line break is kept (${view.lines} lines)`);
    // Fitted: a two-line verse on a 1920 × 1080 canvas shown at 1280 × 720 gets more than the fixed 72 px.
    assert.ok(view.size > 72 * (2 / 3) && view.size < 300, `fitted size ${view.size}`);
    // The asset video is read from the host's file listener, at full size on an output page, and
    // loops through a media source (no seek at its end).
    assert.match(view.bgSrc, /^blob:/);
    assert.deepEqual([...new Set(view.bgRead)], [`${view.fileBase}/asset/assets/background-videos/loop1.mp4`]);
    // The floating window's double-click hint shows for the first 2 s only.
    await switchToLabel(s, LABEL);
    await until(() => s.exec("return !document.querySelector('[data-fullscreen-hint]');"), "the hint to go", 4000);
    await settled(s); // the fade
    await s.post("/window", { handle: mainHandle });
    screenshot(xvfb.display, "output-page-text");
    // What reached the screen: the white letters over the video where the page lays the text.
    const g = await ok("plugin:window|gdk_state", { label: LABEL });
    const area = {
      x: g.inner.x + Math.round(view.glyphs.x),
      y: g.inner.y + Math.round(view.glyphs.y),
      width: Math.round(view.glyphs.width),
      height: Math.round(view.glyphs.height),
    };
    const px = screenPixels(xvfb.display, area);
    let white = 0;
    for (let i = 0; i < px.length; i += 3) if (px[i] > 230 && px[i + 1] > 230 && px[i + 2] > 230) white++;
    assert.ok(
      white > 0.02 * area.width * area.height,
      `white pixels in the text's box ${JSON.stringify(area)}: ${white}`,
    );
  });

  test("video stills come out of WebKit with the picture, not black (the console's template swatch)", async () => {
    const still = await until(
      async () => {
        const r = await s.execAsync(`
        const done = arguments[arguments.length - 1];
        const el = document.querySelector("[data-template-thumbnail=tpl-dark]");
        const m = el && /url\\("?(data:image\\/jpeg[^")]+)/.exec(el.style.background);
        if (!m) return done(null);
        const img = new Image();
        img.src = m[1];
        img.decode().then(() => {
          const c = document.createElement("canvas");
          c.width = img.width;
          c.height = img.height;
          const ctx = c.getContext("2d");
          ctx.drawImage(img, 0, 0);
          const d = ctx.getImageData(0, 0, c.width, c.height).data;
          let sum = 0;
          for (let i = 0; i < d.length; i += 4) sum += d[i] + d[i + 1] + d[i + 2];
          done({ width: img.width, height: img.height, mean: sum / ((d.length / 4) * 3), left: document.querySelectorAll("[data-still-capture]").length });
        }, () => done(null));`);
        return r;
      },
      "the template swatch's still",
      15000,
    );
    assert.equal(still.width, 320);
    assert.equal(still.height, 180);
    assert.ok(still.mean > 20, `the loop video's picture (mean ${still.mean})`);
    assert.equal(still.left, 0, "the capture's element is gone");
  });

  test("a park reloads the page once into the parked state; a resume brings the text back without reloading", async () => {
    const before = await shown();
    const readyCount = await readies();
    await send("output-park");
    const parked = await until(
      async () => {
        const v = await shown();
        return v.parked && v.load !== before.load ? v : null;
      },
      "the page reloaded parked",
      10000,
    );
    assert.match(parked.search, /parked=1/);
    assert.equal(parked.text, null);
    await until(async () => (await readies()) === readyCount + 1, "ready after the reload");

    await send("output-park"); // a second park: no second reload
    await send("output-resume");
    await until(async () => (await readies()) === readyCount + 2, "ready after the resume");
    // A reload the second park scheduled is timed from that park, which the page ran before the
    // resume: a page timer set now, longer than any delay the page gives a reload, fires after it.
    await switchToLabel(s, LABEL);
    try {
      await s.execAsync("const done = arguments[arguments.length - 1]; setTimeout(() => done(true), 1000);");
    } finally {
      await s.post("/window", { handle: mainHandle });
    }
    assert.equal((await shown()).load, parked.load, "no reload for the second park");
    await send("live-content", payload({ transitionKey: "slide-2" }));
    const back = await until(
      async () => {
        const v = await shown();
        return v.text === TEXT && !v.parked ? v : null;
      },
      "the text back",
      10000,
    );
    assert.equal(back.load, parked.load, "resumed without a reload");
    assert.doesNotMatch(back.search, /parked/);
  });
});
