// Liturgy library figures on the built-in library: indexing the whole tree for
// search, and composing the largest dated entry (books already loaded, and the
// first composition that has to fetch and decipher its books).
//
//   cd web && npx tsx --import ../tools/content/key-hook.mjs ../bench/liturgy.bench.mts
import { performance } from "node:perf_hooks";
import { buildLiturgyFiles } from "../tools/content/liturgy/index";
import { encryptToText } from "../web/content/encrypted";
import { addDays, formatDateKey, type CalendarDate } from "../web/content/calendar";
import { normalizeArabic } from "../web/content/arabic";
import { time } from "./lib/measure";
import type { LiturgyIndexNode, LiturgyLibrary } from "../web/content/liturgy";

const RUNS = 15;

async function measure(label: string, fn: () => unknown | Promise<unknown>): Promise<number> {
  const t = await time(fn, RUNS);
  console.log(
    `${label.padEnd(64)} median ${t.median.toFixed(2).padStart(8)} ms   max ${t.max.toFixed(2).padStart(8)} ms`,
  );
  return t.median;
}

const files = await buildLiturgyFiles();
const enciphered = new Map<string, string>();
for (const [key, value] of Object.entries(files))
  enciphered.set(`/data-enc/${key}.enc`, await encryptToText(JSON.stringify(value)));
globalThis.fetch = (async (url: string | URL) => {
  const text = enciphered.get(String(url));
  return text === undefined ? new Response("", { status: 404 }) : new Response(text, { status: 200 });
}) as typeof fetch;
for (const [url, text] of enciphered)
  console.log(`${url.padEnd(52)} ${(text.length / 1024).toFixed(0).padStart(6)} KiB cipher text`);

const lib = await import("../web/content/liturgy");
const tree = files["liturgy-lib/tree.json"] as LiturgyLibrary;

const index = lib.installLiturgyLibrary(tree);
const count = (nodes: LiturgyIndexNode[]): number => nodes.reduce((n, x) => n + 1 + count(x.children ?? []), 0);
console.log(`tree: ${count(index)} nodes, ${lib.buildLibrarySearchEntries(index).length} search entries`);

await measure("index the tree (paths + node map)", () => lib.installLiturgyLibrary(tree));
await measure("index the tree + search entries", () => lib.buildLibrarySearchEntries(lib.installLiturgyLibrary(tree)));
await measure("index + search entries + normalised texts", () =>
  lib.buildLibrarySearchEntries(lib.installLiturgyLibrary(tree)).map((e) => normalizeArabic(e.text)),
);
await measure("loadLiturgyTree (fetch, decipher, parse, index)", () => lib.loadLiturgyTree());

// The first composition pays for its books.
const sunday: CalendarDate = { y: 2024, m: 12, d: 29 };
{
  const t0 = performance.now();
  await lib.composeLiturgyEntry({ path: "lib:/القداس الباسيلي" }, sunday);
  console.log(
    `${"first composition (loads katamars, sanksar, kholagy, psalmody)".padEnd(64)} ${(performance.now() - t0).toFixed(1).padStart(8)} ms`,
  );
}

// Every dated entry on every day of a year; the largest document is the one measured.
const dated = tree.tree.filter((n) => n.dated).map((n) => `lib:/${n.n}`);
let largest = { path: "", date: sunday, slides: -1 };
let slowest = 0;
for (let i = 0; i < 365; i++) {
  const date = addDays({ y: 2025, m: 1, d: 1 }, i);
  for (const path of dated) {
    const t0 = performance.now();
    const doc = await lib.composeLiturgyEntry({ path }, date);
    slowest = Math.max(slowest, performance.now() - t0);
    if (doc.TotalSlides > largest.slides) largest = { path, date, slides: doc.TotalSlides };
  }
}
console.log(
  `largest dated entry: ${largest.path} on ${formatDateKey(largest.date)}, ${largest.slides} slides; slowest of ${dated.length * 365} compositions ${slowest.toFixed(2)} ms`,
);
await measure(`compose the largest dated entry (${largest.slides} slides)`, () =>
  lib.composeLiturgyEntry({ path: largest.path }, largest.date),
);
await measure("compose the whole agpya (undated, largest document)", () =>
  lib.composeLiturgyEntry({ path: "lib:/الأجبية/الأجبية كاملة" }, sunday),
);
