// A service in minutes on the real program: two outputs live, phones on the LAN remote, slide
// changes by key in the console, song changes and Bible chapters from a phone, screen-mode
// changes by key (dispatched in the page, or real ones through the X server). Counts each change
// at every hop: what the console sent each output, what the output received and what it drew;
// for each arrow, whether the console took it. Also key to text latencies, the program's memory
// and the console's counts of subscriptions and listeners, after a warm-up and at the end.
import { execFile } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import {
  bridgeOk,
  finishOnboarding,
  freeLanPort,
  programPids,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "./harness.mjs";
import { xdo } from "./fileChooser.mjs";
import { filesDir, floatingPreset, inWindow, presetSettings, webConstant, writeFile } from "./page.mjs";

export const lineOf = (song, i) => `الترنيمة ${song + 1} السطر ${i + 1}`;

export function prepareService(root, { songs, lines }) {
  mkdirSync(filesDir(root), { recursive: true });
  const db = Array.from({ length: songs }, (_, k) => ({
    id: `s${8000 + k}`,
    title: `ترنيمة الخدمة ${k + 1}`,
    verses: Array.from({ length: lines }, (_, i) => [lineOf(k, i)]),
  }));
  writeFileSync(join(filesDir(root), "songs_db.json"), JSON.stringify({ version: 1, songs: db }));
  writeFile(
    root,
    "settings.json",
    presetSettings([floatingPreset("pr-a", "الأولى"), floatingPreset("pr-b", "الثانية")], { remoteEnabled: true }),
  );
}

// In an output page: each payload's text as it arrives from the host (window.__got), each
// new main text, stamped at its DOM commit (window.__seen), and each time the black screen came
// or went (window.__flips, never reset; window.__black its state now).
const WATCH = `
  // Only once the page has drawn a slide: before, its start may still set the dispatch anew.
  const first = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
  if (!window.__ZLM__ || !first || !first.innerText.trim()) return false;
  window.__seen = [];
  window.__flips ??= 0;
  if (!window.__got) {
    window.__got = [];
    const deliver = window.__ZLM__.dispatch;
    window.__ZLM__.dispatch = (e, p, t) => {
      if (e === 'live-content') window.__got.push(p && typeof p.content === 'string' ? p.content : '');
      return deliver(e, p, t);
    };
  }
  let last = null;
  const read = () => {
    const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
    const text = el ? el.innerText.trim() : '';
    if (text && text !== last) { last = text; window.__seen.push([text, performance.timeOrigin + performance.now()]); }
    const black = !!document.querySelector('[data-output-page] [data-black-screen]');
    if (window.__black !== undefined && black !== window.__black) window.__flips++;
    window.__black = black;
  };
  if (!window.__watching) { window.__watching = true; new MutationObserver(read).observe(document.documentElement, { subtree: true, childList: true, characterData: true }); }
  read();
  return true;`;
// Every wait here is for something that must come; its ceiling only bounds a hang.
const HANG_MS = 120_000;
const TAKE = "const l = [window.__seen, window.__got]; window.__seen = []; window.__got = []; return l;";

// In the console: what it sent each output (window.__sent: [label, text, time]) and, for each
// key-down, its time and whether it made the console send anything (window.__keys).
const CONSOLE_WATCH = `
  if (!window.__sent) {
    window.__sent = [];
    window.__keys = [];
    const post = window.__ZLM__.post;
    window.__ZLM__.post = (c, a) => {
      if (c === 'plugin:event|emit_to') {
        const x = JSON.parse(a);
        if (x.event === 'live-content') {
          window.__sent.push([x.target, x.payload.content, performance.timeOrigin + performance.now()]);
          window.__lastText = x.payload.content;
        }
      }
      return post(c, a);
    };
    let before = 0;
    let at = 0;
    let text = null;
    // Capture on the window runs before the console's own listener, the bubbling one after it. A
    // key changed the slide when it sent another text (a resend of the same payload is counted apart).
    window.addEventListener('keydown', () => { at = performance.timeOrigin + performance.now(); before = window.__sent.length; text = window.__lastText; }, true);
    window.addEventListener('keydown', (e) => {
      if (!at) return;
      const sent = window.__sent.slice(before);
      window.__keys.push([e.key, at, sent.some((x) => x[1] !== text), performance.timeOrigin + e.timeStamp, sent.length > 0]);
      at = 0;
    });
  }
  return true;`;
const CONSOLE_TAKE = "const l = [window.__sent, window.__keys]; window.__sent = []; window.__keys = []; return l;";

// In the console: n key-downs `gap` ms apart, dispatched where a real key lands.
const KEYS = `
  const [n, gap, key, done] = arguments;
  let i = 0;
  const tick = () => {
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    if (++i < n) setTimeout(tick, gap); else setTimeout(() => done(true), 300);
  };
  tick();`;
const pressX = (display, args) =>
  new Promise((resolve, reject) =>
    execFile("xdotool", args, { env: { ...process.env, DISPLAY: display } }, (err) => (err ? reject(err) : resolve())),
  );
const KEY = (key, ctrl = false) =>
  `window.dispatchEvent(new KeyboardEvent('keydown', { key: ${JSON.stringify(key)}, ctrlKey: ${ctrl}, bubbles: true, cancelable: true })); return true;`;

/** A phone: the LAN remote's WebSocket with the PIN; counts what it receives. */
async function phone(port, pin) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/ws?pin=${pin}`);
  // state: the last full state (RemoteInitialState) the phone received
  const p = { ws, received: 0, closed: false, state: null };
  ws.addEventListener("message", (e) => {
    p.received++;
    try {
      const m = JSON.parse(String(e.data));
      if (m && typeof m === "object" && m.type === "initial") p.state = m;
    } catch {}
  });
  ws.addEventListener("close", (e) => {
    p.closed = true;
    p.closedBy = { code: e.code, reason: e.reason, at: new Date().toISOString() };
  });
  await new Promise((resolve, reject) => {
    ws.addEventListener("open", resolve, { once: true });
    ws.addEventListener("error", reject, { once: true });
  });
  p.send = (cmd) => ws.send(JSON.stringify(cmd));
  // As the phone page does: a phone that connects asks for the full state itself.
  p.send({ cmd: "request-state" });
  return p;
}

/** The texts of `want` that `texts` lacks in that order (other texts may come between). */
function missingFrom(want, texts) {
  let at = 0;
  const missing = [];
  for (const w of want) {
    const found = texts.indexOf(w, at);
    if (found < 0) missing.push(w);
    else at = found + 1;
  }
  return missing;
}

// The console's step guard: a slide step this soon after the last one taken is dropped. A key
// is judged by when it was pressed, unless it waited longer than the store believes a key's
// age: then by when it was handled.
const STORE = "content/store/slices/songs.ts";
export const SLIDE_STEP_MS = webConstant(STORE, "SLIDE_STEP_GUARD_MS");
const SLIDE_STEP_MAX_AGE_MS = webConstant(STORE, "SLIDE_STEP_MAX_AGE_MS");

export async function runService({
  songs,
  lines,
  batches,
  perBatch,
  phones,
  gapMs,
  modeEvery,
  bibleEvery,
  memory,
  realKeys = false,
}) {
  const lanPort = await freeLanPort();
  const run = await startProgram({
    args: [`--lan-port=${lanPort}`],
    prepare: (root) => prepareService(root, { songs, lines }),
  });
  const { s, driver } = run;
  try {
    await s.post("/timeouts", { script: 600000 });
    await finishOnboarding(s).catch(() => false);
    await switchToLabel(s, "main");
    await until(
      () => s.exec("return document.querySelectorAll('[data-testid=hymn-list] [data-nav-index]').length > 0;"),
      "songs",
      HANG_MS,
    );
    const pin = await bridgeOk(s, "get_remote_pin");
    const ph = [];
    for (let i = 0; i < phones; i++) ph.push(await phone(lanPort, pin));
    const control = ph[0];

    let outs = null;
    const selectSong = async (k) => {
      // One command: it switches the song and the column and selects the first slide (a second
      // command arriving late would move the selection under the keys).
      control.send({ cmd: "select-slide", songId: `s${8000 + k}`, originalIndex: 0 });
      await until(
        () =>
          s
            .exec("return document.querySelector('[data-testid=song-title]')?.textContent ?? '';")
            .then((t) => t.includes(`ترنيمة الخدمة ${k + 1}`)),
        `song ${k + 1}`,
      );
      if (!outs) return;
      // The phone's commands are applied in order: the song's first slide on air means both are.
      await until(
        () =>
          inWindow(
            s,
            "output-pr-a",
            "const l = window.__seen; return l.length > 0 && l[l.length - 1][0] === arguments[0];",
            [lineOf(k, 0)],
          ),
        `song ${k + 1} on air`,
      );
    };
    // Both presets live: the first with Enter, the second from its tab.
    await selectSong(0);
    await s.exec(KEY("Enter"));
    await until(
      async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes("output-pr-a"),
      "output a",
      HANG_MS,
    );
    await s.exec("document.querySelector('[role=tab][data-preset-id=\"pr-b\"]').click(); return true;");
    await until(
      () =>
        s.exec(
          "return document.querySelector('[role=tab][data-preset-id=\"pr-b\"]')?.getAttribute('aria-selected') === 'true';",
        ),
      "tab b",
    );
    await s.exec(KEY("Enter"));
    await until(
      async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes("output-pr-b"),
      "output b",
      HANG_MS,
    );
    outs = {};
    for (const label of ["output-pr-a", "output-pr-b"]) {
      outs[label] = label;
      await until(() => inWindow(s, label, WATCH), `watching ${label}`);
    }

    await until(() => s.exec(CONSOLE_WATCH), "watching the console");

    const labels = Object.keys(outs);
    // What the console sent each output (a text repeated in a row counts once), what each output
    // received from the host and what it drew; the console's arrow key-downs.
    const sent = Object.fromEntries(labels.map((l) => [l, []]));
    const got = Object.fromEntries(labels.map((l) => [l, []]));
    const seen = Object.fromEntries(labels.map((l) => [l, []]));
    const lastSent = {};
    let arrows = [];
    const latency = [];
    await until(() => control.state, "the first phone's full state", HANG_MS);
    const bookName = control.state.bibleBooks?.[0]?.name ?? null;
    let modeChanges = 0;
    let bibleOpened = 0;
    const wrongSteps = [];
    /** Waits until the script answers true in every output. */
    const onOutputs = async (script, what) => {
      for (const label of labels) await until(() => inWindow(s, label, script), `${what} in ${label}`, HANG_MS);
    };
    const collectConsole = async () => {
      const [s1, k1] = await s.exec(CONSOLE_TAKE);
      for (const [label, text] of s1) {
        if (!sent[label] || !text || text === lastSent[label]) continue;
        lastSent[label] = text;
        sent[label].push(text);
      }
      const batch = k1
        .filter(([key]) => key === "ArrowDown")
        .map(([, at, changed, pressed, sentAny]) => ({ at, changed, pressed, resent: sentAny && !changed }));
      arrows.push(...batch);
      return batch;
    };
    const collect = async () => {
      for (const label of labels) {
        const [s1, g1] = await inWindow(s, label, TAKE);
        seen[label].push(...s1);
        got[label].push(...g1);
      }
      await collectConsole();
    };
    const snapshot = async () => {
      await collect();
      const [pid] = programPids(driver);
      let m = memory ? memory(pid) : null;
      // the pages collect garbage when they please: the lowest of a few samples
      for (let i = 0; memory && i < 4; i++) {
        await new Promise((r) => setTimeout(r, 500));
        const again = memory(pid);
        if (again.totalKb < m.totalKb) m = again;
      }
      const counts = await s.exec("return window.__ZLM__.counts();");
      const host = await bridgeOk(s, "shell:listener_count");
      return {
        memory: m,
        counts: { ...counts, ...host },
        phonesOpen: ph.filter((p) => !p.closed).length,
        phonesClosed: ph.filter((p) => p.closed).map((p) => p.closedBy),
      };
    };
    // Real keys come through the X server to the focused console window (WebDriver's own key
    // actions wait for each key's handling and cannot come faster than about 70 ms apart).
    let consoleWindow = null;
    const pressArrows = async (n) => {
      if (!realKeys) return s.execAsync(KEYS, [n, gapMs, "ArrowDown"]);
      consoleWindow ??= xdo(run.xvfb.display, "search", "--onlyvisible", "--name", "^Zelmora$").split("\n")[0];
      xdo(run.xvfb.display, "windowfocus", "--sync", consoleWindow);
      // Not a blocking call: the phones of this process keep reading meanwhile.
      await pressX(run.xvfb.display, ["key", "--delay", String(gapMs), ...Array(n).fill("Down")]);
      // Keys queued behind a busy page still come: wait for them, or one would step the next song.
      await until(
        () => s.exec("return window.__keys.filter((k) => k[0] === 'ArrowDown').length >= arguments[0];", [n]),
        "the arrows handled",
        HANG_MS,
      );
    };

    let warm = null;
    let lastChange = -Infinity;
    let unexplained = [];
    let gaps = { pressed: [], handled: [] };
    const warmBatches = Math.max(1, Math.floor(batches / 10));
    for (let b = 0; b < batches + warmBatches; b++) {
      const k = b % songs;
      if (b > 0) await selectSong(k);
      if (modeEvery && b % modeEvery === modeEvery - 1) {
        // black, then back to the slide: two mode changes, each drawn by both outputs
        await s.exec(KEY("1", true));
        await onOutputs("return window.__black === true;", "the black screen");
        await s.exec(KEY("3", true));
        await onOutputs("return window.__black === false;", "the slide back from black");
        modeChanges += 2;
      }
      if (bibleEvery && bookName && b % bibleEvery === bibleEvery - 1) {
        control.send({ cmd: "bible-chapter", bookName, chapter: 1 });
        bibleOpened++;
        await until(
          () =>
            s
              .exec("return document.querySelector('[data-testid=song-title]')?.textContent ?? '';")
              .then((t) => !t.includes("ترنيمة الخدمة")),
          "the Bible chapter",
        );
        await selectSong(k);
      }
      await collect();
      const from = Object.fromEntries(labels.map((l) => [l, seen[l].length]));
      await pressArrows(perBatch);
      const batchKeys = await collectConsole();
      // The console's last text on air before the next song, however slow the output: a change
      // lost on its way ends the run here.
      for (const label of labels) {
        await until(
          () => inWindow(s, label, "return window.__seen.some((e) => e[0] === arguments[0]);", [lastSent[label]]),
          `batch ${b + 1}'s last slide in ${label}`,
          HANG_MS,
        );
      }
      await collect();
      // The store drops a step pressed less than SLIDE_STEP_MS after the one it took (the page's
      // time stamps have 1 ms steps; a key older than the store believes counts from its
      // handling); every other arrow moves one slide on, so the j-th arrow that changed
      // something shows line j.
      const byText = new Map(seen["output-pr-a"].map(([t, at]) => [t, at]));
      let j = 0;
      for (let i = 1; i < batchKeys.length; i++) {
        gaps.pressed.push(batchKeys[i].pressed - batchKeys[i - 1].pressed);
        gaps.handled.push(batchKeys[i].at - batchKeys[i - 1].at);
      }
      for (const key of batchKeys) {
        const waited = key.at - key.pressed;
        const when = waited > SLIDE_STEP_MAX_AGE_MS ? key.at : key.pressed;
        const gap = when - lastChange;
        if (key.changed ? gap < SLIDE_STEP_MS - 1 : gap > SLIDE_STEP_MS + 1)
          unexplained.push({
            gap,
            changed: key.changed,
            waited,
            ...(process.env.ZLM_DEBUG
              ? {
                  before: batchKeys
                    .slice(0, batchKeys.indexOf(key))
                    .slice(-4)
                    .map((x) => [x.pressed - key.pressed, x.at - key.at, x.changed]),
                }
              : {}),
          });
        if (!key.changed) continue;
        lastChange = when;
        const at = byText.get(lineOf(k, ++j));
        if (at !== undefined && b >= warmBatches) latency.push(at - key.pressed);
      }
      // Each output drew the line of every step the console took, in order, and ends the batch on
      // the last one (a skipped, repeated or backward step shows here).
      const steps = Array.from({ length: j }, (_, i) => lineOf(k, i + 1));
      for (const label of labels) {
        const drawn = seen[label].slice(from[label]).map(([t]) => t);
        const missing = missingFrom(steps, drawn);
        const ends = j === 0 || drawn.at(-1) === steps.at(-1);
        if (missing.length || !ends) wrongSteps.push({ batch: b, label, missing, last: drawn.at(-1) ?? null });
      }
      if (b === warmBatches - 1) {
        warm = await snapshot();
        for (const l of labels) ((sent[l] = []), (got[l] = []), (seen[l] = []));
        arrows = [];
        gaps = { pressed: [], handled: [] };
        unexplained = [];
      }
    }
    const end = await snapshot();
    // Every change reached both outputs, in order (other texts, such as a Bible verse, may come
    // between): counted on its way in from the host and where it was drawn.
    const lost = {};
    const undelivered = {};
    for (const label of labels) {
      const drawn = missingFrom(
        sent[label],
        seen[label].map(([t]) => t),
      );
      lost[label] = drawn.length;
      undelivered[label] = missingFrom(sent[label], got[label]).length;
      if (process.env.ZLM_DEBUG && drawn.length)
        console.error(label, "missing", JSON.stringify(drawn), JSON.stringify(seen[label].map(([t]) => t)));
    }
    const keys = {
      pressed: arrows.length,
      changes: arrows.filter((a) => a.changed).length,
      dropped: arrows.filter((a) => !a.changed).length,
      resent: arrows.filter((a) => a.resent).length,
      unexplained,
      gaps: { pressed: gaps.pressed.sort((a, b) => a - b), handled: gaps.handled.sort((a, b) => a - b) },
      arrows,
    };
    const modesDrawn = {};
    for (const label of labels) modesDrawn[label] = await inWindow(s, label, "return window.__flips;");
    for (const p of ph) p.ws.close();
    return {
      wrongSteps,
      modesDrawn,
      warm,
      end,
      lost,
      undelivered,
      keys,
      sent: Object.fromEntries(labels.map((l) => [l, sent[l].length])),
      latency,
      changes: keys.changes,
      songChanges: batches,
      modeChanges,
      bibleOpened,
      phones,
    };
  } finally {
    await teardown(run);
  }
}
