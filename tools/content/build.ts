// Content tool: builds the enciphered built-in data files (songs, instrumental manifest,
// the three Bibles and, when the liturgy module is present, the liturgy library) into a
// folder that the build embeds under /data-enc/.
//
//   cd web && npx tsx --import ../tools/content/key-hook.mjs ../tools/content/build.ts --out <dir>
//
// The pass phrase is the build setting contentPassphrase (app-config/settings.json, or the
// file named by ZLM_SETTINGS_FILE); the files are written in the compressed "GZ1:" form.
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, isAbsolute, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { encryptToText } from "../../web/content/encrypted";
import { buildBibleFiles, SOURCES_DIR } from "./bible-source";
import { buildSampleSongDb, buildSongDb } from "./songs-source";

const HERE = dirname(fileURLToPath(import.meta.url));
export const LITURGY_MODULE = join(HERE, "liturgy", "index.ts");
/** Marks a folder as this tool's output, so it may be emptied before writing. */
const MARKER = ".zlm-content";

export type ContentFiles = Record<string, unknown>;

/** Liturgy files from the liturgy module, or none when it is not there. */
export async function liturgyFiles(modulePath = LITURGY_MODULE): Promise<ContentFiles> {
  if (!existsSync(modulePath)) return {};
  const mod = (await import(pathToFileURL(modulePath).href)) as {
    buildLiturgyFiles?: () => Promise<ContentFiles>;
  };
  if (typeof mod.buildLiturgyFiles !== "function") {
    throw new Error(`${modulePath} does not export buildLiturgyFiles()`);
  }
  return mod.buildLiturgyFiles();
}

/** Every data file as plain JSON values, keyed by its path relative to the data folder. */
export async function buildContentValues(opts: { liturgyModule?: string } = {}): Promise<ContentFiles> {
  const bibles = buildBibleFiles();
  const manifest = JSON.parse(readFileSync(join(SOURCES_DIR, "instrumentals.json"), "utf8"));
  return {
    "zelmoDB.json": buildSongDb(bibles["ar_svd.json"]),
    "instrumentals.json": manifest,
    ...bibles,
    ...(await liturgyFiles(opts.liturgyModule)),
  };
}

function checkedKey(key: string): string {
  const rel = normalize(key);
  if (isAbsolute(rel) || rel.startsWith("..") || rel.includes(`${sep}..${sep}`) || !rel.endsWith(".json")) {
    throw new Error(`content file key ${JSON.stringify(key)} is not a relative .json path`);
  }
  return rel;
}

/** Enciphers every value into "<key>.enc" under outDir; returns the written keys. */
export async function writeContentFiles(outDir: string, values: ContentFiles): Promise<string[]> {
  const out = resolve(outDir);
  if (existsSync(out)) {
    if (readdirSync(out).length > 0 && !existsSync(join(out, MARKER))) {
      throw new Error(`${out} is not empty and was not made by the content tool`);
    }
    rmSync(out, { recursive: true, force: true });
  }
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, MARKER), "");
  const written: string[] = [];
  for (const [key, value] of Object.entries(values)) {
    const file = join(out, checkedKey(key) + ".enc");
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, await encryptToText(JSON.stringify(value)));
    written.push(key);
  }
  return written;
}

function argValue(args: string[], name: string): string | undefined {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
}

async function main(args: string[]): Promise<void> {
  const sample = argValue(args, "--sample-songs");
  if (sample) {
    // A large plain-JSON database for measurements: --sample-songs <count> <file>
    const file = args[args.indexOf("--sample-songs") + 2];
    if (!file) throw new Error("--sample-songs needs a count and a file");
    const db = buildSampleSongDb(buildBibleFiles()["ar_svd.json"], Number(sample));
    writeFileSync(file, JSON.stringify(db));
    return;
  }
  const outDir = argValue(args, "--out");
  if (!outDir) throw new Error("usage: build.ts --out <dir> [--stamp <file>]");
  const values = await buildContentValues();
  const written = await writeContentFiles(outDir, values);
  const liturgy = written.filter((k) => k.startsWith("liturgy-lib/")).length;
  console.log(
    `content: ${written.length} files in ${outDir}` +
      (liturgy === 0 ? " (no liturgy module: liturgy files not built)" : ""),
  );
  const stamp = argValue(args, "--stamp");
  if (stamp) writeFileSync(stamp, written.join("\n") + "\n");
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).catch((err) => {
    console.error(`content: ${err instanceof Error ? err.message : String(err)}`);
    process.exit(1);
  });
}
