// Frame times while a 500-slide liturgy part scrolls in the slides column's grid (BENCH_LIST=1:
// its list), in the real program under Xvfb, and the time a switch between the two views takes to
// show the part's slides. Not a test: it prints figures.
//
//   ZLM_BIN=build/<dir>/zelmora node bench/slides-scroll.mjs
//
// The part is the first of the complete Agpya (over 1,000 slides, offered in parts of 500). The
// column is scrolled from the script by a fixed distance per animation frame, slowly and fast;
// each frame's time is the gap between two animation-frame callbacks.
import { bridgeOk, finishOnboarding, startProgram, teardown, until } from "../tests/e2e/lib/harness.mjs";
import { clickFirst, zoomOne } from "../tests/e2e/lib/page.mjs";

const SPEEDS = [30, 120, 600]; // pixels per frame

let program;
const s = () => program.s;

const click = (css) => clickFirst(s(), css, 20000);

const IDLE = `
  const done = arguments[arguments.length - 1];
  const frames = [];
  let last = null;
  const end = performance.now() + 2000;
  const tick = (t) => {
    if (last !== null) frames.push(t - last);
    last = t;
    if (t > end) done({ frames });
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

const SCROLL = `
  const [step, done] = arguments;
  const body = document.querySelector('[data-slides-body]');
  body.scrollTop = 0;
  const frames = [];
  let last = null;
  const tick = (t) => {
    if (last !== null) frames.push(t - last);
    last = t;
    if (body.scrollTop + body.clientHeight >= body.scrollHeight - 1) {
      done({ frames, drawn: body.querySelectorAll('[data-mini-render][data-near]').length,
        tiles: body.querySelectorAll('[data-mini-render]').length, height: body.scrollHeight });
      return;
    }
    body.scrollTop += step;
    requestAnimationFrame(tick);
  };
  setTimeout(() => requestAnimationFrame(tick), 300);
`;

function summary(frames) {
  const sorted = [...frames].sort((a, b) => a - b);
  const q = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  const mean = frames.reduce((a, b) => a + b, 0) / frames.length;
  return {
    frames: frames.length,
    mean: mean.toFixed(1),
    p50: q(0.5).toFixed(1),
    p95: q(0.95).toFixed(1),
    p99: q(0.99).toFixed(1),
    max: sorted[sorted.length - 1].toFixed(1),
    over33: frames.filter((f) => f > 33.4).length,
    over50: frames.filter((f) => f > 50).length,
  };
}

const prepare = (root) => zoomOne(root);

program = await startProgram({ prepare });
try {
  await s().post("/timeouts", { script: 120000 });
  await bridgeOk(s(), "plugin:window|set_size", { label: "main", width: 1600, height: 1000 });
  await until(() => s().exec("return !!document.querySelector('[data-content-column]');"), "the console", 20000);
  await finishOnboarding(s());
  await click('button[aria-label="المكتبة"]');
  await until(
    () =>
      s()
        .exec(`const b = [...document.querySelectorAll('[data-tour="col1"] button')].find((x) => x.textContent.trim() === 'ألحان وقداسات');
        if (b) b.setAttribute('data-bench-tab', ''); return !!b;`),
    "the liturgy tab",
  );
  await click("[data-bench-tab]");
  await click('[data-liturgy-tree] [data-path="lib:/الأجبية"]');
  await click('[data-liturgy-tree] [data-path="lib:/الأجبية/الأجبية كاملة"]');
  await click('[data-liturgy-tree] [data-path="lib:/الأجبية/الأجبية كاملة#part0"]');
  const count = await until(
    async () => {
      const n = Number(await s().exec("return document.querySelector('[data-slide-count]').textContent;"));
      return n >= 400 ? n : null;
    },
    "the part's slides",
    20000,
  );
  // Showing all the part's slides: a view switch from the press to the frame after it, each way.
  const SWITCH = `
    const [title, done] = arguments;
    const t0 = performance.now();
    document.querySelector('[data-content-column] button[title="' + title + '"]').click();
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
  `;
  const switches = { grid: [], list: [] };
  for (let i = 0; i < 3; i++) {
    await new Promise((r) => setTimeout(r, 700));
    switches.grid.push(await s().execAsync(SWITCH, ["عرض شبكة"]));
    await new Promise((r) => setTimeout(r, 700));
    switches.list.push(await s().execAsync(SWITCH, ["عرض قائمة"]));
  }
  const ms = (xs) => xs.map((x) => x.toFixed(0)).join(" / ");
  console.log(`view switch → next frame: list → grid ${ms(switches.grid)} ms; grid → list ${ms(switches.list)} ms`);
  if (!process.env.BENCH_LIST) {
    await click('[data-content-column] button[title="عرض شبكة"]');
    await until(
      () => s().exec("return !!document.querySelector('[data-mini-render][data-near] [data-stage]');"),
      "the grid",
    );
  }
  await s().execAsync(
    "const done = arguments[arguments.length - 1]; document.fonts.ready.then(() => setTimeout(() => done(true), 500));",
  );

  console.log(`slides in the part: ${count}; window 1600 × 1000, zoom 100 %`);
  const idle = summary((await s().execAsync(IDLE)).frames);
  console.log(`idle grid: ${idle.frames} frames in 2 s, mean ${idle.mean} ms, p95 ${idle.p95}, max ${idle.max} ms`);
  const css = process.env.BENCH_CSS;
  if (css)
    await s().exec(
      "const st = document.createElement('style'); st.textContent = arguments[0]; document.head.appendChild(st); return true;",
      [css],
    );
  for (const step of SPEEDS) {
    const r = await s().execAsync(SCROLL, [step]);
    const f = summary(r.frames);
    console.log(
      `${String(step).padStart(4)} px/frame: ${String(f.frames).padStart(4)} frames, mean ${f.mean} ms, p50 ${f.p50}, p95 ${f.p95}, ` +
        `p99 ${f.p99}, max ${f.max} ms; over 33 ms: ${f.over33}, over 50 ms: ${f.over50}; ` +
        `tiles drawn at the end ${r.drawn} of ${r.tiles}, list height ${r.height} px`,
    );
  }
} finally {
  await teardown(program);
}
