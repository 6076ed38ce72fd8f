// Store hot paths on a 5,000-song library: what the operator's clicks and keys cost.
//
//   cd web && npx tsx --import ../tools/content/key-hook.mjs ../bench/store.bench.mts
//
// Budget: each well under one frame (≤ 4 ms).
import { performance } from "node:perf_hooks";
import { buildBibleBooks } from "../web/content/bible";
import { encryptToText } from "../web/content/encrypted";
import { songsFromDb, type SongDb } from "../web/content/songs";
import { setStoreClock, useAppStore } from "../web/content/store";
import { buildBibleFiles } from "../tools/content/bible-source";
import { buildSampleSongDb } from "../tools/content/songs-source";

const RUNS = 400;

function measure(label: string, fn: (i: number) => void): void {
  for (let i = 0; i < 50; i++) fn(i); // warm-up
  const times: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    fn(i);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const at = (q: number) => times[Math.min(times.length - 1, Math.floor(times.length * q))].toFixed(3);
  console.log(`${label.padEnd(56)} median ${at(0.5).padStart(7)} ms   p99 ${at(0.99).padStart(7)} ms`);
}

const bible = buildBibleFiles();
const arBooks = buildBibleBooks(bible["ar_svd.json"]);
const enText = await encryptToText(JSON.stringify(bible["en_kjv.json"]));
// The English companion is fetched once by the first Bible chapter.
globalThis.fetch = (async () => new Response(enText)) as typeof fetch;

const songs = songsFromDb(buildSampleSongDb(bible["ar_svd.json"], 5000) as SongDb);
const s = () => useAppStore.getState();
// One subscriber, as the savers and the LAN push have.
useAppStore.subscribe((next, prev) => void (next.liveSlide !== prev.liveSlide));

s().loadBibleData(arBooks);
s().loadSongsData(songs);
console.log(`${s().songs.length} songs, ${s().songs.reduce((n, x) => n + x.slides.length, 0)} slides`);

const ids = s().songs.map((x) => x.id);
measure("selectSong (spread over the library)", (i) => s().selectSong(ids[(i * 997) % ids.length]));

s().selectSong(ids[ids.length - 1]);
let t = 0;
setStoreClock({ hr: () => (t += 50) });
measure("nextSlide / prevSlide (chunk size 0)", (i) => (i % 8 < 4 ? s().nextSlide() : s().prevSlide()));
s().setSlideChunkSize(2);
measure("nextSlide / prevSlide (chunk size 2)", (i) => (i % 8 < 4 ? s().nextSlide() : s().prevSlide()));
s().setSlideChunkSize(0);
s().selectSlideIndex(0);
measure("goLive (toggles the active preset)", () => s().goLive());
measure("selectSlideIndex", (i) => s().selectSlideIndex(i % 4));

const psalms = arBooks.find((b) => b.name === "المزامير")!;
const psalm119 = psalms.chapters.find((c) => c.chapter === 119)!.verses;
console.log(`Psalm 119: ${psalm119.length} verses`);
s().generateBibleSong(psalms.name, 119, psalm119);
await new Promise<void>((resolve) => {
  const un = useAppStore.subscribe((n) => {
    if (n.ephemeralSong?.slides[0]?.liturgy) {
      un();
      resolve();
    }
  });
});
measure("generateBibleSong Psalm 119, bilingual", () => s().generateBibleSong(psalms.name, 119, psalm119));
// As the operator clicks: one chapter every 30 ms, so the collector runs between clicks.
{
  const times: number[] = [];
  for (let i = 0; i < 60; i++) {
    await new Promise((r) => setTimeout(r, 30));
    const t0 = performance.now();
    s().generateBibleSong(psalms.name, 119, psalm119);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  console.log(
    `${"generateBibleSong Psalm 119, one per click".padEnd(56)} median ${times[30].toFixed(3).padStart(7)} ms   max ${times[59].toFixed(3).padStart(7)} ms`,
  );
}
useAppStore.setState({ showBibleReference: true });
measure("generateBibleSong Psalm 119, bilingual with references", () =>
  s().generateBibleSong(psalms.name, 119, psalm119),
);
useAppStore.setState({ bibleWordChunk: 6 });
measure("generateBibleSong Psalm 119, 6-word chunks", () => s().generateBibleSong(psalms.name, 119, psalm119));
