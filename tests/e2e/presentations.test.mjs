// Presentations, PDF files, images and videos from the operator's side: added through the native
// file chooser, their pages drawn into the cache folder, put on air from the pages column, reopened
// after a restart without a new conversion, and the built-in reader's worker window when no office
// program converts.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { once } from "node:events";
import { createDeflate } from "node:zlib";

import {
  bridgeOk,
  clickCss,
  descendants,
  finishOnboarding,
  newSession,
  programPids,
  screenshot,
  startProgram,
  switchToLabel,
  teardown,
  tempDataRoot,
  removeDir,
  until,
  mainPageReady,
} from "./lib/harness.mjs";
import { choosePath } from "./lib/fileChooser.mjs";
import { appData, filesDir, floatingPreset, press as pressKeys, presetSettings, writeFile } from "./lib/page.mjs";
import { makeDeck, makeImage, makePdf, makeVideo } from "./lib/mediaFixtures.mjs";

const slidesRoot = (root) => appData(root, "slides");

const FLOAT = floatingPreset("pr-float", "الشاشة العائمة");
const writeSettings = (root) => writeFile(root, "settings.json", presetSettings([FLOAT]));

const click = (s, css) => clickCss(s, css, 15000);

const press = (s, key) => pressKeys(s, [key]);

/** The tile of the file with this name, clicked like a user. */
async function clickTile(s, name) {
  const id = await until(
    () =>
      s.exec(
        "const t = [...document.querySelectorAll('[data-media-tile]')].find((e) => e.textContent.includes(arguments[0])); return t ? t.dataset.mediaTile : null;",
        [name],
      ),
    `tile ${name}`,
    15000,
  );
  // A tile takes no click while its pages are being drawn (it is busy): the operator waits for
  // that to end and clicks again. The click selects at once, so its effect is read right after.
  const css = `[data-media-tile="${id}"]`;
  const chosen = () =>
    s.exec("return document.querySelector('[data-testid=media-pages] h2')?.textContent === arguments[0];", [name]);
  await until(
    async () => {
      await until(
        () => s.exec("return document.querySelector(arguments[0])?.getAttribute('aria-busy') !== 'true';", [css]),
        `${name} not busy`,
      );
      await click(s, css);
      return chosen();
    },
    `${name} chosen`,
    240000,
  );
  return id;
}

const pageRows = (s) =>
  s.exec(
    "return [...document.querySelectorAll('[data-page-idx]')].map((r) => ({ label: r.textContent.trim(), img: (r.querySelector('img') || {}).src || null }));",
  );

const OUTPUT_MEDIA = `
  const img = document.querySelector('[data-media-overlay=image] img:not([data-ahead])');
  const video = document.querySelector('[data-media-overlay=video] video');
  return img ? { type: 'image', src: img.src, loaded: img.complete && img.naturalWidth > 0 }
    : video ? { type: 'video', src: video.currentSrc, paused: video.paused, time: video.currentTime, muted: video.muted } : null;`;

