// What each built-in dataset holds in a JavaScript heap once loaded as the console holds it:
// the Arabic Bible's books and its search index, the English Bible (loaded with a first
// bilingual chapter), the liturgy library's tree and its search entries, the largest liturgy
// book, the song database. Measured in Node's engine (V8), not WebKit's: the sizes of strings
// and small objects are close, so this splits the console's JavaScript heap by what holds it.
//
//   cd web && node --expose-gc --import tsx --import ../tools/content/key-hook.mjs ../bench/memory-heap.mts [data-enc dir]
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { decryptToText } from "../web/content/encrypted";
import { buildBibleBooks, type BibleSourceBook } from "../web/content/bible";
import { buildLibrarySearchEntries, installLiturgyLibrary, type LiturgyLibrary } from "../web/content/liturgy";
import { songsFromDb, type SongDb } from "../web/content/songs";
import { bibleSearchIndex, liturgyTextIndex, songSearchIndex } from "../web/library/search";

const dir = process.argv[2] ?? join(import.meta.dirname, "../build/default/data-enc");
const gc = (globalThis as { gc?: () => void }).gc;
if (!gc) throw new Error("run with node --expose-gc");

const read = async <T,>(name: string): Promise<T> =>
  JSON.parse(await decryptToText(readFileSync(join(dir, name), "utf8"))) as T;

function used(): number {
  for (let i = 0; i < 4; i++) gc!();
  const m = process.memoryUsage();
  return m.heapUsed + m.external + m.arrayBuffers;
}

const held: unknown[] = [];
let last = used();
async function step(label: string, make: () => unknown | Promise<unknown>): Promise<void> {
  held.push(await make());
  const now = used();
  console.log(`${label.padEnd(64)} ${((now - last) / 1048576).toFixed(1).padStart(6)} MB`);
  last = now;
}

const start = last;
let arabic: ReturnType<typeof buildBibleBooks> = [];
await step("Arabic Bible (ar_svd), books as the store holds them", async () => {
  arabic = buildBibleBooks(await read<BibleSourceBook[]>("ar_svd.json.enc"));
  return arabic;
});
await step("… its search index (normalised, joined)", () => bibleSearchIndex(arabic));
await step("English Bible (en_kjv), loaded with the first bilingual chapter", async () =>
  buildBibleBooks(await read<BibleSourceBook[]>("en_kjv.json.enc")),
);
let tree: ReturnType<typeof installLiturgyLibrary> = [];
await step("liturgy library tree, indexed", async () => {
  tree = installLiturgyLibrary(await read<LiturgyLibrary>("liturgy-lib/tree.json.enc"));
  return tree;
});
await step("… its search entries and their normalised texts", () => {
  const entries = buildLibrarySearchEntries(tree);
  return [entries, liturgyTextIndex(entries)];
});
await step("the Katamars (the largest liturgy book), when a dated entry needs it", () =>
  read("liturgy-lib/books/katamars.json.enc"),
);
await step("built-in song database, songs and their search index", async () => {
  const songs = songsFromDb(await read<SongDb>("zelmoDB.json.enc"));
  return [songs, songSearchIndex(songs)];
});
console.log(`${"all of it".padEnd(64)} ${((used() - start) / 1048576).toFixed(1).padStart(6)} MB`);
