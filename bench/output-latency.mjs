// Output latency on the real program under Xvfb: console + one floating output.
// 200 slides 100 ms apart with transition "none" (or, with ZLM_BENCH_TRANSITION=rise, 50 slides
// 400 ms apart: "rise" by design spends 0.22 s leaving before the new text enters). Each
// latency runs from the console's stamp before the key that selects the slide to the output
// page's DOM commit of that slide's text (both `performance.timeOrigin + performance.now()`). Then park and resume timings (the resume
// must not reload the page: its time origin stays), and the memory (PSS summed over the
// program's processes) of the console with two live outputs.
// Then the operator's two roads with real key events from the driver, the built-in hymn and the
// live panel mounted (see realKeys below). ZLM_BENCH_ONLY=keys runs only those, =synthetic only the first;
// ZLM_BENCH_ROADS=floating,full,rise picks among the roads of real keys.
// ZLM_BENCH_SHOT=<name> saves a screenshot of each road's screen after its keys (ZLM_SHOTS names the folder).
// ZLM_BENCH_LOAD=1 runs a load of one busy process per core beside it all; ZLM_EVENT_TRACE=1 has the
// program stamp the console's events as they pass it, which splits the hop console → output page.
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/output-latency.mjs

import {
  bridgeOk,
  finishOnboarding,
  programPids,
  screenshot,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "../tests/e2e/lib/harness.mjs";
import { floatingPreset, presetSettings, songsRead, writeFile } from "../tests/e2e/lib/page.mjs";
import { percentile, programMemory, startLoad, WATCH_OUTPUT, watchConsole } from "./lib/program.mjs";

const SLIDES = 201;
// ZLM_BENCH_TRANSITION=rise: 50 slides 400 ms apart (each change first spends 0.22 s leaving).
const TRANSITION = process.env.ZLM_BENCH_TRANSITION || "none";
const COUNT = TRANSITION === "none" ? 200 : 50;
const STEP_MS = TRANSITION === "none" ? 100 : 400;
const lineOf = (i) => `السطر رقم ${i + 1}`;

function prepare(root) {
  const song = { id: "s7001", title: "ترنيمة القياس", verses: Array.from({ length: SLIDES }, (_, i) => [lineOf(i)]) };
  writeFile(root, "songs_db.json", { version: 1, songs: [song] });
  writeFile(root, "settings.json", {
    version: 1,
    outputPresets: [floatingPreset("pr-bench", "قياس"), floatingPreset("pr-two", "الثانية")],
    activePresetId: "pr-bench",
    transitionType: TRANSITION,
    appMode: "advanced",
  });
}

const pct = percentile;
// a list that stayed empty (no payload seen arriving) has no percentile: said, not a crash
const ms = (v) => (v === undefined ? "none seen" : `${v.toFixed(1)} ms`);

// In the output page: every change of the main text, stamped at its DOM commit.
const WATCH_OUTPUT_AND_ARRIVALS =
  WATCH_OUTPUT.replace("return performance.timeOrigin;", "") +
  `
  // When each payload reached the page, to split transport from rendering.
  window.__arrivals = [];
  if (!window.__arrivalHook) {
    window.__arrivalHook = true;
    const orig = window.__ZLM__.dispatch;
    window.__ZLM__.dispatch = (e, p, t) => {
      if (e === 'live-content' && p) window.__arrivals.push({ text: (p.content || '').trim(), t: performance.timeOrigin + performance.now() });
      return orig(e, p, t);
    };
  }
  return performance.timeOrigin;`;

// In the console: n key-downs STEP ms apart, each stamped just before it is dispatched.
const STEP_CONSOLE = `
  const [n, step, key, done] = arguments;
  const stamps = [];
  let i = 0;
  const tick = () => {
    stamps.push(performance.timeOrigin + performance.now());
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    if (++i < n) setTimeout(tick, step); else setTimeout(() => done(stamps), 500);
  };
  tick();`;

// In the console: a key, then polls the window until the predicate on its state holds.
const KEY_THEN_POLL = `
  const [key, label, want, done] = arguments;
  const call = (cmd, args) => fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': cmd, 'Content-Type': 'application/json' }, body: JSON.stringify(args) }).then((r) => r.json());
  const t0 = performance.timeOrigin + performance.now();
  window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  (async () => {
    for (;;) {
      const visible = await call('plugin:window|is_visible', { label });
      const size = await call('plugin:window|inner_size', { label });
      if (visible === want.visible && (want.width === undefined || (size.width === want.width && size.height === want.height))) {
        return done({ t0, t: performance.timeOrigin + performance.now() });
      }
      await new Promise((r) => setTimeout(r, 2));
    }
  })();`;

const dispatch = (s, key) =>
  s.exec(
    "window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true })); return true;",
    [key],
  );

async function latencies(s, mainHandle, outHandle, n, startIndex) {
  await s.post("/window", { handle: outHandle });
  await s.exec(WATCH_OUTPUT_AND_ARRIVALS);
  await s.post("/window", { handle: mainHandle });
  const stamps = await s.execAsync(STEP_CONSOLE, [n, STEP_MS, "ArrowDown"]);
  await s.post("/window", { handle: outHandle });
  const last = lineOf(startIndex + n);
  await until(
    async () => (await s.exec("return window.__commits.at(-1)?.text;")) === last,
    "the last slide",
    10000,
  ).catch(() => {});
  const commits = await s.exec("return window.__commits;");
  const arrivals = await s.exec("return window.__arrivals;");
  const byText = new Map(commits.map((c) => [c.text, c.t]));
  const arrivedAt = new Map();
  for (const a of arrivals) if (!arrivedAt.has(a.text)) arrivedAt.set(a.text, a.t);
  const out = [];
  const transport = [];
  stamps.forEach((t, k) => {
    const text = lineOf(startIndex + k + 1);
    const c = byText.get(text);
    if (c !== undefined) out.push(c - t);
    const a = arrivedAt.get(text);
    if (a !== undefined) transport.push(a - t);
  });
  await s.post("/window", { handle: mainHandle });
  const sort = (l) => l.sort((a, b) => a - b);
  return { values: sort(out), transport: sort(transport), missing: n - out.length };
}

async function synthetic() {
  const run = await startProgram({ prepare });
  try {
    const { s, driver, dataRoot } = run;
    await s.post("/timeouts", { script: 120000 });
    await songsRead(dataRoot);
    await finishOnboarding(s);
    await new Promise((r) => setTimeout(r, 2000));
    const mainHandle = await switchToLabel(s, "main");
    const label = "output-pr-bench";

    await dispatch(s, "Enter");
    await until(
      async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes(label),
      "the output window",
      15000,
    );
    const outHandle = await switchToLabel(s, label);
    await until(
      async () =>
        (await s.exec(WATCH_OUTPUT_AND_ARRIVALS)) &&
        (await s.exec("return window.__commits.at(-1)?.text;")) === lineOf(0),
      "slide 1",
      15000,
    );
    await s.post("/window", { handle: mainHandle });
    await new Promise((r) => setTimeout(r, 1000));

    const none = await latencies(s, mainHandle, outHandle, COUNT, 0);
    console.log(
      `transition ${TRANSITION}: ${none.values.length} slides ${STEP_MS} ms apart, p50 ${ms(pct(none.values, 50))}, p99 ${ms(pct(none.values, 99))}, max ${ms(none.values.at(-1))}, missed ${none.missing}`,
    );
    console.log(
      `  of which console stamp → payload in the output page: p50 ${ms(pct(none.transport, 50))}, p99 ${ms(pct(none.transport, 99))}`,
    );

    // Park and resume.
    await s.post("/window", { handle: outHandle });
    await s.post("/window", { handle: mainHandle });
    await dispatch(s, "Escape");
    await until(() => s.exec("return !!document.querySelector('[role=alertdialog]');"), "the confirmation");
    const park = await s.execAsync(KEY_THEN_POLL, ["Enter", label, { visible: false, width: 64, height: 64 }]);
    console.log(`park: ${ms(park.t - park.t0)} from Enter to hidden at 64 × 64`);
    await new Promise((r) => setTimeout(r, 1500)); // the parked page reloads itself once
    await s.post("/window", { handle: outHandle });
    const parkedOrigin = await s.exec(WATCH_OUTPUT_AND_ARRIVALS);
    await s.post("/window", { handle: mainHandle });
    const resume = await s.execAsync(KEY_THEN_POLL, ["Enter", label, { visible: true }]);
    await s.post("/window", { handle: outHandle });
    await until(
      async () => (await s.exec("return window.__commits.at(-1)?.text;")) === lineOf(COUNT),
      "text after the resume",
      10000,
    );
    const resumed = await s.exec("return { origin: performance.timeOrigin, t: window.__commits.at(-1).t };");
    console.log(
      `resume: ${ms(resume.t - resume.t0)} from Enter to shown, ${ms(resumed.t - resume.t0)} to the text; page reloaded: ${resumed.origin !== parkedOrigin}`,
    );
    await s.post("/window", { handle: mainHandle });

    // Memory with two live outputs: the second preset's tab, then Enter.
    await s.exec("document.querySelector('[role=tab][data-preset-id=\"pr-two\"]').click(); return true;");
    await new Promise((r) => setTimeout(r, 300));
    await dispatch(s, "Enter");
    await until(
      async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes("output-pr-two"),
      "the second output",
      15000,
    );
    const outputs = (await bridgeOk(s, "plugin:window|get_all_windows")).filter((l) => l.startsWith("output-"));
    await new Promise((r) => setTimeout(r, 3000));
    const [program] = programPids(driver);
    // The pages collect their garbage when they please: the lowest of 10 samples a second apart.
    let memory = programMemory(program);
    for (let i = 0; i < 9; i++) {
      await new Promise((r) => setTimeout(r, 1000));
      const m = programMemory(program);
      if (m.totalKb < memory.totalKb) memory = m;
    }
    const total = memory.totalKb;
    const pids = memory.parts.map((p) => p.pid);
    const parts = memory.parts
      .map((p) => `${p.name} ${p.pid}: ${(p.kb / 1024).toFixed(0)} / ${(p.privateKb / 1024).toFixed(0)}`)
      .join(", ");
    console.log(
      `memory: ${(total / 1024).toFixed(0)} MB PSS, ${(memory.privateKb / 1024).toFixed(0)} MB private over ${pids.length} processes (PSS / private: ${parts}); output windows: ${outputs.join(", ")}`,
    );
  } finally {
    await teardown(run);
  }
}

// ---- real keys ------------------------------------------------------------------------------
// 20 key presses 400 ms apart through the driver's key actions (ArrowDown and ArrowUp in turn, so
// every key changes the text), on the built-in hymn with the live panel mounted. Two roads: the
// key in the console with a floating output live, and the key in a full-screen ("current-screen")
// output. Each key is stamped where it is dispatched; the hops are the console receiving the
// output's "output-key", the console sending the payload, the payload reaching the output page
// and the DOM commit of the new text there.
const HYMN = "الرب راعي فلا يعوزني شيء";
const KEYS = 20;
const KEY_GAP_MS = 400;
const WD_KEY = { Enter: "\uE007", ArrowUp: "\uE013", ArrowDown: "\uE015" };

function prepareKeys(target, transition) {
  return (root) => {
    writeFile(
      root,
      "settings.json",
      presetSettings(
        [
          floatingPreset("pr-keys", "المسرح", {
            screenTarget: target,
            // ZLM_BENCH_NO_VIDEO=1: the template's background video hidden, to see what its painting costs.
            ...(process.env.ZLM_BENCH_NO_VIDEO === "1" ? { layerVisibility: { bg: false } } : {}),
          }),
        ],
        { transitionType: transition },
      ),
    );
  };
}

// Every page: its key-downs (capture, before the program's own listeners) and, in the console,
// the "output-key" events it receives and the "live-content" payloads it sends.
const STAMP_PAGE = `
  const now = () => performance.timeOrigin + performance.now();
  window.__keys = []; window.__outputKeys = []; window.__sent = [];
  if (!window.__stampHook) {
    window.__stampHook = true;
    window.addEventListener('keydown', (e) => window.__keys.push({ key: e.key, t: now() }), true);
    const z = window.__ZLM__;
    const orig = z.dispatch;
    z.dispatch = (e, p, t) => {
      if (e === 'output-key') window.__outputKeys.push({ key: p && p.key, t: now() });
      return orig(e, p, t);
    };
    const note = (body) => {
      try {
        const a = typeof body === 'string' ? JSON.parse(body) : body;
        const args = a && a.args ? a.args : a;
        if (args && args.event === 'live-content') window.__sent.push({ text: String((args.payload && args.payload.content) || '').trim(), t: now() });
      } catch {}
    };
    const f = window.fetch;
    window.fetch = function (url, init) { if (init && typeof init.body === 'string') note(init.body); return f.apply(this, arguments); };
    if (typeof z.post === 'function') { const p = z.post; z.post = function (c, a) { note(a); return p.apply(this, arguments); }; }
  }
  return true;`;

async function pressKeys(s, keys) {
  const actions = [];
  for (const k of keys)
    actions.push({ type: "keyDown", value: WD_KEY[k] ?? k }, { type: "keyUp", value: WD_KEY[k] ?? k });
  await s.post("/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

// The bridge alone, with the output on screen: round trips of a no-op call from the console
// (through the page channel and through the request path), and small events from the console to
// the output page, stamped on both sides. Calls one after another; events 20 ms apart.
const ROUND_TRIPS = `
  const [n, done] = arguments;
  const z = window.__ZLM__;
  const viaFetch = () => fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': 'plugin:app|version', 'Content-Type': 'application/json' }, body: '{}' }).then((r) => r.text());
  (async () => {
    const channel = [], request = [];
    for (let i = 0; i < n; i++) {
      let t = performance.now();
      if (z.post) { await z.post('plugin:app|version', '{}'); channel.push(performance.now() - t); }
      t = performance.now();
      await viaFetch();
      request.push(performance.now() - t);
    }
    done({ channel, request });
  })();`;
const PINGS = `
  const [n, label, done] = arguments;
  const z = window.__ZLM__;
  const call = (args) => z.post ? z.post('plugin:event|emit_to', JSON.stringify(args)) : fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': 'plugin:event|emit_to', 'Content-Type': 'application/json' }, body: JSON.stringify(args) });
  let i = 0;
  const tick = () => {
    call({ target: label, event: 'bench-ping', payload: { i, t: performance.timeOrigin + performance.now() } });
    if (++i < n) setTimeout(tick, 20); else setTimeout(() => done(true), 300);
  };
  tick();`;
const CATCH_PINGS = `
  window.__pings = [];
  const z = window.__ZLM__, orig = z.dispatch;
  z.dispatch = (e, p, t) => {
    if (e === 'bench-ping') { window.__pings.push({ sent: p.t, at: performance.timeOrigin + performance.now() }); return; }
    return orig(e, p, t);
  };
  return true;`;

/** The host's stamps of one event (ZLM_EVENT_TRACE): "in" from the sending page, "out" handed to
 *  the target's view, "ran" when the target's script engine has run it; in order of arrival. */
function hostStamps(driver, from, event) {
  const lines = driver.log.slice(from).join("").split("\n");
  const out = { in: [], out: [], ran: [] };
  for (const line of lines) {
    const m = /^zlm-trace (in|out|ran) ([\d.]+) \S+ (\S+)$/.exec(line.trim());
    if (m && m[3] === event) out[m[1]].push(Number(m[2]));
  }
  return out;
}

async function bridgeFigures(s, mainHandle, outHandle, label, where, driver) {
  const q = (l) => {
    const v = [...l].sort((a, b) => a - b);
    return v.length ? `p50 ${ms(pct(v, 50))}, p99 ${ms(pct(v, 99))}, max ${ms(v.at(-1))}` : "none";
  };
  await s.post("/window", { handle: mainHandle });
  const rt = await s.execAsync(ROUND_TRIPS, [300]);
  await s.post("/window", { handle: outHandle });
  await s.exec(CATCH_PINGS);
  await s.post("/window", { handle: mainHandle });
  const logFrom = driver.log.length;
  await s.execAsync(PINGS, [150, label]);
  await s.post("/window", { handle: outHandle });
  const caught = await s.exec("const l = window.__pings; window.__pings = []; return l;");
  const pings = caught.map((p) => p.at - p.sent);
  console.log(
    `bridge with a ${where}: no-op round trip through the channel ${q(rt.channel)}; as a request ${q(rt.request)}`,
  );
  console.log(`  event from the console to the output page: ${q(pings)} (${pings.length} of 150)`);
  const host = hostStamps(driver, logFrom, "bench-ping");
  if (host.in.length === caught.length && host.out.length === caught.length) {
    const hop = (a, b) => q(a.map((t, i) => b[i] - t));
    const sent = caught.map((p) => p.sent);
    const at = caught.map((p) => p.at);
    console.log(`  of which console → host ${hop(sent, host.in)}; in the host ${hop(host.in, host.out)}`);
    console.log(
      `  host → output page ${hop(host.out, at)}; its script run → its answer to the host ${hop(at, host.ran)}`,
    );
  }
}

const firstAfter = (list, t, text) => list.find((e) => e.t >= t && (text === undefined || e.text === text));

async function realKeys(target, transition) {
  const run = await startProgram({ prepare: prepareKeys(target, transition) });
  try {
    const { s } = run;
    await s.post("/timeouts", { script: 60000 });
    // A church's console, past its first start.
    await finishOnboarding(s);
    await until(
      () =>
        s.exec(
          "return !!document.querySelector('[data-testid=live-control-panel]') && [...document.querySelectorAll('[data-song-id]')].some((r) => r.innerText.includes(arguments[0]));",
          [HYMN],
        ),
      "the panel and the hymn",
      20000,
    );
    await new Promise((r) => setTimeout(r, 1500));
    const mainHandle = await switchToLabel(s, "main");
    await s.exec(
      "[...document.querySelectorAll('[data-song-id]')].find((r) => r.innerText.includes(arguments[0])).querySelector('button').click(); return true;",
      [HYMN],
    );
    await until(
      () => s.exec("const b = document.querySelector(\"[data-vindex='0'] button\"); if (b) b.click(); return !!b;"),
      "slide 1",
    );
    const texts = await until(
      () =>
        s.exec(
          "const l = [...document.querySelectorAll('[data-vindex]')]; return l.length > 1 ? l.slice(0, 2).map((e) => e.innerText.trim().replace(/^\\d+\\s*/, '')) : null;",
        ),
      "two slides",
    );
    await s.exec(STAMP_PAGE);
    // The clicked slide button would take the keys for itself.
    await s.exec("document.activeElement?.blur(); return true;");
    await pressKeys(s, ["Enter"]);
    const label = "output-pr-keys";
    await until(async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes(label), "the output", 15000);
    const outHandle = await switchToLabel(s, label, 15000);
    await until(() => s.exec("return !!document.querySelector('[data-output-page]');"), "the output page", 15000);
    await s.exec(WATCH_OUTPUT_AND_ARRIVALS);
    await until(
      async () => (await s.exec("return window.__commits.length;")) > 0,
      "the first slide in the output",
      15000,
    );
    await s.exec(STAMP_PAGE);
    await bridgeFigures(
      s,
      mainHandle,
      outHandle,
      label,
      target === "current-screen" ? "full-screen output" : "floating output",
      run.driver,
    );
    // The key goes to the console (floating) or to the output itself (full screen).
    const keyHandle = target === "current-screen" ? outHandle : mainHandle;
    // The console's paint counter is read from the console's own window.
    await s.post("/window", { handle: mainHandle });
    const watch = await watchConsole(s, programPids(run.driver)[0]);
    await s.post("/window", { handle: keyHandle });
    await new Promise((r) => setTimeout(r, 1000));
    for (let i = 0; i < KEYS; i++) {
      await pressKeys(s, [i % 2 === 0 ? "ArrowDown" : "ArrowUp"]);
      await new Promise((r) => setTimeout(r, KEY_GAP_MS));
    }
    await new Promise((r) => setTimeout(r, 500));
    // ZLM_BENCH_SHOT=<name>: the screen as the congregation sees it, after the last key.
    if (process.env.ZLM_BENCH_SHOT)
      screenshot(run.xvfb.display, `${process.env.ZLM_BENCH_SHOT}-${target}-${transition}`);
    await s.post("/window", { handle: mainHandle });
    const watched = await watch.stop();
    await s.post("/window", { handle: outHandle });
    const out = await s.exec("return { keys: window.__keys, commits: window.__commits, arrivals: window.__arrivals };");
    await s.post("/window", { handle: mainHandle });
    const con = await s.exec("return { keys: window.__keys, outputKeys: window.__outputKeys, sent: window.__sent };");
    // Payload content and layer text can differ in spacing; compare trimmed, whitespace folded.
    const fold = (t) => String(t).replace(/\s+/g, " ").trim();
    const arrivals = out.arrivals.map((a) => ({ ...a, text: fold(a.text) }));
    const commits = out.commits.map((c) => ({ ...c, text: fold(c.text) }));
    const sent = con.sent.map((c) => ({ ...c, text: fold(c.text) }));
    const keyStamps = (target === "current-screen" ? out.keys : con.keys).filter((k) => k.key.startsWith("Arrow"));
    const hops = { total: [], toConsole: [], toSent: [], transport: [], render: [] };
    let missed = 0;
    keyStamps.forEach((k, i) => {
      const want = fold(texts[i % 2 === 0 ? 1 : 0]);
      const c = firstAfter(commits, k.t, want);
      if (!c) return void missed++;
      hops.total.push(c.t - k.t);
      // Pages stamp with their own time origins, which may be a few ms apart: each hop looks from
      // shortly before the key (the same text was last sent two keys, 800 ms, earlier).
      const since = k.t - 100;
      let from = k.t;
      if (target === "current-screen") {
        const ok = con.outputKeys.find((e) => e.t >= since && e.key === k.key);
        if (ok) (hops.toConsole.push(ok.t - k.t), (from = ok.t));
      }
      const sn = firstAfter(sent, since, want);
      const ar = firstAfter(arrivals, since, want);
      if (sn) hops.toSent.push(sn.t - from);
      if (sn && ar) hops.transport.push(ar.t - sn.t);
      if (ar) hops.render.push(c.t - ar.t);
    });
    const sum = (l) => {
      const v = [...l].sort((a, b) => a - b);
      return v.length ? `median ${ms(pct(v, 50))}, worst ${ms(v.at(-1))}` : "none";
    };
    const where = target === "current-screen" ? "key in the full-screen output" : "key in the console, floating output";
    console.log(
      `real keys, ${where}, "${transition}": ${hops.total.length} of ${keyStamps.length} keys → new text: ${sum(hops.total)}${missed ? `, missed ${missed}` : ""}`,
    );
    if (target === "current-screen") console.log(`  output key → console: ${sum(hops.toConsole)}`);
    console.log(`  → payload sent: ${sum(hops.toSent)}`);
    console.log(`  sent → arrived in the output: ${sum(hops.transport)}`);
    console.log(`  arrived → committed: ${sum(hops.render)}`);
    console.log(`  meanwhile ${watched}`);
  } finally {
    await teardown(run);
  }
}

const stopLoad = await startLoad();
try {
  if (process.env.ZLM_BENCH_ONLY !== "keys") await synthetic();
  if (process.env.ZLM_BENCH_ONLY !== "synthetic") {
    // ZLM_BENCH_ROADS=floating,full,rise picks some of the three roads.
    const roads = (process.env.ZLM_BENCH_ROADS || "floating,full,rise").split(",");
    if (roads.includes("floating")) await realKeys("external-window", "none");
    if (roads.includes("full")) await realKeys("current-screen", "none");
    if (roads.includes("rise")) await realKeys("current-screen", "rise");
  }
} finally {
  await stopLoad();
}
