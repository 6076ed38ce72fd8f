// Content loading figures: decipher + gunzip + parse of the largest built-in data file, and
// building songs and virtual slides from a 5,000-song database.
//
//   cd web && npx tsx --import ../tools/content/key-hook.mjs ../bench/content.bench.mts [data-dir]
//
// Without data-dir the content tool builds the files into a temporary folder first.
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { performance } from "node:perf_hooks";
import {
  COMPRESSED_TEXT_PREFIX,
  decipherBytes,
  decipherBytesAsync,
  decryptToText,
  encryptToText,
} from "../web/content/encrypted";
import { getVirtualSlides, SONG_DB_MAX_TEXT_BYTES, songsFromDb, type SongDb } from "../web/content/songs";
import { svgDrawnElements } from "../web/content/pictureCost";
import { buildContentValues, writeContentFiles } from "../tools/content/build";
import { buildBibleFiles } from "../tools/content/bible-source";
import { buildSampleSongDb } from "../tools/content/songs-source";
import { readContentPassphrase } from "../web/build-plugins/contentKey.mjs";
import { time } from "./lib/measure";

const RUNS = 15;

async function measure(label: string, fn: () => unknown | Promise<unknown>): Promise<number> {
  const t = await time(fn, RUNS);
  console.log(
    `${label.padEnd(58)} median ${t.median.toFixed(1).padStart(7)} ms   min ${t.min.toFixed(1).padStart(7)} ms`,
  );
  return t.median;
}

function encFiles(root: string): string[] {
  return readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((d) => d.isFile() && d.name.endsWith(".enc"))
    .map((d) => join(d.parentPath, d.name));
}

const given = process.argv[2];
const dir = given ?? mkdtempSync(join(tmpdir(), "zlm-bench-"));
try {
  if (!given) await writeContentFiles(dir, await buildContentValues());
  const files = encFiles(dir).sort((a, b) => statSync(b).size - statSync(a).size);
  const largest = files[0];
  const text = readFileSync(largest, "utf8");
  const name = relative(dir, largest);
  console.log(`largest data file: ${name}, ${text.length} bytes of cipher text`);
  const pass = readContentPassphrase();
  const body = text.slice(COMPRESSED_TEXT_PREFIX.length);
  await measure(`decipher only, WebCrypto (${name})`, () => decipherBytesAsync(body, pass));
  await measure(`decipher only, crypto-js fallback (${name})`, () => decipherBytes(body, pass));
  await measure(`decipher + gunzip + decode (${name})`, () => decryptToText(text));
  await measure(`decipher + gunzip + parse (${name}) [budget 150 ms]`, async () =>
    JSON.parse(await decryptToText(text)),
  );

  const db = buildSampleSongDb(buildBibleFiles()["ar_svd.json"], 5000);
  const dbText = await encryptToText(JSON.stringify(db));
  console.log(`5,000-song database: ${dbText.length} bytes of cipher text`);
  await measure("5,000 songs: decipher + gunzip + parse", async () => JSON.parse(await decryptToText(dbText)));
  await measure("5,000 songs: songsFromDb", () => songsFromDb(db as SongDb));
  const songs = songsFromDb(db as SongDb);
  console.log(`  ${songs.length} songs, ${songs.reduce((n, s) => n + s.slides.length, 0)} slides`);
  await measure("5,000 songs: getVirtualSlides, chunk size 0", () => songs.map((s) => getVirtualSlides(s, 0)));
  await measure("5,000 songs: getVirtualSlides, chunk size 2", () => songs.map((s) => getVirtualSlides(s, 2)));
  await measure("5,000 songs: songsFromDb + getVirtualSlides (2)", () =>
    songsFromDb(db as SongDb).map((s) => getVirtualSlides(s, 2)),
  );

  // What refusing costs: an edition that unpacks to 412 MB (the size a probe sent) stops at the
  // bound, and the picture check of the probe's 2 KB SVG of 2^24 rectangles.
  const bomb = await encryptToText(JSON.stringify({ songs: [] }).padEnd(412 * 1024 * 1024, " "));
  console.log(`412 MB edition: ${bomb.length} bytes of cipher text; bound ${SONG_DB_MAX_TEXT_BYTES} bytes`);
  await measure("412 MB edition: refused at the bound", () =>
    decryptToText(bomb, SONG_DB_MAX_TEXT_BYTES).then(
      () => {
        throw new Error("not refused");
      },
      () => undefined,
    ),
  );
  let uses = '<g id="l0"><rect width="1" height="1"/></g>';
  for (let k = 1; k <= 24; k++) uses += `<g id="l${k}"><use href="#l${k - 1}"/><use href="#l${k - 1}"/></g>`;
  const svg = `<svg xmlns="http://www.w3.org/2000/svg"><defs>${uses}</defs><use href="#l24"/></svg>`;
  await measure(`picture check of the nested-use SVG (${svg.length} bytes)`, () => svgDrawnElements(svg));
  const flat = `<svg xmlns="http://www.w3.org/2000/svg">${'<path d="M0 0h1v1z"/>'.repeat(19_000)}</svg>`;
  await measure(`picture check of 19,000 paths (${flat.length} bytes)`, () => svgDrawnElements(flat));
} finally {
  if (!given) rmSync(dir, { recursive: true, force: true });
}
