// WebKit's media deadlock, counted: the program plays videos as in a service (the default template
// live on two floating outputs and in the console's preview, each background looping by its
// element's `loop`), held to two cores with a busy process on each, while every page is pinged
// once a second. Each wrap of a playing video (its time falling back) is one restart. A page that
// has not answered a ping for FREEZE_MS is a freeze: the program's stacks are written (gdb, as
// the suites' hang report does), read for WebKit's media deadlock, and the program is started
// again. Phases: "default" (the built-in 6 s loop), "clip" (a template whose background is a 1 s
// clip made with ffmpeg, six restarts where the built-in loop makes one). Also counted: a page that
// answers while its playing videos' time stands still for five pings (the picture stopped).
//
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/video-freeze.mjs [minutes per phase, default 10]
//   ZLM_FREEZE_CORES=8,9        the two cores (the run re-executes itself under taskset -c)
//   ZLM_FREEZE_DESIGN=loop      loop: the element's own loop; playbin3: the same with
//                               WEBKIT_GST_USE_PLAYBIN3=1 in the program's environment
//   ZLM_FREEZE_PHASES=default,clip
//   ZLM_FREEZE_OUT=<file>       appends one JSON line per phase (to sum several runs)
import { execFileSync, spawn } from "node:child_process";
import { appendFileSync, mkdirSync, readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { defaultTemplate } from "../tests/fixtures/defaultTemplate.mjs";

const CORES = process.env.ZLM_FREEZE_CORES || "0,1";
if (process.env.ZLM_FREEZE_PINNED !== "1") {
  // Everything (Xvfb, the driver, the program and its web processes, the load) inherits the cores.
  const child = spawn(
    "taskset",
    ["-c", CORES, process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)],
    {
      stdio: "inherit",
      env: { ...process.env, ZLM_FREEZE_PINNED: "1" },
    },
  );
  child.on("exit", (code, signal) => process.exit(code ?? (signal ? 1 : 0)));
} else {
  await main();
}

