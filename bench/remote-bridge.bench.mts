// The LAN remote bridge on a 5,000-song store with one Bible: its work per store change (nothing
// to send; one delta) and building the full-state text a phone gets when it connects.
//
//   cd web && npx tsx --import ../tools/content/key-hook.mjs ../bench/remote-bridge.bench.mts
//
// Budgets: ≤ 0.5 ms per store change (it runs in every slide step); ≤ 200 ms for the full state.
import { performance } from "node:perf_hooks";
import { buildBibleBooks } from "../web/content/bible";
import { songsFromDb, type SongDb } from "../web/content/songs";
import { useAppStore } from "../web/content/store";
import { startLanRemoteBridge } from "../web/remote/bridge";
import { buildRemoteInitialState } from "../web/remote/state";
import { buildBibleFiles } from "../tools/content/bible-source";
import { buildSampleSongDb } from "../tools/content/songs-source";

function measure(label: string, runs: number, fn: (i: number) => void): void {
  for (let i = 0; i < Math.min(50, runs); i++) fn(i); // warm-up
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn(i);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const at = (q: number) => times[Math.min(times.length - 1, Math.floor(times.length * q))].toFixed(3);
  console.log(`${label.padEnd(60)} median ${at(0.5).padStart(8)} ms   p99 ${at(0.99).padStart(8)} ms`);
}

const bible = buildBibleFiles();
const books = buildBibleBooks(bible["ar_svd.json"]);
const songs = songsFromDb(buildSampleSongDb(bible["ar_svd.json"], 5000) as SongDb);
const s = () => useAppStore.getState();
s().loadBibleData(books);
s().loadSongsData(songs);
s().selectSong(s().songs[2500].id);

// A host that takes every push at once and counts its bytes.
let pushes = 0;
let bytes = 0;
(globalThis as { window?: unknown }).window = { __ZLM__: { label: "main", platform: "linux", fileBase: "" } };
globalThis.fetch = (async (_u: string, init: RequestInit) => {
  pushes++;
  bytes += String(init.body).length;
  return new Response("");
}) as typeof fetch;
const last = s().getSelectedSong()!.slides.length - 1;
const step = (i: number) => s().selectSlideIndex(i % 2 === 0 ? 0 : last);
const ignored = (i: number) => s().setSearchQuery(`q${i % 7}`);
// The bridge's own time: the same store changes without it and with it.
measure("slide step, no bridge", 2000, step);
measure("ignored change (search text), no bridge", 2000, ignored);
startLanRemoteBridge();
pushes = 0;
measure("ignored change (search text), with the bridge", 2000, ignored);
const quiet = pushes;
measure("slide step, with the bridge (one delta each)", 2000, step);
console.log(`pushes: ${quiet} for the ignored changes, ${pushes - quiet} for the slide steps`);

const text = JSON.stringify(buildRemoteInitialState(s()));
console.log(`full state: ${(text.length / 1e6).toFixed(2)} MB of text`);
measure("full-state text (build + JSON)", 30, () => JSON.stringify(buildRemoteInitialState(s())));
void bytes;
