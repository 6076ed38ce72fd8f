// Video stills in Chromium, from small clips that ffmpeg generates for the run.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startDevPage } from "./lib/devpage.mjs";

const clipsDir = mkdtempSync(join(tmpdir(), "zlm-clips-"));

/** A 160 × 90 VP8 clip of coloured parts [colour, seconds], a key frame every 5 frames. */
function clip(name, parts) {
  const inputs = parts.flatMap(([c, d]) => ["-f", "lavfi", "-i", `color=c=${c}:s=160x90:r=25:d=${d},format=yuv420p`]);
  const concat = `${parts.map((_, i) => `[${i}]`).join("")}concat=n=${parts.length}:v=1[v]`;
  execFileSync("ffmpeg", [
    "-hide_banner",
    "-loglevel",
    "error",
    "-y",
    ...inputs,
    "-filter_complex",
    concat,
    "-map",
    "[v]",
    "-c:v",
    "libvpx",
    "-b:v",
    "300k",
    "-g",
    "5",
    join(clipsDir, name),
  ]);
}

const hits = new Map();
function serveClip(req, res, path) {
  hits.set(path, (hits.get(path) ?? 0) + 1);
  if (path === "/clips/hangs.webm") return; // never answers
  let body;
  try {
    body = readFileSync(join(clipsDir, path.slice("/clips/".length)));
  } catch {
    res.writeHead(404).end();
    return;
  }
  const range = /bytes=(\d+)-(\d*)/.exec(req.headers.range ?? "");
  if (!range) {
    res
      .writeHead(200, { "Content-Type": "video/webm", "Content-Length": body.length, "Accept-Ranges": "bytes" })
      .end(body);
    return;
  }
  const start = Number(range[1]);
  const end = range[2] ? Math.min(Number(range[2]), body.length - 1) : body.length - 1;
  res
    .writeHead(206, {
      "Content-Type": "video/webm",
      "Content-Length": end - start + 1,
      "Content-Range": `bytes ${start}-${end}/${body.length}`,
      "Accept-Ranges": "bytes",
    })
    .end(body.subarray(start, end + 1));
}

const harness = `
import { createElement, useEffect } from "react";
import { createRoot } from "react-dom/client";
import { captureVideoStill, useVideoStill } from "/render/videoStill.ts";

const seeks = [];
const time = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "currentTime");
Object.defineProperty(HTMLMediaElement.prototype, "currentTime", {
  configurable: true,
  get() { return time.get.call(this); },
  set(v) { seeks.push(Math.round(v * 1000) / 1000); time.set.call(this, v); },
});
let videos = 0;
const create = document.createElement.bind(document);
document.createElement = (tag, options) => {
  if (String(tag).toLowerCase() === "video") videos++;
  return create(tag, options);
};

async function look(still) {
  const img = new Image();
  img.src = still;
  await img.decode();
  const c = create("canvas");
  c.width = img.width;
  c.height = img.height;
  const ctx = c.getContext("2d");
  ctx.drawImage(img, 0, 0);
  const d = ctx.getImageData(0, 0, c.width, c.height).data;
  let sum = 0;
  for (let i = 0; i < d.length; i += 4) sum += d[i] + d[i + 1] + d[i + 2];
  return { mean: sum / ((d.length / 4) * 3), width: img.width, height: img.height };
}

export async function capture(url) {
  seeks.length = 0;
  videos = 0;
  const t0 = performance.now();
  const still = await captureVideoStill(url);
  const ms = performance.now() - t0;
  const left = document.querySelectorAll("video").length;
  return { jpeg: still ? still.startsWith("data:image/jpeg") : null, look: still ? await look(still) : null, seeks: [...seeks], ms, videos, left };
}

export async function cachedAgain(url) {
  videos = 0;
  const a = await captureVideoStill(url);
  return { same: a !== null && a === (await captureVideoStill(url)), videos };
}

function Tile({ url, id }) {
  const still = useVideoStill(url);
  return createElement("img", { "data-tile": id, "data-ready": still ? "1" : "0", src: still ?? undefined });
}
export async function twoTiles(url) {
  videos = 0;
  const host = document.getElementById("root");
  createRoot(host).render(createElement("div", null, createElement(Tile, { url, id: "a" }), createElement(Tile, { url, id: "b" })));
  const t0 = performance.now();
  while (host.querySelectorAll("[data-ready='1']").length < 2) {
    // bounds a hang only, on a machine however busy
    if (performance.now() - t0 > 240000) throw new Error("tiles never got their still");
    await new Promise((r) => setTimeout(r, 50));
  }
  const [a, b] = host.querySelectorAll("img");
  return { videos, same: a.src === b.src && a.src.startsWith("data:image/jpeg") };
}
`;

