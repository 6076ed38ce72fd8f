// A frozen output put back by the program itself, under Xvfb: two floating outputs live with a
// slide over the template's background video; one output's web process is stopped (SIGSTOP: its
// main thread asleep, as WebKit's media deadlock leaves it) and the program's watchdog must notice,
// end it and open the page again in its window. Per round: stop → the watchdog's line (notice),
// notice → the new page has run its slide's payload (back), for the frozen output and, where the
// outputs share a process, for the other one too. Memory (PSS and private over all the program's
// processes, lowest of 5 samples a second apart) before the first freeze and after the last.
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/freeze-recovery.mjs [rounds, at most 3]
//   ZLM_BENCH_SHARED_OUTPUTS=1: the outputs share one web process (the other design), so a
//   freeze ends both pages and both are opened again (each in a process of its own from then on:
//   WebKit does not put views reloaded after a loss in one process again).
import { alive, programPids, startProgram, switchToLabel, teardown, until } from "../tests/e2e/lib/harness.mjs";
import { allOnAir, floatingPreset, inWindow, presetSettings, writeFile } from "../tests/e2e/lib/page.mjs";
import { median, programMemory } from "./lib/program.mjs";

// A window is opened again three times in a row at most, each loss within two minutes of its last
// reopen (then given up): three rounds fit either design.
const ROUNDS = Math.min(3, Number(process.argv[2] ?? 3));
const SHARED = process.env.ZLM_BENCH_SHARED_OUTPUTS === "1";
// The program stamps each page event as it runs (ms since the epoch).
process.env.ZLM_EVENT_TRACE = "1";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const SONG = { id: "s9201", title: "ترنيمة القياس", verses: [["قدوس قدوس قدوس"], ["الرب إلهنا"]] };
const LABELS = ["output-pr-a", "output-pr-b"];
function prepare(root) {
  writeFile(root, "songs_db.json", { version: 7, songs: [SONG] });
  writeFile(
    root,
    "settings.json",
    presetSettings([floatingPreset("pr-a", "الأولى"), floatingPreset("pr-b", "الثانية")]),
  );
}
const OUTPUT_TEXT = `
  const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
  return el ? el.innerText.trim() : null;`;

function lowestMemory(program, samples = 5) {
  return (async () => {
    let best = null;
    for (let i = 0; i < samples; i++) {
      const m = programMemory(program);
      if (!best || m.totalKb < best.totalKb) best = m;
      await sleep(1000);
    }
    return best;
  })();
}
const mb = (kb) => (kb / 1024).toFixed(0);
const describeMemory = (m) =>
  `${mb(m.totalKb)} MB PSS, ${mb(m.privateKb)} MB private over ${m.parts.length} processes (${m.parts
    .map((p) => `${p.name} ${mb(p.kb)}`)
    .join(", ")})`;

const run = await startProgram({ prepare });
try {
  const { s, driver } = run;
  // Each chunk of the program's output, stamped as it arrives.
  const stamped = [];
  const push = driver.log.push.bind(driver.log);
  driver.log.push = (...chunks) => {
    for (const c of chunks) stamped.push({ t: Date.now(), text: String(c) });
    return push(...chunks);
  };
  const linesFrom = (i) => stamped.slice(i).flatMap(({ t, text }) => text.split("\n").map((line) => ({ t, line })));
  const processOf = (label) => {
    const said = [...driver.log.join("").matchAll(new RegExp(`window ${label} is served by web process (\\d+)`, "g"))];
    const pid = said.length ? Number(said.at(-1)[1]) : null;
    return pid && alive(pid) ? pid : null;
  };

  const [program] = programPids(driver);
  await switchToLabel(s, "main");
  await until(() => s.exec("return !!document.querySelector('[data-song-id]');"), "the songs", 30000);
  await allOnAir(s, { presets: ["pr-a", "pr-b"] });
  for (const l of LABELS)
    await until(async () => (await inWindow(s, l, OUTPUT_TEXT)) === SONG.verses[0][0], `the slide in ${l}`, 30000);
  await sleep(4000); // the videos playing
  const before = await lowestMemory(program);
  console.log(`design: ${SHARED ? "one web process shared by the outputs" : "a web process of its own per output"}`);
  console.log(`memory, console + 2 live outputs: ${describeMemory(before)}`);

  const notices = [];
  const backs = { frozen: [], other: [] };
  for (let round = 0; round < ROUNDS; round++) {
    const label = LABELS[round % 2];
    const other = LABELS[(round + 1) % 2];
    const pid = await until(() => processOf(label), `the process of ${label}`);
    // WebKit gives each view reloaded after its process ended a process of its own: the outputs
    // share one only until the first recovery.
    const sharing = processOf(other) === pid;
    const from = stamped.length;
    process.kill(pid, "SIGSTOP");
    const stoppedAt = Date.now();
    const notice = await until(
      () => linesFrom(from).find(({ line }) => line.startsWith("watchdog: the web process of window")),
      "the watchdog's line",
      60000,
    );
    // The page in its new process has run its slide's payload (the program's own stamp).
    // (A question left with the old process is answered, failed, as it ends: only what runs after
    // the new process has said so counts.)
    const ranIn = (l) => {
      const lines = linesFrom(from).map(({ line }) => line);
      const started = lines.findIndex((line) => line.startsWith(`window ${l} is served by web process`));
      if (started < 0) return null;
      return lines
        .slice(started)
        .map((line) => new RegExp(`^zlm-trace ran (\\d+\\.\\d+) ${l} live-content`).exec(line))
        .find(Boolean);
    };
    const frozenBack = await until(() => ranIn(label), `${label} back`, 60000);
    notices.push(notice.t - stoppedAt);
    backs.frozen.push(Number(frozenBack[1]) - notice.t);
    let line = `round ${round + 1}: ${label} stopped → noticed ${notice.t - stoppedAt} ms → its slide back ${Math.round(Number(frozenBack[1]) - notice.t)} ms`;
    if (sharing) {
      const otherBack = await until(() => ranIn(other), `${other} back`, 60000);
      backs.other.push(Number(otherBack[1]) - notice.t);
      line += `; ${other} (healthy, same process) back ${Math.round(Number(otherBack[1]) - notice.t)} ms`;
    }
    console.log(line);
    await until(() => !alive(pid), "the stopped process gone");
  }
  await sleep(4000); // the videos playing again
  const after = await lowestMemory(program);
  const ms = (xs) => `median ${Math.round(median(xs))}, worst ${Math.round(Math.max(...xs))} ms`;
  console.log(`noticed: ${ms(notices)}; frozen output back after notice: ${ms(backs.frozen)}`);
  if (backs.other.length) console.log(`healthy output on the same process back after notice: ${ms(backs.other)}`);
  console.log(`memory after the last recovery: ${describeMemory(after)}`);
} finally {
  await teardown(run);
}
