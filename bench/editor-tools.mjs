// The template editor and the drawing tool on the real program under Xvfb, two outputs live
// (floating windows) on a template with a video background and four auto-fit text layers:
// - an editor nudge (arrow key) to the moved layer painted in both outputs (the output's next
//   animation frame after the style change), stamped `timeOrigin + now()` on both sides;
// - the console's own work per edit: the key's handler, the store, the editor's render with its
//   text fitting and the payload sent, until React has committed (four auto-fit layers selected
//   and nudged; one of them resized, which fits its text again);
// - a pointer move on the drawing stage to its point drawn on the output with 20 strokes of 200
//   points already shown;
// - the memory (PSS) of the console and the two outputs with the editor open.
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/editor-tools.mjs

import {
  finishOnboarding,
  newSession,
  programPids,
  startDriver,
  startXvfb,
  switchToLabel,
  teardown,
  tempDataRoot,
  until,
} from "../tests/e2e/lib/harness.mjs";
import { floatingPreset, presetSettings, writeFile } from "../tests/e2e/lib/page.mjs";
import { allOnAir, latencySummary, programMemory } from "./lib/program.mjs";

const NUDGES = 80;
const TEMPLATE_LEFT = "96";
const STEP_MS = 150;
const MOVES = 80;

const text = (i) => ({
  id: `fit-${i}`,
  type: "text",
  name: `fit ${i}`,
  visible: true,
  isDynamic: false,
  fontAutoScale: true,
  staticText: `سطر مقيس رقم ${i + 1}\nيملأ إطاره`,
  x: 96 + (i % 2) * 880,
  y: 120 + Math.floor(i / 2) * 460,
  w: 840,
  h: 400,
});
const TEMPLATE = {
  id: "tpl-bench",
  name: "قياس",
  defaultImageUrl: "",
  layers: [
    ...[0, 1, 2, 3].map(text),
    {
      id: "bg",
      type: "background",
      name: "bg",
      visible: true,
      bgType: "video",
      bgUrl: "/assets/background-videos/loop1.mp4",
    },
  ],
};

function prepare(root) {
  const song = { id: "s7001", title: "ترنيمة القياس", verses: [["السطر الأول"], ["السطر الثاني"]] };
  writeFile(root, "songs_db.json", { version: 7, songs: [song] });
  writeFile(root, "templates.json", { version: 1, templates: [TEMPLATE] });
  const preset = (id, name) => floatingPreset(id, name, { templateId: "tpl-bench", fontAutoScale: true });
  writeFile(root, "settings.json", presetSettings([preset("pr-a", "أ"), preset("pr-b", "ب")]));
}

const summary = latencySummary;

// In an output: each new left of the layer, stamped at the animation frame after its change.
const WATCH_LAYER = `
  window.__paints = [];
  const el = () => document.querySelector('[data-output-page] [data-layer-id="fit-0"]');
  let last = el() && el().style.left;
  new MutationObserver(() => {
    const now = el() && el().style.left;
    if (now === last) return;
    last = now;
    requestAnimationFrame(() => window.__paints.push({ left: now, t: performance.timeOrigin + performance.now() }));
  }).observe(document.documentElement, { subtree: true, attributes: true, attributeFilter: ['style'] });
  return !!el();`;
// In an output: each change of the last stroke's path, stamped at the next animation frame.
const WATCH_STROKE = `
  window.__strokes = [];
  new MutationObserver(() => {
    const paths = document.querySelectorAll('[data-output-page] [data-draw-overlay] path');
    const d = paths.length ? paths[paths.length - 1].getAttribute('d') : '';
    const n = (d.match(/L/g) || []).length + 1;
    requestAnimationFrame(() => window.__strokes.push({ paths: paths.length, n, t: performance.timeOrigin + performance.now() }));
  }).observe(document.documentElement, { subtree: true, attributes: true, childList: true });
  return true;`;

const NUDGE = `
  const [n, step, done] = arguments;
  const stamps = [];
  const work = [];
  let i = 0;
  const tick = async () => {
    const t = performance.now();
    stamps.push(performance.timeOrigin + t);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
    for (let k = 0; k < 5; k++) await Promise.resolve();
    work.push(performance.now() - t);
    if (++i < n) setTimeout(tick, step);
    else setTimeout(() => done({ stamps, work }), 800);
  };
  tick();`;

const RESIZE = `
  const [n, step, done] = arguments;
  const handle = document.querySelector('[data-editor-layer="fit-1"] [data-resize-handle="br"]');
  const r = handle.getBoundingClientRect();
  const x0 = r.left + r.width / 2, y0 = r.top + r.height / 2;
  handle.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, clientX: x0, clientY: y0, button: 0, pointerId: 1 }));
  const work = [];
  let i = 0;
  const tick = async () => {
    const t = performance.now();
    window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: x0 - (i % 20), clientY: y0 - (i % 20), pointerId: 1 }));
    for (let k = 0; k < 5; k++) await Promise.resolve();
    work.push(performance.now() - t);
    if (++i < n) setTimeout(tick, step);
    else {
      window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1 }));
      done({ work });
    }
  };
  tick();`;