async function main() {
  const { hangStacks, mediaDeadlock, startProgram, teardown, SHOTS_DIR } = await import("../tests/e2e/lib/harness.mjs");
  const { filesDir, floatingPreset, inWindow, presetSettings, writeFile } = await import("../tests/e2e/lib/page.mjs");
  const { consoleWithSongs, goLiveFromTab } = await import("./lib/program.mjs");

  const minutes = Number(process.argv[2] ?? 10);
  const design = process.env.ZLM_FREEZE_DESIGN || "loop";
  const phases = (process.env.ZLM_FREEZE_PHASES || "default,clip").split(",");
  const FREEZE_MS = 10000;
  // pings a playing video's time stands still before it counts as a stopped picture
  const STALL_PINGS = 5;
  let stalls = [];
  const OUTPUTS = ["output-pr-one", "output-pr-two"];
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  if (design === "playbin3") process.env.WEBKIT_GST_USE_PLAYBIN3 = "1";

  // In a page: counts wraps of its videos (a time falling back), and the videos playing.
  const PING = `
    if (!window.__vf) {
      const vf = (window.__vf = { restarts: 0, last: new WeakMap() });
      const saw = (e) => {
        const v = e.target, t = v.currentTime, l = vf.last.get(v);
        if (l !== undefined && t + 0.2 < l) vf.restarts++;
        vf.last.set(v, t);
      };
      document.addEventListener('timeupdate', saw, true);
      document.addEventListener('seeked', saw, true);
    }
    // a loop made without a seek (its time runs on): each pass through the clip counts as a restart
    const [clipSeconds] = arguments;
    const passes = [...document.querySelectorAll('video')]
      .filter((v) => v.currentSrc.startsWith('blob:'))
      .reduce((n, v) => n + Math.floor(v.currentTime / clipSeconds), 0);
    const playing = [...document.querySelectorAll('video')].filter((v) => !v.paused);
    return { restarts: window.__vf.restarts + passes, playing: playing.length, times: playing.map((v) => v.currentTime) };`;

  const stopLoad = (() => {
    const p = spawn("stress-ng", ["--cpu", "2", "--quiet"], { stdio: "ignore" });
    return async () => {
      const ended = new Promise((r) => p.once("exit", r));
      p.kill("SIGTERM");
      await ended;
    };
  })();

  const BUILTIN_LOOP = fileURLToPath(new URL("../web/public/assets/background-videos/loop1.mp4", import.meta.url));
  const clipFile = (root) => join(filesDir(root), "bench-clip.mp4");
  // The default template with the clip as its background (an address of an earlier run's listener,
  // which the program renews to its own as it does for the operator's saved files).
  const clipTemplate = (root) => {
    const { layers } = defaultTemplate();
    const bgUrl = `http://127.0.0.1:1/bench/file${clipFile(root)
      .split("/")
      .map((x) => encodeURIComponent(x))
      .join("/")}`;
    return {
      id: "tpl-clip",
      name: "مقطع",
      layers: [{ ...layers.find((l) => l.id === "bg"), bgUrl }, layers.find((l) => l.id === "txt-main")],
    };
  };
  const prepareFor = (phase) => (root) => {
    const extra = phase === "clip" ? { templateId: "tpl-clip" } : {};
    writeFile(
      root,
      "settings.json",
      presetSettings([floatingPreset("pr-one", "الأولى", extra), floatingPreset("pr-two", "الثانية", extra)]),
    );
    if (phase !== "clip") return;
    writeFile(root, "templates.json", { version: 1, templates: [clipTemplate(root)] });
    // the built-in loop's first second, as the built-in loops are made (H.264, 1280 × 720, 25
    // frames, fragmented MP4)
    execFileSync("ffmpeg", [
      "-loglevel",
      "error",
      "-y",
      "-i",
      BUILTIN_LOOP,
      "-t",
      "1",
      "-an",
      "-c:v",
      "libx264",
      "-pix_fmt",
      "yuv420p",
      "-profile:v",
      "high",
      "-g",
      "50",
      "-movflags",
      "frag_keyframe+empty_moov+default_base_moof",
      clipFile(root),
    ]);
  };

  /** One ping of a page within FREEZE_MS: its answer, or null. */
  async function ping(s, label, phase) {
    const args = [phase === "clip" ? 1 : 6];
    const call = label === "main" ? s.exec(PING, args) : inWindow(s, label, PING, args);
    let timer;
    const late = new Promise((r) => (timer = setTimeout(() => r(null), FREEZE_MS)));
    try {
      return await Promise.race([call.catch((e) => ({ error: String(e?.message ?? e) })), late]);
    } finally {
      clearTimeout(timer);
    }
  }

  /** One program run until the phase's end or a freeze: its restarts and the freeze, if any. */
  async function runOnce(phase, until) {
    const run = await startProgram({ prepare: prepareFor(phase) });
    const counts = { main: 0, [OUTPUTS[0]]: 0, [OUTPUTS[1]]: 0 };
    let freeze = null;
    try {
      const { s } = run;
      const mainHandle = await consoleWithSongs(s);
      await s.exec("document.querySelector('[data-song-id] button')?.click(); return true;");
      for (const [i, label] of OUTPUTS.entries()) {
        await goLiveFromTab(s, ["pr-one", "pr-two"][i], label);
        await s.post("/window", { handle: mainHandle });
      }
      const seen = { main: 0, [OUTPUTS[0]]: 0, [OUTPUTS[1]]: 0 };
      // a page that answers while its playing videos' time stands still: the picture stopped
      const still = {};
      while (Date.now() < until && !freeze) {
        const t0 = Date.now();
        const labels = ["main", ...OUTPUTS];
        const answers = await Promise.all(labels.map((l) => ping(s, l, phase)));
        for (const [i, a] of answers.entries()) {
          const label = labels[i];
          if (a && !a.error) {
            counts[label] = a.restarts;
            const key = a.times.join(",");
            const st = still[label];
            if (a.times.length && st?.key === key) {
              if (++st.pings === STALL_PINGS) stalls.push({ page: label, time: key });
            } else still[label] = { key, pings: 1 };
            seen[label] = Math.max(seen[label], a.playing);
          } else if (!freeze) freeze = { page: label, said: a?.error ?? `no answer in ${FREEZE_MS / 1000} s` };
        }
        await sleep(Math.max(0, 1000 - (Date.now() - t0)));
      }
      if (freeze) {
        const file = hangStacks(s.base);
        const text = file ? readFileSync(file, "utf8") : "";
        freeze.stacks = file;
        freeze.mediaDeadlock = mediaDeadlock(text);
      }
      // a run whose videos never played measured nothing
      for (const label of Object.keys(seen))
        if (!seen[label]) console.log(`  warning: no video played in ${label} (${phase})`);
    } finally {
      await teardown(run).catch(() => {});
    }
    return { restarts: Object.values(counts).reduce((a, b) => a + b, 0), freeze };
  }

  try {
    for (const phase of phases) {
      const t0 = Date.now();
      const until = t0 + minutes * 60000;
      let restarts = 0;
      const freezes = [];
      stalls = [];
      const loadStart = loadavg()[0];
      while (Date.now() < until) {
        const r = await runOnce(phase, until);
        restarts += r.restarts;
        if (r.freeze) {
          freezes.push(r.freeze);
          console.log(
            `  freeze in ${r.freeze.page}: ${r.freeze.said}; media deadlock: ${r.freeze.mediaDeadlock}; stacks ${r.freeze.stacks}`,
          );
        }
      }
      const seconds = (Date.now() - t0) / 1000;
      const per10k = restarts ? (freezes.length / restarts) * 10000 : NaN;
      const result = {
        design,
        phase,
        cores: CORES,
        seconds: Math.round(seconds),
        restarts,
        freezes: freezes.length,
        deadlocks: freezes.filter((f) => f.mediaDeadlock).length,
        stalls: stalls.length,
        per10k,
        load: [loadStart, loadavg()[0]].map((x) => Number(x.toFixed(1))),
        stacks: freezes.map((f) => f.stacks),
      };
      console.log(
        `${design}, ${phase}: ${restarts} restarts in ${Math.round(seconds)} s on cores ${CORES} (+ stress-ng --cpu 2), ` +
          `${freezes.length} freezes (${result.deadlocks} WebKit's media deadlock), ${per10k.toFixed(2)} per 10,000 restarts; ${stalls.length} videos stopped in a page that answered; ` +
          `machine load average ${result.load.join(" → ")}`,
      );
      if (process.env.ZLM_FREEZE_OUT) appendFileSync(process.env.ZLM_FREEZE_OUT, JSON.stringify(result) + "\n");
    }
    console.log(`stacks of freezes under ${SHOTS_DIR}`);
  } finally {
    await stopLoad();
  }
}
