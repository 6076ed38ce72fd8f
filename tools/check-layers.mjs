#!/usr/bin/env node
// Checks the web app's imports and store writes against four rules, and exits 1 listing each
// offending import or write when one is broken:
// 1. Ranks. Each top-level folder under web/ has a rank (RANKS); a file may import from its own
//    folder, from a folder of the same rank or from a lower one, never from a higher one, save the
//    imports EXCEPTIONS names with their reasons. A folder with no rank fails, so a new folder has
//    to be placed.
// 2. Independent features. The folders in INDEPENDENT share a rank but never import each other,
//    types included: what they share lives lower down; only the console frame (shell) joins them.
// 3. One writer. Only the store's own folder (content/store) writes a store with `.setState(`,
//    whichever store it is (the console's, another zustand store, one handed in); every other
//    source file goes through an action. The forms allowed elsewhere are ALLOWED_STORE_WRITES
//    (tests and fixtures, a React class component's `this.setState`).
// 4. No file cycle. No file may reach itself again through its imports, type-only and dynamic
//    imports included: a type cycle still ties the files' meaning together.
// Plain node, no dependencies. Usage: node tools/check-layers.mjs [--root <web folder>]
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

/** Lowest first. Folders on one line share a rank: they may import each other unless INDEPENDENT. */
export const RANKS = [
  ["host", "notice", "ui", "build-plugins"], // the host bridge, the snack bus, small shared pieces
  ["content", "services"], // the data engine and store; the online services beside it
  ["media"], // audio sink, slide cache, presentation worker
  ["render"], // what draws a template
  ["account"], // the account's screens: menu, sign-in, saved scenes, update and song-database dialogs
  ["library", "output", "editor", "remote"], // independent features: the panels, the output windows, the template editor, the LAN remote
  ["shell"], // the console frame
];

/** Folders of one rank that must not import each other: what they share lives lower down. */
export const INDEPENDENT = new Set(["library", "output", "editor", "remote"]);

/** Imports allowed against the ranks, each with its reason: { from, to, reason }. */
export const EXCEPTIONS = [
  {
    from: "content/store/store.fixture.ts",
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

const EXTENSIONS = [".ts", ".tsx", ".mts", ".js", ".jsx", ".mjs"];

function resolveFile(base) {
  if (existsSync(base) && statSync(base).isFile()) return base;
  for (const e of EXTENSIONS) if (existsSync(base + e)) return base + e;
  for (const e of EXTENSIONS) if (existsSync(join(base, "index" + e))) return join(base, "index" + e);
  return null;
}

/** Every file cycle under `root`, each as the list of its files (relative, sorted), smallest first. */
export function findCycles(root) {
  const files = sourceFolders(root).flatMap((f) => sourceFiles(join(root, f)));
  const edges = new Map();
  for (const file of files) {
    const out = [];
    for (const specifier of importsOf(readFileSync(file, "utf8"))) {
      if (!specifier.startsWith(".")) continue;
      const target = resolveFile(resolve(dirname(file), specifier.split("?")[0]));
      if (target) out.push(target);
    }
    edges.set(file, out);
  }
  // Tarjan's strongly connected components, iteratively.
  let counter = 0;
  const index = new Map();
  const low = new Map();
  const onStack = new Set();
  const stack = [];
  const cycles = [];
  for (const start of files) {
    if (index.has(start)) continue;
    const work = [[start, 0]];
    index.set(start, counter);
    low.set(start, counter++);
    stack.push(start);
    onStack.add(start);
    while (work.length > 0) {
      const frame = work[work.length - 1];
      const [v, i] = frame;
      const next = edges.get(v) ?? [];
      if (i < next.length) {
        frame[1]++;
        const w = next[i];
        if (!edges.has(w)) continue;
        if (!index.has(w)) {
          index.set(w, counter);
          low.set(w, counter++);
          stack.push(w);
          onStack.add(w);
          work.push([w, 0]);
        } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), index.get(w)));
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1][0];
        low.set(parent, Math.min(low.get(parent), low.get(v)));
      }
      if (low.get(v) === index.get(v)) {
        const component = [];
        let w;
        do {
          w = stack.pop();
          onStack.delete(w);
          component.push(w);
        } while (w !== v);
        const selfLoop = component.length === 1 && (edges.get(v) ?? []).includes(v);
        if (component.length > 1 || selfLoop)
          cycles.push(component.map((f) => relative(root, f).split(sep).join("/")).sort());
      }
    }
  }
  return cycles.sort((a, b) => a.length - b.length || a[0].localeCompare(b[0]));
}

