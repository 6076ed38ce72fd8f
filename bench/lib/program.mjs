// What the benchmarks of the real program share: memory of the program's processes, percentiles,
// and the output page's text watcher.
import { readFileSync } from "node:fs";

import { descendants } from "../../tests/e2e/lib/harness.mjs";

/** Proportional set size of one process in kB (0 when it is gone): shared pages counted once. */
export function pssKb(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

/** The executable's file name of a process ("" when it is gone). */
function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].split("/").pop();
  } catch {
    return "";
  }
}

/** The program's processes (itself and its WebKit children) with each one's PSS in kB. */
export function programMemory(programPid) {
  const pids = [programPid, ...descendants(programPid).map((p) => p.pid)];
  const parts = pids.map((pid) => ({ pid, name: processName(pid), kb: pssKb(pid) }));
  return { totalKb: parts.reduce((sum, p) => sum + p.kb, 0), parts };
}

/** The value at percentile p of an ascending list. */
export const percentile = (sorted, p) =>
  sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];

/** In an output page: every change of the main text layer, stamped (timeOrigin + now) at its DOM
 *  commit, in `window.__commits`. Answers the page's time origin. */
export const WATCH_OUTPUT = `
  window.__commits = [];
  let last = null;
  const read = () => {
    const el = document.querySelector('[data-output-page] [data-layer-id="txt-main"]');
    const text = el ? el.innerText.trim() : '';
    if (text && text !== last) { last = text; window.__commits.push({ text, t: performance.timeOrigin + performance.now() }); }
  };
  new MutationObserver(read).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
  read();
  return performance.timeOrigin;`;
