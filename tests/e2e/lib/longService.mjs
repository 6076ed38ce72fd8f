// A service in minutes on the real program: two outputs live, phones on the LAN remote, slide
// changes by key in the console, song changes and Bible chapters from a phone, screen-mode
// changes by key. Records what each output committed, key to text latencies, the program's
// memory and the console's counts of subscriptions and listeners, after a warm-up and at the end.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import {
  bridgeOk,
  finishOnboarding,
  freePort,
  programPids,
  startProgram,
  switchToLabel,
  teardown,
  until,
} from "./harness.mjs";
import { filesDir, floatingPreset, presetSettings, writeFile } from "./page.mjs";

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

// In an output page: each new main text, stamped at its DOM commit.
const WATCH = `
  window.__seen = [];
  let last = null;
  const read = () => {
    const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
    const text = el ? el.innerText.trim() : '';
    if (text && text !== last) { last = text; window.__seen.push([text, performance.timeOrigin + performance.now()]); }
  };
  if (!window.__watching) { window.__watching = true; new MutationObserver(read).observe(document.documentElement, { subtree: true, childList: true, characterData: true }); }
  read();
  return true;`;
const TAKE = "const l = window.__seen; window.__seen = []; return l;";

// In the console: n key-downs `gap` ms apart, each stamped before it is dispatched.
const KEYS = `
  const [n, gap, key, done] = arguments;
  const stamps = [];
  let i = 0;
  const tick = () => {
    stamps.push(performance.timeOrigin + performance.now());
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    if (++i < n) setTimeout(tick, gap); else setTimeout(() => done(stamps), 300);
  };
  tick();`;
const KEY = (key, ctrl = false) =>
  `window.dispatchEvent(new KeyboardEvent('keydown', { key: ${JSON.stringify(key)}, ctrlKey: ${ctrl}, bubbles: true, cancelable: true })); return true;`;

/** A phone: the LAN remote's WebSocket with the PIN; counts what it receives. */
async function phone(port, pin) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/ws?pin=${pin}`);
  const p = { ws, received: 0, closed: false, state: null };
  ws.addEventListener("message", (e) => {
    p.received++;
    try {
      const m = JSON.parse(String(e.data));
      if (m && !p.state && typeof m === "object") p.state = m;
    } catch {}
  });
  ws.addEventListener("close", () => (p.closed = true));
  await new Promise((resolve, reject) => {
    ws.addEventListener("open", resolve, { once: true });
    ws.addEventListener("error", reject, { once: true });
  });
  p.send = (cmd) => ws.send(JSON.stringify(cmd));
  return p;
}

export async function runService({ songs, lines, batches, perBatch, phones, gapMs, modeEvery, bibleEvery, memory }) {
  const lanPort = await freePort();
  const run = await startProgram({
    args: [`--lan-port=${lanPort}`],
    prepare: (root) => prepareService(root, { songs, lines }),
  });
  const { s, driver } = run;
  try {
    await s.post("/timeouts", { script: 600000 });
    await finishOnboarding(s).catch(() => false);
    const main = await switchToLabel(s, "main");
    await until(
      () => s.exec("return document.querySelectorAll('[data-testid=hymn-list] [data-nav-index]').length > 0;"),
      "songs",
      20000,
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
      await s.post("/window", { handle: outs["output-pr-a"] });
      await until(
        () =>
          s.exec("const l = window.__seen; return l.length > 0 && l[l.length - 1][0] === arguments[0];", [
            lineOf(k, 0),
          ]),
        `song ${k + 1} on air`,
      );
      await s.post("/window", { handle: main });
    };
    // Both presets live: the first with Enter, the second from its tab.
    await selectSong(0);
    await s.exec(KEY("Enter"));
    await until(
      async () => (await bridgeOk(s, "plugin:window|get_all_windows")).includes("output-pr-a"),
      "output a",
      15000,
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
      15000,
    );
    outs = {};
    for (const label of ["output-pr-a", "output-pr-b"]) {
      outs[label] = await switchToLabel(s, label);
      await until(() => s.exec(WATCH), `watching ${label}`);
    }
    await s.post("/window", { handle: main });

    const expected = { "output-pr-a": [], "output-pr-b": [] };
    const seen = { "output-pr-a": [], "output-pr-b": [] };
    const latency = [];
    const bookName = control.state?.bibleBooks?.[0]?.name ?? control.state?.books?.[0]?.name ?? null;
    let modeChanges = 0;
    let bibleOpened = 0;
    const collect = async () => {
      for (const [label, handle] of Object.entries(outs)) {
        await s.post("/window", { handle });
        seen[label].push(...(await s.exec(TAKE)));
      }
      await s.post("/window", { handle: main });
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
      return { memory: m, counts: { ...counts, ...host }, phonesOpen: ph.filter((p) => !p.closed).length };
    };

    let warm = null;
    const warmBatches = Math.max(1, Math.floor(batches / 10));
    for (let b = 0; b < batches + warmBatches; b++) {
      const k = b % songs;
      if (b > 0) await selectSong(k);
      if (modeEvery && b % modeEvery === modeEvery - 1) {
        // black, then back to the slide: two mode changes
        await s.exec(KEY("1", true));
        await s.exec(KEY("3", true));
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
      const stamps = await s.execAsync(KEYS, [perBatch, gapMs, "ArrowDown"]);
      // The batch's last text on air before the next song: a slow output is waited for, a lost key is not.
      await s.post("/window", { handle: outs["output-pr-a"] });
      await until(
        () => s.exec("return window.__seen.some((e) => e[0] === arguments[0]);", [lineOf(k, perBatch)]),
        "the batch's last slide",
        5000,
      ).catch(() => null);
      await s.post("/window", { handle: main });
      for (const label of Object.keys(expected)) for (let i = 1; i <= perBatch; i++) expected[label].push(lineOf(k, i));
      await collect();
      const byText = new Map(seen["output-pr-a"].map(([t, at]) => [t, at]));
      stamps.forEach((t, i) => {
        const at = byText.get(lineOf(k, i + 1));
        if (at !== undefined && b >= warmBatches) latency.push(at - t);
      });
      if (b === warmBatches - 1) {
        warm = await snapshot();
        for (const label of Object.keys(expected)) ((expected[label] = []), (seen[label] = []));
      }
    }
    const end = await snapshot();
    // Every change reached both outputs, in order (other texts, such as a Bible verse, may come between).
    const lost = {};
    for (const label of Object.keys(expected)) {
      const texts = seen[label].map(([t]) => t);
      let at = 0;
      let missing = 0;
      for (const want of expected[label]) {
        const found = texts.indexOf(want, at);
        if (found < 0) missing++;
        else at = found + 1;
      }
      lost[label] = missing;
      if (process.env.ZLM_DEBUG && missing)
        console.error(
          label,
          "missing",
          JSON.stringify(expected[label].filter((w) => !texts.includes(w))),
          JSON.stringify(texts),
        );
    }
    for (const p of ph) p.ws.close();
    return {
      warm,
      end,
      lost,
      latency,
      changes: batches * perBatch,
      songChanges: batches,
      modeChanges,
      bibleOpened,
      phones,
    };
  } finally {
    await teardown(run);
  }
}