const excepted = (from, to) => EXCEPTIONS.some((e) => from.startsWith(e.from) && to.startsWith(e.to));

/**
 * Every import that breaks the order under `root`: { file, specifier, layer, target, sideways }
 * (sideways: between two independent features); and every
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
        if (targetRank === undefined) continue;
        const sideways = top !== layer && INDEPENDENT.has(top) && INDEPENDENT.has(layer);
        if (targetRank <= rank && !sideways) continue;
        if (excepted(from, target)) continue;
        violations.push({ file: from, specifier, layer, target: top, sideways });
      }
    }
  }
  return { violations, unranked };
}

const STORE_FOLDER = "content/store/";
// `<something>.setState(`: a write to a store (the console's, another zustand store, one handed in).
const STORE_WRITE = /([\w$]+)\s*\.\s*setState\s*\(/g;
/** Writes allowed outside content/store, each with its reason. */
export const ALLOWED_STORE_WRITES = [
  {
    name: "tests and their fixtures",
    file: /\.(test|fixture)\.[cm]?[jt]sx?$/,
    reason: "a test sets up the state it needs",
  },
  {
    name: "a React class component's own state",
    receiver: "this",
    reason: "this.setState writes the component, not a store",
  },
];

const allowedFile = (from) => ALLOWED_STORE_WRITES.some((a) => a.file?.test(from));
const allowedReceiver = (name) => ALLOWED_STORE_WRITES.some((a) => a.receiver === name);

/** Every source file outside the store's folder that writes a store directly: { file, store }. */
export function findStoreWrites(root) {
  const writes = [];
  for (const folder of sourceFolders(root)) {
    for (const file of sourceFiles(join(root, folder))) {
      const from = relative(root, file).split(sep).join("/");
      if (from.startsWith(STORE_FOLDER) || allowedFile(from)) continue;
      const stores = new Set();
      for (const m of withoutComments(readFileSync(file, "utf8")).matchAll(STORE_WRITE))
        if (!allowedReceiver(m[1])) stores.add(m[1]);
      for (const store of stores) writes.push({ file: from, store });
    }
  }
  return writes;
}

function main(argv) {
  const at = argv.indexOf("--root");
  const here = dirname(fileURLToPath(import.meta.url));
  const root = resolve(at >= 0 ? argv[at + 1] : join(here, "..", "web"));
  const { violations, unranked } = findViolations(root);
  const cycles = findCycles(root);
  const writes = findStoreWrites(root);
  for (const v of violations) {
    const why = v.sideways
      ? `${v.layer}/ and ${v.target}/ are independent features`
      : `${v.layer}/ must not import from ${v.target}/`;
    console.error(`${v.file}: imports "${v.specifier}" — ${why}`);
  }
  for (const u of unranked) console.error(`${u.folder}/: has no rank in tools/check-layers.mjs`);
  for (const c of cycles) console.error(`file cycle: ${c.join(" ↔ ")}`);
  for (const w of writes)
    console.error(`${w.file}: writes ${w.store} with setState — only content/store does; call a store's action`);
  const sideways = violations.filter((v) => v.sideways).length;
  if (violations.length > sideways) console.error(`${violations.length - sideways} upward import(s) under ${root}`);
  if (sideways > 0) console.error(`${sideways} import(s) between independent features under ${root}`);
  if (cycles.length > 0) console.error(`${cycles.length} file cycle(s) under ${root}`);
  if (unranked.length > 0) console.error(`${unranked.length} folder(s) without a rank under ${root}`);
  if (writes.length > 0) console.error(`${writes.length} store write(s) outside content/store under ${root}`);
  if (violations.length + unranked.length + cycles.length + writes.length > 0) return 1;
  console.log(`layers ok under ${root}`);
  return 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = main(process.argv.slice(2));
}
