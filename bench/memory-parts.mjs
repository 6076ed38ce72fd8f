// Memory of the real program by part, under Xvfb: the console with the built-in content loaded
// and two live floating outputs. For each process, PSS from /proc/<pid>/smaps grouped by what
// the pages map (the WebKit and JavaScriptCore libraries, GStreamer, other libraries, fonts,
// the malloc heap, anonymous memory — where the JavaScript heap and WebKit's caches live —,
// shared buffers), and its private memory (pages no other process maps, which other programs
// on the machine do not lower as they do PSS); the console's JavaScript heap after its last full
// collection (JavaScriptCore's own log of each collection, JSC_logGC, read from the program's
// output while the console is the only page); for the console page, what it loaded (scripts,
// styles, data, fonts). Lowest total of 10 samples a second apart.
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/memory-parts.mjs
// What the built-in datasets take of that heap: bench/memory-heap.mts.
import { readdirSync, readFileSync } from "node:fs";

import { programPids, startProgram, teardown } from "../tests/e2e/lib/harness.mjs";
import { floatingPreset, presetSettings, writeFile } from "../tests/e2e/lib/page.mjs";
import { consoleWebProcess, consoleWithSongs, goLiveFromTab, programMemory } from "./lib/program.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function prepare(root) {
  writeFile(
    root,
    "settings.json",
    presetSettings([floatingPreset("pr-one", "الأولى"), floatingPreset("pr-two", "الثانية")]),
  );
}

/** PSS in kB of one process, grouped by the kind of mapping. */
function pssByPart(pid) {
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return {};
  }
  const parts = {};
  let name = "";
  for (const line of text.split("\n")) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      name = head[1];
      continue;
    }
    const m = /^Pss:\s+(\d+) kB/.exec(line);
    if (!m) continue;
    const kind = /libwebkit|libjavascriptcore/.test(name)
      ? "WebKit+JSC libraries"
      : /gstreamer|libgst/.test(name)
        ? "GStreamer"
        : /\.(ttf|otf|ttc|woff2?)$/.test(name) || /fontconfig|\.cache-\d/.test(name)
          ? "fonts"
          : /\.so(\.|$)/.test(name) || /\/(zelmora|WebKitWebProcess|WebKitNetworkProcess)$/.test(name)
            ? "executable+other libraries"
            : name === "[heap]"
              ? "malloc heap"
              : name === ""
                ? "anonymous (JS heap, malloc arenas, caches)"
                : /memfd|\/dev\/shm|SYSV|dri/.test(name)
                  ? "shared buffers"
                  : name === "[stack]" || name.startsWith("[stack")
                    ? "stacks"
                    : "other";
    parts[kind] = (parts[kind] ?? 0) + Number(m[1]);
  }
  return parts;
}

const mb = (kb) => `${(kb / 1024).toFixed(1)}`;

// In the console: what the page loaded, by kind, and the store's data as JSON text.
const PAGE_PARTS = `
  const sizes = {};
  for (const e of performance.getEntriesByType('resource')) {
    const u = e.name.split('?')[0];
    const kind = /\\.js$/.test(u) ? 'scripts' : /\\.css$/.test(u) ? 'styles' : /\\.(ttf|otf|woff2?)$/.test(u) ? 'fonts' : /data-enc|\\.enc$/.test(u) ? 'enciphered data' : 'other';
    sizes[kind] = (sizes[kind] || 0) + (e.decodedBodySize || e.encodedBodySize || 0);
  }
  return { sizes, dom: document.getElementsByTagName('*').length };`;

/** WebKit processes on the machine that are not this program's: they share the libraries' pages
 *  and so lower every PSS read here. */
function otherWebKit(programPid) {
  const ours = new Set(programMemory(programPid).parts.map((p) => p.pid));
  let n = 0;
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d) || ours.has(Number(d))) continue;
    try {
      if (/^WebKit/.test(readFileSync(`/proc/${d}/comm`, "utf8"))) n++;
    } catch {
      // gone meanwhile
    }
  }
  return n;
}

/** The lowest total of 10 samples a second apart, each process by kind of mapping. */
async function lowest(program) {
  let best = null;
  for (let i = 0; i < 10; i++) {
    const m = programMemory(program);
    if (!best || m.totalKb < best.totalKb) best = { ...m, parts: m.parts.map((p) => ({ ...p, by: pssByPart(p.pid) })) };
    await sleep(1000);
  }
  return best;
}

function report(title, best, program) {
  const others = otherWebKit(program);
  const consolePid = consoleWebProcess(program)?.pid;
  console.log(
    `memory, ${title}: ${mb(best.totalKb)} MB PSS (${mb(best.privateKb)} MB private) over ${best.parts.length} processes; ` +
      (others ? `NOT a quiet machine: ${others} other WebKit processes running` : "no other WebKit process running"),
  );
  for (const p of best.parts) {
    const rows = Object.entries(p.by)
      .sort((a, b) => b[1] - a[1])
      .map(([k, v]) => `${k} ${mb(v)}`)
      .join(", ");
    const role = p.pid === consolePid ? " (the console's)" : p.name === "WebKitWebProcess" ? " (the outputs')" : "";
    console.log(`  ${p.name} ${p.pid}${role}: ${mb(p.kb)} MB (${mb(p.privateKb)} private) — ${rows}`);
  }
}

/** The live heap after the last full collection and the largest heap a collection started at,
 *  from JavaScriptCore's log in the program's output so far (in MB), with the count of both kinds. */
function jsHeap(driver) {
  const log = driver.log.join("");
  let full = null;
  let peak = 0;
  let collections = 0;
  let fulls = 0;
  for (const m of log.matchAll(/START \S+ (\d+)kb => (\w+)Collection[\s\S]*?=> (\d+)kb, p=/g)) {
    collections++;
    peak = Math.max(peak, Number(m[1]));
    if (m[2] === "Full") {
      fulls++;
      full = Number(m[3]);
    }
  }
  return { full: full === null ? null : full / 1024, peak: peak / 1024, collections, fulls };
}

// Each collection's sizes are written to the program's output (its web processes inherit this).
process.env.JSC_logGC = "1";
const run = await startProgram({ prepare });
try {
  const { s, driver } = run;
  const mainHandle = await consoleWithSongs(s);
  const [program] = programPids(driver);
  // The console alone, idle, as it stands 20 s after its start.
  await sleep(20000);
  report("console alone, idle", await lowest(program), program);
  const heap = jsHeap(driver);
  console.log(
    `  the console's JavaScript heap: ${heap.full === null ? "no full collection yet" : `${heap.full.toFixed(1)} MB live after its last full collection`}, ` +
      `at most ${heap.peak.toFixed(1)} MB when a collection began (${heap.collections} collections, ${heap.fulls} full)`,
  );
  await s.exec("document.querySelector('[data-song-id] button')?.click(); return true;");
  await goLiveFromTab(s, "pr-one", "output-pr-one");
  await s.post("/window", { handle: mainHandle });
  await goLiveFromTab(s, "pr-two", "output-pr-two");
  await s.post("/window", { handle: mainHandle });
  await sleep(4000);
  const page = await s.exec(PAGE_PARTS);
  report("console + 2 live outputs", await lowest(program), program);
  const kb = (n) => `${(n / 1024).toFixed(0)} kB`;
  console.log(
    `  console page loaded: ${Object.entries(page.sizes)
      .map(([k, v]) => `${k} ${kb(v)}`)
      .join(", ")}; ${page.dom} elements`,
  );
} finally {
  await teardown(run);
}
