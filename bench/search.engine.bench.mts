// The global search keystroke in the program's own engine (WebKitGTK under Xvfb): 5,000 songs
// written enciphered as the downloaded database, each Bible as the loaded one, the liturgy
// index; from the settle timer to the committed rows (the page's user-timing measure), for a
// word found nowhere, a common word, "يوحنا 3" and a liturgy-only word, typed into the songs
// library's search box.
//
//   cd web && ZLM_BIN=../build/<dir>/zelmora npx tsx --import ../tools/content/key-hook.mjs ../bench/search.engine.bench.mts
//
// Budget: ≤ 30 ms. Then the hymn list with all 5,000 rows shown (BENCH_LIST_ONLY=1: only this):
// each show-more press to its frame, showing all rows ≤ 100 ms; scrolled top to bottom, mean
// frame ≤ 16.7 ms, none over 50 ms.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { encryptToText } from "../web/content/encrypted";
import { buildBibleFiles } from "../tools/content/bible-source";
import { buildSampleSongDb, SONG_DB_VERSION } from "../tools/content/songs-source";
// @ts-expect-error plain JavaScript harness
import { bridgeOk, finishOnboarding, startProgram, teardown, until } from "../tests/e2e/lib/harness.mjs";

const QUERIES = [
  ["word found nowhere", "قصطخثظ"],
  ["common word", "الرب"],
  ["book and chapter", "يوحنا 3"],
  ["liturgy-only word", "ذكصولوجي"],
] as const;
const RUNS = 7;
const SEARCH = 'input[placeholder="ابحث في الترانيم، الكتاب المقدس، الألحان..."]';
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const bible = buildBibleFiles();
const db = buildSampleSongDb(bible["ar_svd.json"], 5000);
const dbText = await encryptToText(JSON.stringify(db));

const prepare = (root: string) => {
  const dir = join(root, "data", "com.zelmora.app", "zelmora");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "settings.json"), JSON.stringify({ uiZoom: 1 }));
  writeFileSync(join(dir, "songs_db.json"), dbText);
  writeFileSync(join(dir, "songs_version.json"), JSON.stringify({ version: SONG_DB_VERSION }));
};

const started = await startProgram({ prepare });
const s = started.s;
const exec = (script: string, args: unknown[] = []) => s.exec(script, args);
async function find(css: string) {
  const found = await s.post("/elements", { using: "css selector", value: css });
  return found.length ? (Object.values(found[0])[0] as string) : null;
}
const byCss = (css: string) => until(() => find(css), css, 20000) as Promise<string>;
const click = async (css: string) => s.post(`/element/${await byCss(css)}/click`);
async function typeKeys(value: string) {
  const actions = [];
  for (const ch of value) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await s.post("/actions", { actions: [{ type: "key", id: "kb", actions }] });
}

/** Types the query into an empty search box; resolves with the settle-to-commit time and row count. */
async function keystroke(query: string) {
  if (await find('button[aria-label="مسح"]')) await click('button[aria-label="مسح"]');
  await until(() => find("[data-testid=hymn-list]"), "the hymn list");
  await click(SEARCH);
  await exec("performance.clearMeasures('zlm-search-commit'); return true;");
  await typeKeys(query);
  const ms = (await until(
    () =>
      exec(
        "const m = performance.getEntriesByName('zlm-search-commit'); return m.length ? m[m.length - 1].duration : null;",
      ),
    "the committed rows",
  )) as number;
  await sleep(50);
  const rows = (await exec("return document.querySelectorAll('[data-result-index]').length;")) as number;
  return { ms, rows };
}