function pngWidth(path) {
  const b = readFileSync(path);
  assert.equal(b.subarray(1, 4).toString(), "PNG", path);
  return b.readUInt32BE(16);
}
function jpegWidth(path) {
  const b = readFileSync(path);
  assert.equal(b[0], 0xff);
  assert.equal(b[1], 0xd8);
  for (let i = 2; i < b.length;) {
    const marker = b[i + 1];
    const len = b.readUInt16BE(i + 2);
    if (marker >= 0xc0 && marker <= 0xc2) return b.readUInt16BE(i + 7);
    i += 2 + len;
  }
  return 0;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
  return Buffer.concat([head, data, crc]);
}
/** A valid PNG of `side` × `side` transparent pixels: its zero rows deflate to about a megabyte. */
async function makeHugePng(path, side) {
  const deflate = createDeflate({ level: 9 });
  const parts = [];
  deflate.on("data", (c) => parts.push(c));
  const row = Buffer.alloc(side * 4 + 1);
  for (let y = 0; y < side; y++) if (!deflate.write(row)) await once(deflate, "drain");
  deflate.end();
  await once(deflate, "end");
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(side, 0);
  ihdr.writeUInt32BE(side, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const sig = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const file = Buffer.concat([
    sig,
    pngChunk("IHDR", ihdr),
    pngChunk("IDAT", Buffer.concat(parts)),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
  writeFileSync(path, file);
  return path;
}

/** "أضف من الجهاز", then the GTK chooser answered as a user types a path into it. */
const addThroughChooser = (s, display, path) =>
  choosePath(display, () => click(s, "[data-testid=media-add-device]"), path, { title: "أضف من الجهاز" });

/** Whether the program has an office program running under it (other suites may run their own). */
const sofficeUnder = (pid) => descendants(pid).some((p) => /soffice/.test(p.cmdline.join(" ")));

let run;
let second;
after(async () => {
  await teardown(second ?? {});
  await teardown(run ?? {});
});

describe("presentations and other media", () => {
  let paths;

  test("added through the chooser, drawn into the cache folder and put on air page by page", async () => {
    run = await startProgram({
      prepare: async (root) => {
        writeSettings(root);
        // plain names: the chooser is typed into key by key
        const dir = join(root, "files");
        mkdirSync(dir);
        paths = {
          deck: await makeDeck(join(dir, "sunday.pptx")),
          pdf: await makePdf(join(dir, "bulletin.pdf")),
          image: makeImage(join(dir, "background.png")),
          video: makeVideo(join(dir, "intro.mp4")),
          huge: await makeHugePng(join(dir, "huge.png"), 20000),
        };
      },
    });
    const { s, xvfb, dataRoot } = run;
    await finishOnboarding(s);
    await click(s, "[data-section=media]");
    for (const p of [paths.deck, paths.pdf, paths.image, paths.video]) await addThroughChooser(s, xvfb.display, p);
    await until(
      async () => (await s.exec("return document.querySelectorAll('[data-media-tile]').length")) === 4,
      "4 tiles",
    );

    // the presentation: converted, its pages and thumbnails in its cache folder
    await clickTile(s, "sunday.pptx");
    const rows = await until(
      async () => {
        const r = await pageRows(s);
        if (r.length === 3 && r.every((x) => x.img && /thumb-\d\.jpg$/.test(x.img))) return r;
        // What a failure needs to tell where the pages stopped: the column, the cache folder.
        const column = await s.exec(
          "return document.querySelector('[data-testid=media-pages]')?.innerText.replace(/\\s+/g, ' ').slice(0, 80) ?? null;",
        );
        const cache = existsSync(slidesRoot(dataRoot))
          ? readdirSync(slidesRoot(dataRoot)).map((d) => [d, readdirSync(join(slidesRoot(dataRoot), d))])
          : [];
        throw new Error(
          `the rows are ${JSON.stringify(r.map((x) => [x.label, x.img?.slice(-40)]))}; the column ${JSON.stringify(column)}; the cache ${JSON.stringify(cache)}; soffice ${sofficeUnder(programPids(run.driver)[0])}`,
        );
      },
      "three rendered rows",
      // past the program's own limit for a conversion (180 s): only a hang fails here
      240000,
    );
    assert.deepEqual(
      rows.map((r) => r.label),
      ["صفحة 1", "شريحة 2", "شريحة 3"],
    );
    const deckDir = readdirSync(slidesRoot(dataRoot))
      .map((d) => join(slidesRoot(dataRoot), d))
      .find((d) => existsSync(join(d, "slides.pdf")));
    assert.ok(deckDir, "a cache folder holds slides.pdf");
    assert.deepEqual(readdirSync(deckDir).sort(), [
      "slide-1.png",
      "slide-2.png",
      "slide-3.png",
      "slides.pdf",
      "slides.v2.json",
      "thumb-1.jpg",
      "thumb-2.jpg",
      "thumb-3.jpg",
    ]);
    assert.deepEqual(JSON.parse(readFileSync(join(deckDir, "slides.v2.json"), "utf8")), {
      count: 3,
      by: "LibreOffice",
    });
    assert.equal(pngWidth(join(deckDir, "slide-2.png")), 1920);
    assert.equal(jpegWidth(join(deckDir, "thumb-2.jpg")), 384);
    screenshot(xvfb.display, "media-section");

    // page 2 on air, then the arrow key: the output window shows that slide's image
    await click(s, '[data-page-idx="1"]');
    await press(s, "Enter");
    const main = await switchToLabel(s, "main");
    await switchToLabel(s, "output-pr-float", 20000);
    const shown = (end) =>
      until(
        async () => {
          const m = await s.exec(OUTPUT_MEDIA);
          return m && m.type === "image" && m.src.endsWith(end) && m.loaded ? m : null;
        },
        `output ${end}`,
        20000,
      );
    await shown("/slide-2.png");
    await s.post("/window", { handle: main });
    await press(s, "ArrowDown");
    await switchToLabel(s, "output-pr-float");
    await shown("/slide-3.png");
    screenshot(xvfb.display, "media-output");
    await s.post("/window", { handle: main });

    // the PDF: an A4 and a 16:9 page in its pages folder
    await clickTile(s, "bulletin.pdf");
    await until(
      async () => {
        const r = await pageRows(s);
        return r.length === 2 && r.every((x) => x.img && x.img.includes("/pages/thumb-"));
      },
      "two PDF rows",
      60000,
    );
    await click(s, '[data-page-idx="1"]');
    await switchToLabel(s, "output-pr-float");
    await shown("/pages/slide-2.png");
    await s.post("/window", { handle: main });

    // the image
    await clickTile(s, "background.png");
    await click(s, '[data-page-idx="0"]');
    await switchToLabel(s, "output-pr-float");
    await shown("/background.png");
    await s.post("/window", { handle: main });

    // the video: on air muted, played and sought from the console's player
    await clickTile(s, "intro.mp4");
    await click(s, '[data-page-idx="0"]');
    await click(s, "[data-testid=media-play]");
    await switchToLabel(s, "output-pr-float");
    const playing = await until(
      async () => {
        const m = await s.exec(OUTPUT_MEDIA);
        return m && m.type === "video" && !m.paused && m.time > 0.3 ? m : null;
      },
      "the output video playing",
      20000,
    );
    assert.equal(playing.muted, true);
    await s.post("/window", { handle: main });
    await s.exec(
      "const bar = document.querySelector('[data-testid=media-seek]'); const r = bar.getBoundingClientRect(); bar.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: r.left + r.width * 0.75, clientY: r.top + 1 })); return true;",
    );
    await switchToLabel(s, "output-pr-float");
    await until(
      async () => {
        const m = await s.exec(OUTPUT_MEDIA);
        return m && m.type === "video" && m.time >= 2.8;
      },
      "the output video sought to 3 s",
      20000,
    );
    await s.post("/window", { handle: main });
  });

  test("a picture of 20,000 × 20,000 is refused by name at the chooser, and the output stays on air", async () => {
    const { s, xvfb } = run;
    assert.ok(statSync(paths.huge).size < 4 * 1024 * 1024, "the picture is small on disk");
    // a mark in the output's page: a page whose process was lost comes back without it
    const main = await switchToLabel(s, "main");
    await switchToLabel(s, "output-pr-float", 20000);
    await s.exec("window.__beforeHuge = true; return true;");
    await s.post("/window", { handle: main });
    await addThroughChooser(s, xvfb.display, paths.huge);
    const text = "لم تُضف huge.png: صورة 20000 × 20000 بكسل أكبر من أن تُعرض بأمان على الشاشات";
    await until(
      () =>
        s.exec(
          "return [...document.querySelectorAll('[role=status]')].some((e) => e.textContent.includes(arguments[0]));",
          [text],
        ),
      "the refusal's snack",
      20000,
    );
    screenshot(xvfb.display, "media-huge-refused");
    // the refusal is told once the add is decided: no tile came of it
    assert.equal(await s.exec("return document.querySelectorAll('[data-media-tile]').length"), 4);
    await switchToLabel(s, "output-pr-float", 20000);
    const output = await s.exec(`return { mark: window.__beforeHuge === true, media: (() => { ${OUTPUT_MEDIA} })() };`);
    assert.equal(output.mark, true, "the output's page is the one it was");
    assert.equal(output.media?.type, "video", "the output still shows its video");
    await s.post("/window", { handle: main });
  });

  test("after a restart the presentation lists at once and no conversion starts", async () => {
    const { driver, dataRoot } = run;
    const deckDir = readdirSync(slidesRoot(dataRoot))
      .map((d) => join(slidesRoot(dataRoot), d))
      .find((d) => existsSync(join(d, "slides.pdf")));
    // A conversion writes a new slides.pdf (another file renamed over it) and a new manifest.
    const cacheState = () =>
      ["slides.pdf", "slides.v2.json"].map((n) => {
        const st = statSync(join(deckDir, n));
        return [n, st.ino, st.mtimeMs, readFileSync(join(deckDir, n)).length];
      });
    const cached = cacheState();
    await run.s.close();
    await until(() => programPids(driver).length === 0, "the program ended", 20000);
    run.s = await newSession(driver, dataRoot);
    const s = run.s;
    const [pid] = programPids(driver);
    await mainPageReady(s);
    await finishOnboarding(s);
    await click(s, "[data-section=media]");
    let sawOffice = false;
    const watch = setInterval(() => (sawOffice ||= sofficeUnder(pid)), 50);
    try {
      await clickTile(s, "sunday.pptx");
      // The rows come only after the host has answered with the cached PDF: a conversion for
      // this click would have run before that answer.
      await until(async () => {
        const r = await pageRows(s);
        return r.length === 3 && r.every((x) => x.img);
      }, "three rows from the cache");
      assert.equal(sawOffice, false, "soffice ran on the cached reopen");
      assert.deepEqual(cacheState(), cached, "the cached pages are the ones drawn before");
    } finally {
      clearInterval(watch);
    }
  });

  test("without an office program the worker window reads the presentation, then goes with its web process", async () => {
    second = { xvfb: run.xvfb, driver: run.driver, dataRoot: tempDataRoot() };
    await run.s.close();
    run.s = null;
    await until(() => programPids(run.driver).length === 0, "the program ended", 20000);
    const root = second.dataRoot;
    writeSettings(root);
    const deck = await makeDeck(join(root, "deck.pptx"));
    writeFileSync(
      join(filesDir(root), "media.json"),
      JSON.stringify({
        version: 1,
        folders: [],
        files: [
          {
            id: "file-1-0-abcd",
            name: "deck.pptx",
            type: "ppt",
            path: deck,
            url: "",
            pages: [{ id: "pg-1", index: 0, label: "صفحة 1" }],
          },
        ],
      }),
    );
    second.s = await newSession(second.driver, root, ["--no-office-conversion"]);
    const s = second.s;
    await mainPageReady(s);
    await finishOnboarding(s);
    await click(s, "[data-section=media]");
    const pid = programPids(second.driver)[0];
    const webProcesses = () => descendants(pid).filter((p) => /WebKitWebProcess$/.test(p.cmdline[0] ?? "")).length;
    const before = webProcesses();
    let most = before;
    const watch = setInterval(() => (most = Math.max(most, webProcesses())), 20);
    await clickTile(s, "deck.pptx");
    await until(
      () => s.exec("return !!document.querySelector('[data-testid=pptx-fallback-notice]')"),
      "the notice",
      20000,
    );
    await press(s, "Enter");
    await until(
      async () => !(await s.exec("return !!document.querySelector('[data-testid=pptx-fallback-notice]')")),
      "notice closed",
    );
    await until(
      async () => {
        const r = await pageRows(s);
        return r.length === 3 && r.every((x) => x.img && x.img.includes("/builtin/"));
      },
      "three rows from the worker",
      120000,
    );
    const builtin = readdirSync(slidesRoot(root))
      .map((d) => join(slidesRoot(root), d, "builtin"))
      .find((d) => existsSync(d));
    assert.deepEqual(readdirSync(builtin).sort(), [
      "slide-1.png",
      "slide-2.png",
      "slide-3.png",
      "slides.v2.json",
      "thumb-1.jpg",
      "thumb-2.jpg",
      "thumb-3.jpg",
    ]);
    assert.deepEqual(JSON.parse(readFileSync(join(builtin, "slides.v2.json"), "utf8")), { count: 3, by: "builtin" });
    assert.equal(pngWidth(join(builtin, "slide-1.png")), 960);
    await until(
      async () => !(await bridgeOk(s, "plugin:window|get_all_windows")).includes("pptx-worker"),
      "worker window gone",
    );
    await until(() => webProcesses() <= before, "the worker's web process gone", 20000);
    clearInterval(watch);
    assert.ok(most > before, "the worker ran in a web process of its own");
    screenshot(second.xvfb.display, "media-worker-route");
    second.xvfb = null;
    second.driver = null;
  });
});
