// The built-in background loop plays on in the real program without a seek: in the live output and
// in the console's preview the video's time runs past the clip's end (a media source appended
// again ahead of the playhead) and no seek is ever made, the one operation under which WebKit's
// media player can deadlock a page. The picture goes on: each page keeps presenting new frames,
// the console's small preview from the loop's small file at half the output's frames.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { bridgeOk, startProgram, switchToLabel, teardown, until } from "./lib/harness.mjs";
import { allOnAir, floatingPreset, inWindow, presetSettings, writeFile } from "./lib/page.mjs";

const SONG = { id: "s9301", title: "ترنيمة الخلفية", verses: [["قدوس قدوس قدوس"]] };
const CLIP_SECONDS = 6; // the built-in loops' length

// In a page: the background video's state, and every seek of it since the first reading.
const BACKGROUND = `
  if (!window.__seeks) {
    window.__seeks = [];
    // the background's own seeks: a thumbnail's still is taken by seeking an element of its own
    document.addEventListener('seeking', (e) => {
      if (e.target.matches?.('video[data-background-video]')) window.__seeks.push(e.target.currentTime);
    }, true);
  }
  const v = document.querySelector('video[data-background-video]');
  return v && { src: v.currentSrc, time: v.currentTime, paused: v.paused, loop: v.loop, seeks: window.__seeks,
    frames: v.getVideoPlaybackQuality ? v.getVideoPlaybackQuality().totalVideoFrames : null };`;

let run;
before(async () => {
  run = await startProgram({
    prepare(root) {
      writeFile(root, "songs_db.json", { version: 7, songs: [SONG] });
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
