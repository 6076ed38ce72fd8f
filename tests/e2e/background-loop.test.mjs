// The built-in background loop plays on in the real program without a seek: in the live output and
// in the console's preview the video's time runs past the clip's end (a media source appended
// again ahead of the playhead) and no seek is ever made, the one operation under which WebKit's
// media player can deadlock a page. The picture goes on: each page keeps presenting new frames,
// the console's small preview from the loop's small file at half the output's frames. A looping
// video layer of the template plays the same way.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { defaultTemplate } from "../fixtures/defaultTemplate.mjs";

import { bridgeOk, startProgram, switchToLabel, teardown, until } from "./lib/harness.mjs";
import { allOnAir, floatingPreset, inWindow, presetSettings, writeFile } from "./lib/page.mjs";

const SONG = { id: "s9301", title: "ترنيمة الخلفية", verses: [["قدوس قدوس قدوس"]] };
const CLIP_SECONDS = 6; // the built-in loops' length

// The default template with a looping video layer (looping and muted unless told otherwise) in a
// corner, over its background loop.
const TEMPLATE = {
  ...defaultTemplate(),
  layers: [
    ...defaultTemplate().layers,
    {
      id: "vid",
      type: "video",
      name: "فيديو",
      visible: true,
      videoUrl: "/assets/background-videos/loop2.mp4",
      x: 1200,
      y: 60,
      w: 640,
      h: 360,
    },
  ],
};

// In a page: the state of the video that matches the selector, and every seek of it since the
// first reading.
const videoState = (selector) => `
  const selector = ${JSON.stringify(selector)};
  window.__seeks ??= {};
  if (!window.__seeks[selector]) {
    const seeks = (window.__seeks[selector] = []);
    // the video's own seeks: a thumbnail's still is taken by seeking an element of its own
    document.addEventListener('seeking', (e) => {
      if (e.target.matches?.(selector)) seeks.push(e.target.currentTime);
    }, true);
  }
  const v = document.querySelector(selector);
  return v && { src: v.currentSrc, time: v.currentTime, paused: v.paused, loop: v.loop, seeks: window.__seeks[selector],
    frames: v.getVideoPlaybackQuality ? v.getVideoPlaybackQuality().totalVideoFrames : null };`;
const BACKGROUND = videoState("video[data-background-video]");
const LAYER = videoState("[data-layer-id=vid] video");

let run;
before(async () => {
  run = await startProgram({
    prepare(root) {
      writeFile(root, "songs_db.json", { version: 7, songs: [SONG] });
      writeFile(root, "templates.json", { version: 1, templates: [TEMPLATE] });
      writeFile(root, "settings.json", presetSettings([floatingPreset("pr-a", "الأولى")]));
    },
  });
});
after(() => teardown(run ?? {}));

test("the background loop runs past its end in the output and the console's preview, never seeking", async () => {
  const { s } = run;
  await switchToLabel(s, "main");
  await until(() => s.exec("return !!document.querySelector('[data-song-id]');"), "the songs", 60000);
  await allOnAir(s, { presets: ["pr-a"] });
  await until(async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes("output-pr-a"), "the output");

  const pages = [
    ["the output", () => inWindow(s, "output-pr-a", BACKGROUND)],
    ["the console", () => s.exec(BACKGROUND)],
  ];
  const firsts = {};
  for (const [what, read] of pages) {
    // The element has no address until the page has read the clip and chosen how to loop it.
    const first = await until(
      async () => {
        const b = await read();
        return b?.src ? b : null;
      },
      `${what}'s background video with its address`,
      60000,
    );
    assert.match(first.src, /^blob:/, `${what} plays the loop from a media source`);
    assert.equal(first.loop, false, `${what}'s element does not loop by itself`);
    firsts[what] = first;
  }
  // Two whole passes through the clip, on a machine as slow as it may be: the time never falls
  // back, and the frames presented keep growing.
  const ends = {};
  for (const [what, read] of pages) {
    let last = null;
    const fellBack = [];
    const end = await until(
      async () => {
        const now = await read();
        if (last && (now.time < last.time || (now.frames ?? 0) < (last.frames ?? 0))) fellBack.push([last, now]);
        last = now;
        return now.time > 2 * CLIP_SECONDS + 0.5 && now;
      },
      `${what} past two passes of the clip`,
      240000,
    );
    assert.deepEqual(fellBack, [], `${what}: its time and frames only grow`);
    assert.equal(end.paused, false, what);
    assert.deepEqual(end.seeks, [], `${what} never seeks`);
    ends[what] = end;
  }
  // The console's small preview plays the small file: it still moves, with at most the 12.5 frames
  // that file has to each second of the clip (the output's full file has 25).
  const [first, end] = [firsts["the console"], ends["the console"]];
  const perSecond = (end.frames - first.frames) / (end.time - first.time);
  assert.ok(perSecond > 0 && perSecond <= 13, `the console's preview shows ${perSecond} frames a second of the clip`);
});

test("the template's looping video layer plays on past its end in the output and the preview, never seeking", async () => {
  const { s } = run;
  const pages = [
    ["the output", () => inWindow(s, "output-pr-a", LAYER)],
    ["the console", () => s.exec(LAYER)],
  ];
  for (const [what, read] of pages) {
    const first = await until(
      async () => {
        const v = await read();
        return v?.src ? v : null;
      },
      `${what}'s video layer with its address`,
      60000,
    );
    assert.match(first.src, /^blob:/, `${what} plays the layer from a media source`);
    assert.equal(first.loop, false, `${what}'s layer element does not loop by itself`);
    let last = null;
    const fellBack = [];
    const end = await until(
      async () => {
        const now = await read();
        if (last && now.time < last.time) fellBack.push([last, now]);
        last = now;
        return now.time > 2 * CLIP_SECONDS + 0.5 && now;
      },
      `${what}'s layer past two passes of the clip`,
      240000,
    );
    assert.deepEqual(fellBack, [], `${what}: the layer's time only grows`);
    assert.equal(end.paused, false, what);
    assert.deepEqual(end.seeks, [], `${what}'s layer never seeks`);
  }
});
