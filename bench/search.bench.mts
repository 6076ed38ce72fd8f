// Global search keystroke on 5,000 songs, each Bible as the loaded one, and the liturgy index:
// from the settle timer to the committed rows (the panel variant rendered into a DOM), for a
// word found nowhere, a common word, "يوحنا 3" and a liturgy-only word; the first search after
// the load, with and without the idle-time normalisation, and the steady state.
//
//   cd web && npx tsx --import ../tools/content/key-hook.mjs ../bench/search.bench.mts
//
// Budget: ≤ 30 ms.
import { createRequire } from "node:module";
import { performance } from "node:perf_hooks";

// Packages come from the web app's folder.
const webRequire = createRequire(new URL("../web/package.json", import.meta.url));
const { JSDOM } = webRequire("jsdom") as typeof import("jsdom");

const dom = new JSDOM("<!doctype html><html dir='rtl'><body><div id='root'></div></body></html>", {
  pretendToBeVisual: true,
});
const g = globalThis as Record<string, unknown>;
for (const key of [
  "window",
  "document",
  "navigator",
  "HTMLElement",
  "Element",
  "Node",
  "Event",
  "KeyboardEvent",
  "MouseEvent",
  "getComputedStyle",
  "requestAnimationFrame",
  "cancelAnimationFrame",
]) {
  if (!(key in g) || key === "window" || key === "document")
    g[key] = (dom.window as unknown as Record<string, unknown>)[key];
}
g.IS_REACT_ACT_ENVIRONMENT = false;

const { buildBibleBooks } = await import("../web/content/bible");
const { encryptToText } = await import("../web/content/encrypted");
const { songsFromDb } = await import("../web/content/songs");
const { buildBibleFiles } = await import("../tools/content/bible-source");
const { buildSampleSongDb } = await import("../tools/content/songs-source");
const { buildLiturgyFiles } = await import("../tools/content/liturgy/index");
const { useAppStore } = await import("../web/content/store");
const { warmSearchTexts } = await import("../web/library/searchWarmup");
const { GlobalSearch, SEARCH_COMMIT_MEASURE } = await import("../web/library/GlobalSearch");
const { searchContent } = await import("../web/library/search");
const React = webRequire("react") as typeof import("react");
const { createRoot } = webRequire("react-dom/client") as typeof import("react-dom/client");
const { flushSync } = webRequire("react-dom") as typeof import("react-dom");

// The liturgy library through its real loader.
const files = await buildLiturgyFiles();
const enciphered = new Map<string, string>();
for (const [key, value] of Object.entries(files))
  enciphered.set(`/data-enc/${key}.enc`, await encryptToText(JSON.stringify(value)));
globalThis.fetch = (async (url: string | URL) => {
  const text = enciphered.get(String(url));
  return text === undefined ? new Response("", { status: 404 }) : new Response(text, { status: 200 });
}) as typeof fetch;
const lib = await import("../web/content/liturgy");
const tree = await lib.loadLiturgyTree();
useAppStore.getState().loadLiturgyIndex(tree);
await useAppStore.getState().buildLiturgySearchIndex();

const bible = buildBibleFiles();
const bibles = [
  ["ar (Smith–Van Dyck)", buildBibleBooks(bible["ar_svd.json"])],
  ["ar-takla (vowelled)", buildBibleBooks(bible["ar_takla.json"])],
  ["en (KJV)", buildBibleBooks(bible["en_kjv.json"])],
] as const;
const songs = songsFromDb(buildSampleSongDb(bible["ar_svd.json"], 5000) as never);
useAppStore.getState().loadSongsData(songs);
const s = useAppStore.getState();
console.log(
  `${s.songs.length} songs, ${s.songs.reduce((n, x) => n + x.slides.length, 0)} slides; liturgy index ${s.liturgySearchIndex.length} entries`,
);

const QUERIES = [
  ["word found nowhere", "قصطخثظ"],
  ["common word", "الرب"],
  ["book and chapter", "يوحنا 3"],
  ["liturgy-only word", "ذكصولوجي"],
] as const;

