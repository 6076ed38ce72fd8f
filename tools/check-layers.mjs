#!/usr/bin/env node
// Checks that the web app's layers point one way: nothing under content/ or media/ imports from
// shell/. Plain node, no dependencies. Usage: node tools/check-layers.mjs [--root <web folder>]
// Exits 1, listing each offending import, when a rule is broken.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

/** Folder → folders it must never import from. */
export const RULES = { content: ["shell"], media: ["shell"] };

const SOURCE = /\.(ts|tsx|js|jsx|mjs|cjs)$/;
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

/** Every import that breaks a rule under `root`: { file, specifier, layer, target }. */
export function findViolations(root) {
  const violations = [];
  for (const [layer, forbidden] of Object.entries(RULES)) {
    const base = join(root, layer);
    let files;
    try {
      files = sourceFiles(base);
    } catch {
      continue; // the layer is absent under this root
    }
    for (const file of files) {
      for (const specifier of importsOf(readFileSync(file, "utf8"))) {
        if (!specifier.startsWith(".")) continue;
        const target = relative(root, resolve(dirname(file), specifier));
        const top = target.split(sep)[0];
        if (forbidden.includes(top)) violations.push({ file: relative(root, file), specifier, layer, target: top });
      }
    }
  }
  return violations;
}

function main(argv) {
  const at = argv.indexOf("--root");
  const here = dirname(fileURLToPath(import.meta.url));
  const root = resolve(at >= 0 ? argv[at + 1] : join(here, "..", "web"));
  const violations = findViolations(root);
  for (const v of violations) {
    console.error(`${v.file}: imports "${v.specifier}" — ${v.layer}/ must not import from ${v.target}/`);
  }
  if (violations.length > 0) {
    console.error(`${violations.length} upward import(s) under ${root}`);
    return 1;
  }
  console.log(`layers ok under ${root}`);
  return 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = main(process.argv.slice(2));
}
