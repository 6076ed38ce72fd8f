// Memory of the real program by part, under Xvfb: the console with the built-in content loaded
// and two live floating outputs. For each process, PSS from /proc/<pid>/smaps grouped by what
// the pages map (the WebKit and JavaScriptCore libraries, GStreamer, other libraries, fonts,
// the malloc heap, anonymous memory — where the JavaScript heap and WebKit's caches live —,
// shared buffers), and its private memory (pages no other process maps, which other programs
// on the machine do not lower as they do PSS); for the console page, what it loaded (scripts, styles, data, fonts). Lowest total of 10 samples a second apart.
// Usage: ZLM_BIN=build/<dir>/zelmora node bench/memory-parts.mjs
import { readFileSync } from "node:fs";

import { programPids, startProgram, teardown } from "../tests/e2e/lib/harness.mjs";
import { floatingPreset, presetSettings, writeFile } from "../tests/e2e/lib/page.mjs";
import { consoleWithSongs, goLiveFromTab, programMemory } from "./lib/program.mjs";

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

const run = await startProgram({ prepare });
try {
  const { s, driver } = run;
  const mainHandle = await consoleWithSongs(s);
  await goLiveFromTab(s, "pr-one", "output-pr-one");
  await s.post("/window", { handle: mainHandle });
  await goLiveFromTab(s, "pr-two", "output-pr-two");
  await s.post("/window", { handle: mainHandle });
  await sleep(4000);
  const page = await s.exec(PAGE_PARTS);
  const [program] = programPids(driver);
  let best = null;
  for (let i = 0; i < 10; i++) {
    const m = programMemory(program);
    if (!best || m.totalKb < best.totalKb) best = { ...m, parts: m.parts.map((p) => ({ ...p, by: pssByPart(p.pid) })) };
    await sleep(1000);
  }
  console.log(
    `memory, console + 2 live outputs: ${mb(best.totalKb)} MB PSS (${mb(best.privateKb)} MB private) over ${best.parts.length} processes`,
  );
  for (const p of best.parts) {
    const rows = Object.entries(p.by)
      .sort((a, b) => b[1] - a[1])
      .map(([k, v]) => `${k} ${mb(v)}`)
      .join(", ");
    const role =
      p.name === "WebKitWebProcess"
        ? p === best.parts.find((q) => q.name === p.name)
          ? " (first web process)"
          : ""
        : "";
    console.log(`  ${p.name} ${p.pid}${role}: ${mb(p.kb)} MB (${mb(p.privateKb)} private) — ${rows}`);
  }
  const kb = (n) => `${(n / 1024).toFixed(0)} kB`;
  console.log(
    `  console page loaded: ${Object.entries(page.sizes)
      .map(([k, v]) => `${k} ${kb(v)}`)
      .join(", ")}; ${page.dom} elements`,
  );
} finally {
  await teardown(run);
}
