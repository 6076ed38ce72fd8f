// Presentation pages on the real program: a 30-slide Arabic deck from the click to the conversion
// answered, the first page and all pages cached; after a restart the cached reopen (click → 30
// rows with thumbnails); a page click → its image drawn in the first output, full screen over the
// console as on a one-screen laptop; memory of the console with two output windows during and
// after the rendering. ZLM_BENCH_LOAD=1 runs a load of one busy process per core beside the page
// clicks (stress-ng --cpu), as on a machine busy with other work.
// Usage: ZLM_BIN=build/default/zelmora node --experimental-websocket bench/media-pages.mjs
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { percentile, programMemory, startLoad } from "./lib/program.mjs";
import {
  finishOnboarding,
  mainPageReady,
  newSession,
  programPids,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "../tests/e2e/lib/harness.mjs";
import { makeDeck } from "../tests/e2e/lib/mediaFixtures.mjs";
import { appData, filesDir, floatingPreset, presetSettings, writeFile } from "../tests/e2e/lib/page.mjs";

const SLIDES = 30;
const preset = floatingPreset;

const ROWS_READY = `
  const rows = [...document.querySelectorAll('[data-page-idx]')];
  return rows.length === arguments[0] && rows.every((r) => { const i = r.querySelector('img'); return i && i.complete && i.naturalWidth > 0; });`;
const clickIn = (css) =>
  `const el = document.querySelector(${JSON.stringify(css)}); if (!el) return null; const t = performance.timeOrigin + performance.now(); el.click(); return t;`;
const clickTile = (s) =>
  s.exec(
    "const t = document.querySelector('[data-media-tile]'); const at = performance.timeOrigin + performance.now(); t.click(); return at;",
  );

async function sampleMemory(pid, into, stop) {
  while (!stop.done) {
    into.push(programMemory(pid));
    await new Promise((r) => setTimeout(r, 200));
  }
}

const run = await startProgram({
  prepare: async (root) => {
    mkdirSync(filesDir(root), { recursive: true });
    const deck = await makeDeck(join(root, "deck.pptx"), SLIDES);
    writeFile(
      root,
      "settings.json",
      presetSettings([preset("pr-a", "أ", { screenTarget: "current-screen" }), preset("pr-b", "ب")]),
    );
    writeFileSync(
      join(filesDir(root), "media.json"),
      JSON.stringify({
        version: 1,
        folders: [],
        files: [
          {
            id: "file-1-0-bench",
            name: "عرض.pptx",
            type: "ppt",
            path: deck,
            url: "",
            pages: [{ id: "pg-1", index: 0, label: "صفحة 1" }],
          },
        ],
      }),
    );
  },
});
const { s, driver, dataRoot } = run;
try {
  await finishOnboarding(s);
  const pid = programPids(driver)[0];
  // both outputs live, as "بث جميع الشاشات" does it
  await s.exec(
    "const b = [...document.querySelectorAll('button')].find((x) => x.textContent.includes('بث جميع الشاشات')); b && b.click(); return !!b;",
  );
  await until(async () => (await s.get("/window/handles")).length >= 3, "two output windows", 30000);
  await switchToLabel(s, "main");
  await s.exec("document.querySelector('[data-section=media]').click(); return true;");
  await until(() => s.exec("return !!document.querySelector('[data-media-tile]')"), "tile");

  const memory = [];
  const stop = { done: false };
  const sampling = sampleMemory(pid, memory, stop);
  const slides = appData(dataRoot, "slides");
  const t0 = await clickTile(s);
  const found = (name) => {
    try {
      return readdirSync(slides).some((d) => existsSync(join(slides, d, name)));
    } catch {
      return false;
    }
  };
  const tPdf = await until(() => found("slides.pdf") && Date.now(), "conversion answered", 180000);
  const tFirst = await until(() => found("slide-1.png") && Date.now(), "first page", 180000);
  await until(() => s.exec(ROWS_READY, [SLIDES]), "all rows", 180000);
  const tAll = Date.now();
  stop.done = true;
  await sampling;
  const peak = memory.reduce((a, b) => (b.totalKb > a.totalKb ? b : a));
  const during = peak.totalKb;
  // after the conversion: the office program has ended, the pages are drawn in the console
  const drawing = memory.filter((m) => !m.parts.some((p) => /soffice/.test(p.name)));
  const drawingPeak = drawing.length ? drawing.reduce((a, b) => (b.totalKb > a.totalKb ? b : a)) : peak;
  await new Promise((r) => setTimeout(r, 3000));
  const afterParts = programMemory(pid);
  const after = afterParts.totalKb;
  console.log(
    `conversion answered ${Math.round(tPdf - t0)} ms, first page ${Math.round(tFirst - t0)} ms, all ${SLIDES} pages ${Math.round(tAll - t0)} ms`,
  );
  console.log(
    `memory (PSS, console + 2 outputs): peak during rendering ${Math.round(during / 1024)} MB, after ${Math.round(after / 1024)} MB`,
  );
  const parts = (m) =>
    m.parts
      .filter((p) => p.kb > 4096)
      .map((p) => `${p.name} ${Math.round(p.kb / 1024)}`)
      .join(", ");
  console.log(`… at the peak: ${parts(peak)}; after: ${parts(afterParts)}`);
  console.log(
    `… peak while the console draws the pages: ${Math.round(drawingPeak.totalKb / 1024)} MB: ${parts(drawingPeak)}`,
  );

  // page click → the image drawn in the first output window
  const outHandle = await switchToLabel(s, "output-pr-a");
  const mainHandle = await switchToLabel(s, "main");
  // clicks 400 ms apart, at an operator's pace: jumps across the deck, then page after page
  const pageClicks = async (indices) => {
    const latencies = [];
    const arrived = [];
    const loaded = [];
    for (const idx of indices) {
      await new Promise((r) => setTimeout(r, 400));
      await s.post("/window", { handle: outHandle });
      await s.exec(
        `window.__drawn = null; window.__src = null; window.__loaded = null; const want = '/slide-' + arguments[0] + '.png';
         const now = () => performance.timeOrigin + performance.now();
         const check = () => { const img = document.querySelector('[data-media-overlay=image] img:not([data-ahead])');
           if (img && img.src.endsWith(want) && window.__src === null) window.__src = now();
           if (img && img.src.endsWith(want) && img.complete && img.naturalWidth > 0 && window.__drawn === null) {
             window.__loaded = now();
             requestAnimationFrame(() => { window.__drawn = now(); }); return true; } return false; };
         if (!check()) { const mo = new MutationObserver(() => { if (check()) mo.disconnect(); });
           mo.observe(document.documentElement, { subtree: true, childList: true, attributes: true });
           document.addEventListener('load', () => check(), true); }
         return true;`,
        [idx + 1],
      );
      await s.post("/window", { handle: mainHandle });
      const at = await s.exec(clickIn(`[data-page-idx="${idx}"]`));
      await s.post("/window", { handle: outHandle });
      const drawn = await until(() => s.exec("return window.__drawn;"), "page drawn", 10000);
      const hops = await s.exec("return [window.__src, window.__loaded];");
      latencies.push(drawn - at);
      arrived.push(hops[0] - at);
      loaded.push(hops[1] - hops[0]);
      await s.post("/window", { handle: mainHandle });
    }
    for (const list of [latencies, arrived, loaded]) list.sort((x, y) => x - y);
    const p = (list, q) => Math.round(percentile(list, q));
    return `p50 ${p(latencies, 50)} ms, p95 ${p(latencies, 95)} ms, max ${Math.round(latencies.at(-1))} ms (click → new address in the output p50 ${p(arrived, 50)} ms, address → image loaded p50 ${p(loaded, 50)} ms)`;
  };
  const stopLoad = await startLoad();
  try {
    const jumps = Array.from({ length: 20 }, (_, i) => (i * 7 + 3) % SLIDES);
    console.log(`page click → image drawn in the full-screen output, jumping: ${await pageClicks(jumps)}`);
    const steps = Array.from({ length: 20 }, (_, i) => 5 + i);
    console.log(`page click → image drawn in the full-screen output, the next page: ${await pageClicks(steps)}`);
  } finally {
    await stopLoad();
  }

  // cached reopen after restarts
  const reopen = [];
  for (let i = 0; i < 3; i++) {
    await run.s.close();
    await until(() => programPids(driver).length === 0, "program ended", 20000);
    run.s = await newSession(driver, dataRoot);
    await mainPageReady(run.s);
    await until(() => run.s.exec("return !!document.querySelector('[data-section=media]')"), "rail", 20000);
    await run.s.exec("document.querySelector('[data-section=media]').click(); return true;");
    await until(() => run.s.exec("return !!document.querySelector('[data-media-tile]')"), "tile");
    await new Promise((r) => setTimeout(r, 1000));
    // measured in the page: the click, then every frame until the rows show their thumbnails
    // and the host calls on the way (page channel), to see where the time goes
    const { ms, calls, listed } = await run.s.execAsync(
      `const [n, done] = arguments; const ready = () => { ${ROWS_READY.replace("arguments[0]", "n")} };
       const g = window.__ZLM__; const post = g.post; const calls = []; let listed = -1;
       g.post = async (cmd, a) => { const s0 = performance.now(); try { return await post.call(g, cmd, a); }
         finally { calls.push(cmd.replace(/^plugin:/, '') + ' ' + Math.round(s0 - t0) + '–' + Math.round(performance.now() - t0)); } };
       const t0 = performance.now(); document.querySelector('[data-media-tile]').click();
       const tick = () => {
         if (listed < 0 && document.querySelectorAll('[data-page-idx] img').length === n) listed = performance.now() - t0;
         if (ready() || performance.now() - t0 > 15000) { g.post = post; done({ ms: ready() ? performance.now() - t0 : -1, calls, listed }); }
         else requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);`,
      [SLIDES],
    );
    reopen.push(ms);
    console.log(
      `… reopen ${Math.round(ms)} ms: rows listed at ${Math.round(listed)} ms; host calls ${calls.join(", ")}`,
    );
  }
  reopen.sort((a, b) => a - b);
  console.log(
    `cached reopen after a restart (click → ${SLIDES} rows with thumbnails): ${reopen.map((x) => Math.round(x)).join(", ")} ms`,
  );
} finally {
  await teardown(run);
}
