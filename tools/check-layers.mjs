#!/usr/bin/env node
// Checks that the web app's folders point one way. Each top-level folder under web/ has a rank;
// a file may import from its own folder, from a folder of the same rank or from a lower one,
// never from a higher one. A folder with no rank fails the check, so a new folder has to be
// placed. Plain node, no dependencies. Usage: node tools/check-layers.mjs [--root <web folder>]
// Exits 1, listing each offending import, when a rule is broken.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

/** Lowest first. Folders on one line share a rank and may import each other. */
export const RANKS = [
  ["host", "notice", "ui", "build-plugins"], // the host bridge, the snack bus, small shared pieces
  ["content", "account"], // the data engine and store; the online services beside it
  ["media"], // audio sink, slide cache, presentation worker
  ["render"], // what draws a template
  ["library", "output", "editor", "remote"], // the panels, the output windows, the template editor, the LAN remote
  ["shell"], // the console frame
];

/** Imports allowed against the ranks, each with its reason: { from, to, reason }. */
export const EXCEPTIONS = [
  {
    from: "content/store/testFixtures.ts",
    to: "media/slideCache",
    reason: "the store tests wire the slide cache's clearing into the store as the console's boot does",
  },
  {
    from: "content/store/slices/mediaLibrary.test.ts",
    to: "media/slideCache",
    reason: "checks that removing a file clears its rendered pages through that wiring",
  },
];

const rankOf = new Map(RANKS.flatMap((folders, rank) => folders.map((f) => [f, rank])));

const SOURCE = /\.(ts|tsx|js|jsx|mjs|cjs|mts)$/;
const SPECIFIERS = [
  /\bimport\s+(?:type\s+)?[^'"`;]*?\bfrom\s*["']([^"']+)["']/g, // import x from "y"
  /\bexport\s+(?:type\s+)?[^'"`;]*?\bfrom\s*["']([^"']+)["']/g, // export { x } from "y"
  /\bimport\s*["']([^"']+)["']/g, // import "y"
  /\bimport\s*\(\s*["']([^"']+)["']\s*\)/g, // import("y")
  /\bvi\.(?:do)?[mM]ock\s*\(\s*["']([^"']+)["']/g, // vi.mock("y") in tests
];

function sourceFiles(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    if (name === "node_modules" || name.startsWith(".")) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...sourceFiles(path));
    else if (SOURCE.test(name)) out.push(path);
  }
  return out;
}

/** The text without comments, so that a commented-out import does not count. */
function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/^\s*\/\/.*$/gm, "");
}

export function importsOf(text) {
  const found = new Set();
  const code = withoutComments(text);
  for (const re of SPECIFIERS) for (const m of code.matchAll(re)) found.add(m[1]);
  return [...found];
}

/** The top-level folders under `root` that hold source files. */
function sourceFolders(root) {
  return readdirSync(root).filter((name) => {
    if (name === "node_modules" || name.startsWith(".")) return false;
    const path = join(root, name);
    return statSync(path).isDirectory() && sourceFiles(path).length > 0;
  });
}

const excepted = (from, to) => EXCEPTIONS.some((e) => from.startsWith(e.from) && to.startsWith(e.to));

/**
 * Every import that breaks the order under `root`: { file, specifier, layer, target }; and every
 * source folder without a rank: { folder }.
 */
export function findViolations(root) {
  const violations = [];
  const unranked = [];
  for (const layer of sourceFolders(root)) {
    const rank = rankOf.get(layer);
    if (rank === undefined) {
      unranked.push({ folder: layer });
      continue;
    }
    for (const file of sourceFiles(join(root, layer))) {
      const from = relative(root, file).split(sep).join("/");
      for (const specifier of importsOf(readFileSync(file, "utf8"))) {
        if (!specifier.startsWith(".")) continue;
        const target = relative(root, resolve(dirname(file), specifier))
          .split(sep)
          .join("/");
        const top = target.split("/")[0];
        const targetRank = rankOf.get(top);
        if (targetRank === undefined || targetRank <= rank) continue;
        if (excepted(from, target)) continue;
        violations.push({ file: from, specifier, layer, target: top });
      }
    }
  }
  return { violations, unranked };
}

function main(argv) {
  const at = argv.indexOf("--root");
  const here = dirname(fileURLToPath(import.meta.url));
  const root = resolve(at >= 0 ? argv[at + 1] : join(here, "..", "web"));
  const { violations, unranked } = findViolations(root);
  for (const v of violations) {
    console.error(`${v.file}: imports "${v.specifier}" — ${v.layer}/ must not import from ${v.target}/`);
  }
  for (const u of unranked) console.error(`${u.folder}/: has no rank in tools/check-layers.mjs`);
  if (violations.length > 0) console.error(`${violations.length} upward import(s) under ${root}`);
  if (unranked.length > 0) console.error(`${unranked.length} folder(s) without a rank under ${root}`);
  if (violations.length + unranked.length > 0) return 1;
  console.log(`layers ok under ${root}`);
  return 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = main(process.argv.slice(2));
}
