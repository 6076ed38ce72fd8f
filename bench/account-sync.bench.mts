// Account sync's change detection on a large account: 1,000 account songs (each a few slides)
// and 100 playlists, one of them edited since the last push.
//
//   cd web && npx tsx --import ../tools/content/key-hook.mjs ../bench/account-sync.bench.mts
//
// Budget: one push's detection (both kinds) ≤ 20 ms.
import { performance } from "node:perf_hooks";
import type { Playlist, Song } from "../web/content/model";
import { useAppStore } from "../web/content/store";
import {
  accountSyncKinds,
  hasUnpushedChanges,
  markSynced,
  playlistsSyncKind,
  songsSyncKind,
} from "../web/services/sync/engine";

const RUNS = 200;
const verse = "الرب راعي فلا يعوزني شيء. في مراع خضر يربضني. إلى مياه الراحة يوردني.";

const songs: Song[] = Array.from({ length: 1000 }, (_, i) => ({
  id: `song-${i}`,
  title: `ترنيمة ${i}`,
  tags: ["ترانيم"],
  slides: Array.from({ length: 6 }, (_, k) => ({
    id: `sl-${i}-${k}`,
    content: `${verse}\n${verse}`,
    slideType: "verse" as const,
  })),
  isCustom: true,
  cloud: true,
  updatedAt: 1_700_000_000_000 + i,
}));
const playlists: Playlist[] = Array.from({ length: 100 }, (_, i) => ({
  id: `pl-${i}`,
  name: `قائمة ${i}`,
  cloud: true,
  updatedAt: 1_700_000_000_000 + i,
  items: Array.from({ length: 15 }, (_, k) => ({
    id: `pi-${i}-${k}`,
    songId: `song-${(i * 7 + k) % 1000}`,
    title: "t",
  })),
}));
useAppStore.setState({ songs, playlists });
for (const s of songs) markSynced("songs", s);
for (const p of playlists) markSynced("playlists", p);
// one edit since the last push
useAppStore.setState({ playlists: playlists.map((p, i) => (i === 50 ? { ...p, name: "معدّلة" } : p)) });

/** What pushSyncKind computes before it sends: the changed items and the deletions. */
function detect() {
  let changed = 0;
  let deletes = 0;
  for (const kind of accountSyncKinds) {
    const items = kind.mine();
    const ids = new Set(items.map((x) => x.id));
    for (const item of items) if (kind.synced.get(item.id) !== JSON.stringify(item)) changed++;
    for (const id of kind.synced.keys()) if (!ids.has(id)) deletes++;
  }
  return changed + deletes;
}

function measure(label: string, fn: () => unknown): void {
  for (let i = 0; i < 20; i++) fn();
  const times: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const at = (q: number) => times[Math.min(times.length - 1, Math.floor(times.length * q))].toFixed(2);
  console.log(`${label.padEnd(60)} median ${at(0.5).padStart(7)} ms   p99 ${at(0.99).padStart(7)} ms`);
}

console.log(
  `${songsSyncKind.mine().length} account songs, ${playlistsSyncKind.mine().length} account playlists; changed: ${detect()}`,
);
measure("push change detection (both kinds)", detect);
measure("hasUnpushedChanges (both kinds, after the push's check)", () => accountSyncKinds.map(hasUnpushedChanges));