// Timers run for real: the settle timer fires and the render commits the rows.
const container = document.getElementById("root")!;
const input = document.createElement("input");
document.body.appendChild(input);
const inputRef = { current: input };
const root = createRoot(container);
const noop = () => {};
// Both callers unmount the search while their text is blank.
const show = (query: string) =>
  flushSync(() =>
    root.render(
      query === ""
        ? null
        : React.createElement(GlobalSearch, {
            query,
            inputRef,
            variant: "panel",
            onClose: noop,
            onSongSelect: noop,
            onBibleSelect: noop,
            onLiturgySelect: noop,
          }),
    ),
  );

/** One keystroke: the settle timer, then the commit; ms from the timer to the rows. */
async function keystroke(query: string): Promise<{ ms: number; rows: number }> {
  performance.clearMeasures(SEARCH_COMMIT_MEASURE);
  show(query);
  for (let i = 0; i < 200; i++) {
    await new Promise((r) => setTimeout(r, 10));
    const m = performance.getEntriesByName(SEARCH_COMMIT_MEASURE);
    if (m.length)
      return { ms: m[m.length - 1].duration, rows: container.querySelectorAll("[data-result-index]").length };
  }
  throw new Error(`no commit for ${query}`);
}

/** Forgets every normalised text: an empty memo, and new list identities so the indexes are rebuilt. */
async function forgetNormalised() {
  const { normalizeArabicCached, NORMALIZE_MEMO_LIMIT, normalizeMemoSize } = await import("../web/content/arabic");
  // the memo empties itself when full
  let i = 0;
  while (normalizeMemoSize() < NORMALIZE_MEMO_LIMIT - 1) normalizeArabicCached(`x${i++}`);
  normalizeArabicCached(`y${i}`);
  normalizeArabicCached(`z${i}`);
  const st = useAppStore.getState();
  useAppStore.setState({
    songs: [...st.songs],
    bibleBooks: [...st.bibleBooks],
    liturgySearchIndex: [...st.liturgySearchIndex],
  });
}

const pad = (t: string, n: number) => t.padEnd(n);
for (const [label, books] of bibles) {
  useAppStore.getState().loadBibleData(books as never);
  console.log(
    `\n— Bible ${label}: ${books.reduce((n, b) => n + b.chapters.reduce((k, c) => k + c.verses.length, 0), 0)} verses`,
  );

  await forgetNormalised();
  const cold = await keystroke(QUERIES[0][1]);
  console.log(`${pad("first search, texts not normalised yet", 44)} ${cold.ms.toFixed(1).padStart(7)} ms`);
  show("");

  await forgetNormalised();
  const t0 = performance.now();
  await warmSearchTexts(useAppStore.getState());
  console.log(
    `${pad("idle-time normalisation (all slices)", 44)} ${(performance.now() - t0).toFixed(1).padStart(7)} ms`,
  );
  const warm = await keystroke(QUERIES[0][1]);
  console.log(`${pad("first search after it", 44)} ${warm.ms.toFixed(1).padStart(7)} ms`);

  for (const [what, q] of QUERIES) {
    const times: number[] = [];
    let rows = 0;
    for (let i = 0; i < 9; i++) {
      show("");
      const r = await keystroke(q);
      times.push(r.ms);
      rows = r.rows;
    }
    times.sort((a, b) => a - b);
    const st = useAppStore.getState();
    const p0 = performance.now();
    for (let i = 0; i < 20; i++) searchContent(st, q, { filter: "all", musicOnly: false, limit: 15 });
    const pure = (performance.now() - p0) / 20;
    console.log(
      `${pad(`${what} (${q})`, 44)} median ${times[4].toFixed(1).padStart(6)} ms   max ${times[8].toFixed(1).padStart(6)} ms   ${rows} rows   (search alone ${pure.toFixed(2)} ms)`,
    );
  }
}
root.unmount();
process.exit(0);
