#!/usr/bin/env node
// Lists the web app's functions and components that run over a number of lines (150 by default),
// longest first, so that a long one is seen and either split or given its reason at its head. A
// report, not a check: it never fails. Uses the TypeScript compiler the web app installs.
// Usage: node tools/long-functions.mjs [--min <lines>] [--root <web folder>]
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const argv = process.argv.slice(2);
const option = (name, fallback) => (argv.includes(name) ? argv[argv.indexOf(name) + 1] : fallback);
const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(option("--root", join(here, "..", "web")));
const min = Number(option("--min", "150"));
const ts = createRequire(join(root, "package.json"))("typescript");

const SOURCE = /\.(ts|tsx|mts|mjs)$/;
const TEST = /\.(test|fixture)\.[cm]?[jt]sx?$|\.property\.test\./;

function sourceFiles(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    if (name === "node_modules" || name === "dist" || name.startsWith(".")) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...sourceFiles(path));
    else if (SOURCE.test(name) && !TEST.test(name)) out.push(path);
  }
  return out;
}

/** A function's name: its own, or that of the variable, property or export it is assigned to. */
function nameOf(node) {
  if (node.name && ts.isIdentifier(node.name)) return node.name.text;
  const parent = node.parent;
  if (parent && (ts.isVariableDeclaration(parent) || ts.isPropertyAssignment(parent)) && ts.isIdentifier(parent.name))
    return parent.name.text;
  if (parent && ts.isExportAssignment(parent)) return "default";
  return null;
}

const found = [];
for (const file of sourceFiles(root)) {
  const text = readFileSync(file, "utf8");
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
  const visit = (node) => {
    const isFunction =
      ts.isFunctionDeclaration(node) ||
      ts.isFunctionExpression(node) ||
      ts.isArrowFunction(node) ||
      ts.isMethodDeclaration(node);
    if (isFunction && node.body) {
      const name = nameOf(node);
      const start = source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1;
      const end = source.getLineAndCharacterOfPosition(node.getEnd()).line + 1;
      if (name && end - start + 1 >= min) found.push({ file: relative(root, file), name, start, end });
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
}
found.sort((a, b) => b.end - b.start - (a.end - a.start) || a.file.localeCompare(b.file));
for (const f of found)
  console.log(`${String(f.end - f.start + 1).padStart(5)}  ${f.name}  ${f.file}:${f.start}-${f.end}`);
console.log(`${found.length} function(s) of ${min} lines or more under ${root}`);