let dev;
let page;
before(async () => {
  clip("dark-start.webm", [
    ["black", 2.5],
    ["white", 5.5],
  ]);
  clip("all-dark.webm", [["black", 8]]);
  clip("two-seconds.webm", [["black", 2]]);
  clip("bright.webm", [["0xff8020", 3]]);
  clip("shared.webm", [["0x2080ff", 3]]);
  dev = await startDevPage({ modules: { "still.ts": harness }, routes: { "/clips/": serveClip } });
  ({ page } = await dev.open());
});
after(async () => {
  await dev?.close();
  rmSync(clipsDir, { recursive: true, force: true });
});

const run = (fn, url) => page.evaluate(([f, u]) => import("/__harness/still.ts").then((m) => m[f](u)), [fn, url]);

test("a bright video gives a 320-px JPEG still from its first probe at 1 s", async () => {
  const r = await run("capture", "/clips/bright.webm");
  assert.equal(r.jpeg, true);
  assert.deepEqual(r.seeks, [1]);
  assert.equal(r.look.width, 320);
  assert.equal(r.look.height, 180);
  assert.ok(r.look.mean > 60, `bright (${r.look.mean})`);
  assert.equal(r.left, 0, "the capture's element is gone");
});

test("a dark first second moves on to the frame at 3 s", async () => {
  const r = await run("capture", "/clips/dark-start.webm");
  assert.deepEqual(r.seeks, [1, 3]);
  assert.ok(r.look.mean > 200, `white (${r.look.mean})`);
});

test("a wholly dark video gives its 6-s frame", async () => {
  const r = await run("capture", "/clips/all-dark.webm");
  assert.deepEqual(r.seeks, [1, 3, 6]);
  assert.equal(r.jpeg, true);
  assert.ok(r.look.mean < 10);
  // Dark at every probe may be a frame not painted yet on a busy machine: shown, not kept.
  const again = await run("capture", "/clips/all-dark.webm");
  assert.equal(again.jpeg, true);
  assert.equal(again.videos, 1, "a new capture");
});

test("a 2-s video probed at 3 s and 6 s seeks to 1.9 s", async () => {
  const r = await run("capture", "/clips/two-seconds.webm");
  assert.deepEqual(r.seeks, [1, 1.9, 1.9]);
});

test("a dead address gives null, is not cached, and a later request tries again", async () => {
  const first = await run("capture", "/clips/missing.webm");
  assert.equal(first.jpeg, null);
  assert.equal(first.left, 0);
  const again = await run("capture", "/clips/missing.webm");
  assert.equal(again.jpeg, null);
  assert.equal(again.videos, 1, "a new capture");
  assert.ok((hits.get("/clips/missing.webm") ?? 0) >= 2);
});

// After how long (10 s) is checked on a fake clock in web/render/videoStill.test.ts.
test("a video that never loads gives null", async () => {
  const r = await run("capture", "/clips/hangs.webm");
  assert.equal(r.jpeg, null);
  assert.equal(r.left, 0, "the capture's video element is gone");
});

test("a taken still is cached for the page", async () => {
  const r = await run("cachedAgain", "/clips/bright.webm");
  assert.deepEqual(r, { same: true, videos: 0 });
});

test("two tiles asking for the same video at once cause one capture", async () => {
  const r = await run("twoTiles", "/clips/shared.webm");
  assert.deepEqual(r, { videos: 1, same: true });
});