// Draws strokes on the stage with the pointer events a mouse sends.
const DRAW = `
  const [count, strokes, points, stamped, step, done] = arguments;
  const surface = document.querySelector('[data-drawing-surface]');
  const r = surface.getBoundingClientRect();
  const at = (k, j) => ({ clientX: r.left + r.width * (0.05 + 0.9 * j / points), clientY: r.top + r.height * (0.05 + 0.9 * k / strokes), bubbles: true, pointerId: 1, button: 0 });
  for (let k = 0; k < count; k++) {
    surface.dispatchEvent(new PointerEvent('pointerdown', at(k, 0)));
    for (let j = 1; j < points; j++) surface.dispatchEvent(new PointerEvent('pointermove', at(k, j)));
    surface.dispatchEvent(new PointerEvent('pointerup', at(k, points)));
  }
  if (!stamped) return done({});
  const stamps = [];
  surface.dispatchEvent(new PointerEvent('pointerdown', at(strokes / 2, 0)));
  let j = 1;
  const tick = () => {
    stamps.push(performance.timeOrigin + performance.now());
    surface.dispatchEvent(new PointerEvent('pointermove', at(strokes / 2 + 0.5, j)));
    if (++j <= stamped) setTimeout(tick, step);
    else setTimeout(() => { surface.dispatchEvent(new PointerEvent('pointerup', at(strokes / 2, j))); done({ stamps }); }, 600);
  };
  tick();`;

const xvfb = await startXvfb();
const driver = await startDriver(xvfb.display);
const dataRoot = tempDataRoot();
prepare(dataRoot);
let s;
try {
  s = await newSession(driver, dataRoot);
  await s.post("/timeouts", { script: 120000 });
  await until(() => s.exec("return !!document.querySelector('[data-testid=live-control-panel]');"), "the panel", 20000);
  await finishOnboarding(s);
  await new Promise((r) => setTimeout(r, 1500));
  const main = await switchToLabel(s, "main");
  await allOnAir(s);
  const outputs = [];
  for (const id of ["pr-a", "pr-b"]) {
    outputs.push(await switchToLabel(s, `output-${id}`, 20000));
    await until(() => s.exec(WATCH_LAYER), `the layer in output-${id}`, 15000);
  }
  await s.post("/window", { handle: main });

  // The editor, four auto-fit layers selected.
  await s.exec(
    "[...document.querySelectorAll('button')].find((b) => b.innerText.trim() === 'تحرير').click(); return true;",
  );
  await until(() => s.exec("return !!document.querySelector('[data-editor-canvas]');"), "the editor");
  await new Promise((r) => setTimeout(r, 1500));
  await s.exec(
    "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true, cancelable: true })); return true;",
  );
  await new Promise((r) => setTimeout(r, 500));
  const [program] = programPids(driver);
  const { totalKb: pss } = programMemory(program);

  const nudged = await s.execAsync(NUDGE, [NUDGES, STEP_MS]);
  const nudgeLatency = [];
  for (const handle of outputs) {
    await s.post("/window", { handle });
    const paints = await s.exec("return window.__paints;");
    // Nudge k puts the layer at 4 (k + 1) design pixels right of where it started (sx = 1); a
    // payload the sender folded into a later one has no paint of its own.
    const base = parseFloat(TEMPLATE_LEFT);
    const at = new Map(paints.map((p) => [Math.round(parseFloat(p.left)), p.t]));
    nudged.stamps.forEach((t, k) => {
      const painted = at.get(Math.round(base + 4 * (k + 1)));
      if (painted !== undefined) nudgeLatency.push(painted - t);
    });
  }
  await s.post("/window", { handle: main });
  const resized = await s.execAsync(RESIZE, [60, 60]);
  await s.exec(
    "[...document.querySelectorAll('[data-template-editor] header button')].find((b) => b.innerText.trim() === 'حفظ وإغلاق').click(); return true;",
  );
  await new Promise((r) => setTimeout(r, 800));

  // Drawing: 20 strokes of 200 points shown, then one more drawn point by point.
  await s.exec("document.querySelector(\"button[title='الرسم']\").click(); return true;");
  await until(() => s.exec("return !!document.querySelector('[data-drawing-surface]');"), "the stage");
  await new Promise((r) => setTimeout(r, 800));
  await s.execAsync(DRAW, [20, 20, 200, 0, 0]);
  await new Promise((r) => setTimeout(r, 500));
  await s.exec(
    "[...document.querySelectorAll('button')].find((b) => b.innerText.trim() === 'عرض على الشاشة').click(); return true;",
  );
  await new Promise((r) => setTimeout(r, 800));
  await s.exec("document.querySelector(\"button[title='الرسم']\").click(); return true;");
  await until(() => s.exec("return !!document.querySelector('[data-drawing-surface]');"), "the stage again");
  await new Promise((r) => setTimeout(r, 800));
  await s.post("/window", { handle: outputs[0] });
  await s.exec(WATCH_STROKE);
  await s.post("/window", { handle: main });
  const drawn = await s.execAsync(DRAW, [0, 20, 200, MOVES, 40]);
  await s.post("/window", { handle: outputs[0] });
  const seen = await s.exec("return window.__strokes;");
  const strokeLatency = [];
  // The move stamped k has k + 1 points on the stage: its first frame on the output showing them.
  drawn.stamps.forEach((t, k) => {
    const hit = seen.find((e) => e.paths === 21 && e.n >= k + 2);
    if (hit) strokeLatency.push(hit.t - t);
  });

  console.log(`editor nudge → moved layer painted in 2 live outputs: ${summary(nudgeLatency)}`);
  console.log(`console work per nudge of 4 auto-fit layers: ${summary(nudged.work)}`);
  console.log(`console work per resize move (one auto-fit layer fitted again): ${summary(resized.work)}`);
  console.log(`pointer move → point drawn on the output (20 strokes of 200 points shown): ${summary(strokeLatency)}`);
  console.log(
    `memory (PSS) of the console and 2 outputs, editor open on a video background: ${(pss / 1024).toFixed(0)} MB`,
  );
} finally {
  await teardown({ s, driver, xvfb, dataRoot });
}
