// Local video through the loopback file listener: a <video> plays and seeks from it, byte ranges
// work, and paths the listener may not show are refused.
import assert from "node:assert/strict";
import { mkdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BRIDGE_CALL, startProgram, teardown, until } from "./lib/harness.mjs";
import { makeVideo as makeTestVideo } from "./lib/mediaFixtures.mjs";
import { filesDir } from "./lib/page.mjs";

let xvfb, driver, dataRoot, s, video, size;

const makeVideo = (path) => makeTestVideo(path, 4, "320x240");

// The page's own way to an address on the listener (web/host/files.ts).
const urlOf = (path) =>
  s.exec("return window.__ZLM__.fileBase + '/file' + arguments[0].split('/').map(encodeURIComponent).join('/');", [
    path,
  ]);

const FETCH = `
  const [url, headers, done] = arguments;
  fetch(url, { headers })
    .then(async (r) => done({ status: r.status, range: r.headers.get('content-range'), type: r.headers.get('content-type'), length: (await r.arrayBuffer()).byteLength }))
    .catch((e) => done({ status: -1, error: String(e) }));
`;

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram({
    prepare: async (root) => {
      const dir = join(filesDir(root), "media");
      mkdirSync(dir, { recursive: true });
      video = join(dir, "clip one.mp4");
      makeVideo(video);
      size = statSync(video).size;
    },
  }));
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

describe("local video", () => {
  test("plays from its listener address and seeks", async () => {
    const url = await urlOf(video);
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/[^/]+\/file\/tmp\/.*\/clip%20one\.mp4$/);
    await s.exec(
      `const v = document.createElement('video');
       v.id = 'e2e-video'; v.muted = true; v.autoplay = true; v.playsInline = true;
       window.__media = { events: [] };
       for (const e of ['playing', 'seeked', 'error']) v.addEventListener(e, () => window.__media.events.push(e));
       v.src = arguments[0];
       document.body.appendChild(v);
       return true;`,
      [url],
    );
    const state = () =>
      s.exec(`const v = document.getElementById('e2e-video');
        return { t: v.currentTime, d: v.duration, ready: v.readyState, events: window.__media.events,
                 error: v.error && v.error.code, w: v.videoWidth, seeking: v.seeking };`);
    const playing = await until(
      async () => {
        const st = await state();
        if (st.error) throw new Error(`media error ${st.error}`);
        // The frame size may come a moment after the first "playing" on a busy machine.
        if (st.events.includes("playing") && st.t > 0 && st.w > 0) return st;
        throw new Error(`not yet: ${JSON.stringify(st)}`);
      },
      "playback",
      90000,
    );
    assert.equal(playing.w, 320);
    assert.ok(Math.abs(playing.d - 4) < 0.2, `duration ${playing.d}`);
    await s.exec("const v = document.getElementById('e2e-video'); v.pause(); v.currentTime = 2.5; return true;");
    const seeked = await until(
      async () => {
        const st = await state();
        // The seek is over once the element says so: under load the "seeked" event has been seen
        // missing for 90 s with the element on the new time and its data ready.
        if ((st.events.includes("seeked") || !st.seeking) && st.ready >= 2) return st;
        throw new Error(`not yet: ${JSON.stringify(st)}`);
      },
      "seek",
      90000,
    );
    assert.ok(Math.abs(seeked.t - 2.5) < 0.1, `currentTime ${seeked.t}`);
  });

  test("answers byte ranges with 206 and whole files with 200", async () => {
    const url = await urlOf(video);
    const whole = await s.execAsync(FETCH, [url, {}]);
    assert.equal(whole.status, 200);
    assert.equal(whole.length, size);
    assert.equal(whole.type, "video/mp4");
    const part = await s.execAsync(FETCH, [url, { Range: "bytes=100-199" }]);
    assert.equal(part.status, 206);
    assert.equal(part.range, `bytes 100-199/${size}`);
    assert.equal(part.length, 100);
    const tail = await s.execAsync(FETCH, [url, { Range: `bytes=${size - 10}-` }]);
    assert.equal(tail.status, 206);
    assert.equal(tail.length, 10);
    const past = await s.execAsync(FETCH, [url, { Range: `bytes=${size + 10}-` }]);
    assert.equal(past.status, 416);
  });

  test("refuses paths it may not show, and shows media files once admitted", async () => {
    assert.equal((await s.execAsync(FETCH, [await urlOf("/etc/hostname"), {}])).status, 403);
    const secret = join(dataRoot, "data/com.zelmora.app/EBWebView/secret.mp4");
    writeFileSync(secret, "x");
    assert.equal((await s.execAsync(FETCH, [await urlOf(secret), {}])).status, 403);
    assert.equal(
      (await s.execAsync(FETCH, [await urlOf(join(dataRoot, "data/com.zelmora.app/zelmora/none.mp4")), {}])).status,
      404,
    );
    // A wrong token is not the listener's.
    const bad = (await urlOf(video)).replace(/(127\.0\.0\.1:\d+\/)[^/]+/, "$1nottoken");
    assert.equal((await s.execAsync(FETCH, [bad, {}])).status, 404);

    // Outside the data folder: only after the console admits it as a media-library file.
    const outside = join(dataRoot, "library/song video.mp4");
    mkdirSync(join(dataRoot, "library"));
    makeVideo(outside);
    const url = await urlOf(outside);
    assert.equal((await s.execAsync(FETCH, [url, {}])).status, 403);
    const notes = join(dataRoot, "library/notes.txt");
    writeFileSync(notes, "n");
    const r = await s.execAsync(BRIDGE_CALL, ["shell:admit_media", { paths: [outside, notes] }]);
    assert.equal(r.status, 200, r.body);
    assert.deepEqual(JSON.parse(r.body).refused, [notes]);
    assert.equal((await s.execAsync(FETCH, [url, { Range: "bytes=0-9" }])).status, 206);
    assert.equal((await s.execAsync(FETCH, [await urlOf(notes), {}])).status, 403);
  });
});
