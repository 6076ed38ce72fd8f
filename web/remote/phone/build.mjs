// Builds the phone remote page: one HTML file with its style and bundled script inlined.
// Usage: node remote/phone/build.mjs <output.html>
import { build } from "esbuild";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";

const here = import.meta.dirname;
const out = process.argv[2];
if (!out) throw new Error("usage: build.mjs <output.html>");

const result = await build({
  entryPoints: [resolve(here, "main.ts")],
  bundle: true,
  format: "iife",
  target: "es2019",
  minify: true,
  write: false,
  legalComments: "none",
});
// A script inside an HTML page must not contain its own end tag.
const script = result.outputFiles[0].text.replace(/<\/(script)/gi, "<\\/$1");
const style = readFileSync(resolve(here, "phone.css"), "utf8");
const html = readFileSync(resolve(here, "template.html"), "utf8")
  .replace("/*PHONE_STYLE*/", () => style)
  .replace("/*PHONE_SCRIPT*/", () => script);
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, html);