try {
  await bridgeOk(s, "plugin:window|set_size", { label: "main", width: 1600, height: 1000 });
  await until(
    async () =>
      /^5000 /.test(
        ((await exec("return document.querySelector('[data-testid=hymn-count]')?.innerText;")) as string) ?? "",
      ),
    "5,000 songs",
    30000,
  );
  await finishOnboarding(s);
  await until(async () => !(await find("[role=dialog]")), "the guidance closed");

  // BENCH_LIST_ONLY=1 measures the hymn list alone.
  if (!process.env.BENCH_LIST_ONLY) {
    const first = await keystroke(QUERIES[0][1]);
    console.log(`${"first search after start".padEnd(44)} ${first.ms.toFixed(1).padStart(7)} ms`);
    // the idle-time normalisation has long finished by now
    await sleep(3000);

    for (const version of ["ar", "ar-takla", "en"]) {
      if (version !== "ar") {
        await click('button[aria-label="الكتاب المقدس"]');
        await click("[data-version-button]");
        await click(`[data-version="${version}"]`);
        await until(async () => !(await find("[data-version-loading]")), "the Bible loaded", 30000);
        await click('button[aria-label="المكتبة"]');
        await sleep(3000);
      }
      console.log(`\n— Bible ${version}`);
      for (const [what, q] of QUERIES) {
        const times: number[] = [];
        let rows = 0;
        for (let i = 0; i < RUNS; i++) {
          const r = await keystroke(q);
          times.push(r.ms);
          rows = r.rows;
        }
        times.sort((a, b) => a - b);
        console.log(
          `${`${what} (${q})`.padEnd(44)} median ${times[RUNS >> 1].toFixed(1).padStart(6)} ms   max ${times[RUNS - 1].toFixed(1).padStart(6)} ms   ${rows} rows`,
        );
      }
    }
  }

  // The hymn list with every row shown: each press of show-more until none is left, timed from the
  // press to the frame after it; then the frames that follow, and a scroll of 400 px per frame.
  if (await find('button[aria-label="مسح"]')) await click('button[aria-label="مسح"]');
  await until(() => find("[data-testid=hymn-list]"), "the hymn list");
  await sleep(1500);
  await s.post("/timeouts", { script: 180000 });
  const presses = (await s.execAsync(
    `const done = arguments[arguments.length - 1];
     const times = [];
     const press = () => {
       const more = document.querySelector('[data-testid=hymn-list] > button:last-child');
       if (!more || !/عرض المزيد/.test(more.innerText)) return done(times);
       const t0 = performance.now();
       more.click();
       requestAnimationFrame(() => requestAnimationFrame(() => {
         times.push(performance.now() - t0);
         setTimeout(press, 20);
       }));
     };
     press();`,
  )) as number[];
  const after = (await s.execAsync(
    `const done = arguments[arguments.length - 1];
     const frames = [];
     let last = performance.now();
     const end = last + 2000;
     const tick = (now) => {
       frames.push(now - last);
       last = now;
       if (now < end) requestAnimationFrame(tick);
       else done(frames.slice(1));
     };
     requestAnimationFrame(tick);`,
  )) as number[];
  const shown = await exec(
    "return document.querySelector('[data-testid=hymn-list] > button:last-child')?.innerText.includes('عرض المزيد') ? 'not all' : document.querySelector('[data-testid=hymn-count]').innerText;",
  );
  const inPage = await exec("return document.querySelectorAll('[data-testid=hymn-list] [data-nav-index]').length;");
  const sortedPresses = [...presses].sort((a, b) => a - b);
  console.log(
    `\nshow-more presses: ${presses.length}, press → next frame median ${sortedPresses[presses.length >> 1].toFixed(1)} ms, ` +
      `max ${sortedPresses[presses.length - 1].toFixed(1)} ms, the last (all ${shown} rows shown) ${presses[presses.length - 1].toFixed(1)} ms; ` +
      `the next 2 s: max frame ${Math.max(...after).toFixed(1)} ms; rows in the page ${inPage}`,
  );
  // BENCH_CSS: a style sheet added before scrolling (to find where the frame time goes).
  if (process.env.BENCH_CSS)
    await exec(
      "const st = document.createElement('style'); st.textContent = arguments[0]; document.head.appendChild(st); return true;",
      [process.env.BENCH_CSS],
    );
  console.log(`\nscrolling…`);
  const step = Number(process.env.BENCH_STEP ?? 400);
  // The list's own work per scroll event: from the event reaching the window (capture) to the
  // end of the list's listeners (one added after them).
  const scrolled = (await s.execAsync(
    `const [stepPx, done] = arguments;
     const list = document.querySelector('[data-testid=hymn-list]');
     const times = [];
     const work = [];
     let t0 = 0;
     const start = () => (t0 = performance.now());
     const end = () => work.push(performance.now() - t0);
     window.addEventListener('scroll', start, true);
     list.addEventListener('scroll', end);
     let last = performance.now();
     const step = (now) => {
       times.push(now - last);
       last = now;
       list.scrollTop += stepPx;
       if (list.scrollTop + list.clientHeight < list.scrollHeight - 1 && times.length < 3000) requestAnimationFrame(step);
       else {
         window.removeEventListener('scroll', start, true);
         list.removeEventListener('scroll', end);
         done({ frames: times.slice(1), work });
       }
     };
     requestAnimationFrame(step);`,
    [step],
  )) as { frames: number[]; work: number[] };
  const frames = scrolled.frames;
  const work = [...scrolled.work].sort((a, b) => a - b);
  console.log(
    `${step} px a frame; the list's work per scroll event: median ${work[work.length >> 1].toFixed(1)} ms, p95 ${work[Math.floor(work.length * 0.95)].toFixed(1)} ms`,
  );
  const idle = (await s.execAsync(
    `const done = arguments[arguments.length - 1];
     const frames = [];
     let last = performance.now();
     const end = last + 2000;
     const tick = (now) => { frames.push(now - last); last = now; if (now < end) requestAnimationFrame(tick); else done(frames.slice(1)); };
     requestAnimationFrame(tick);`,
  )) as number[];
  console.log(
    `idle frames for 2 s: mean ${(idle.reduce((a, b) => a + b, 0) / idle.length).toFixed(1)} ms, max ${Math.max(...idle).toFixed(1)} ms`,
  );
  const mean = frames.reduce((a, b) => a + b, 0) / frames.length;
  const sorted = [...frames].sort((a, b) => a - b);
  console.log(
    `\nhymn list, ${shown} rows, ${frames.length} frames scrolled: mean ${mean.toFixed(1)} ms, p95 ${sorted[Math.floor(frames.length * 0.95)].toFixed(1)} ms, max ${sorted[frames.length - 1].toFixed(1)} ms, over 50 ms: ${frames.filter((t) => t > 50).length}`,
  );
} finally {
  await teardown(started);
}
process.exit(0);
