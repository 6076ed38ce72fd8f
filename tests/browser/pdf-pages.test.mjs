// Drawing PDF pages with pdf.js in Chromium, as the console does: a page built to never end is
// cancelled and freed, and a plain page still draws under the same bounds.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startDevPage } from "./lib/devpage.mjs";

/** A PDF of the given objects (their bodies, numbered from 1; object 1 the catalogue). */
function writePdf(objects) {
  let out = "%PDF-1.7\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, "latin1"));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out, "latin1");
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}
const stream = (dict, text) => `<< ${dict} /Length ${Buffer.byteLength(text, "latin1")} >>\nstream\n${text}\nendstream`;

/** One page whose content draws a form that draws the next form twice, `depth` deep. */
function nestedFormsPdf(depth) {
  const FIRST_FORM = 5;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /F ${FIRST_FORM} 0 R >> >> >>`,
    stream("", "/F Do"),
  ];
  for (let d = 0; d < depth; d++) {
    const last = d === depth - 1;
    const dict = `/Type /XObject /Subtype /Form /BBox [0 0 200 200]${last ? "" : ` /Resources << /XObject << /F ${FIRST_FORM + d + 1} 0 R >> >>`}`;
    objects.push(stream(dict, last ? "0 0 1 rg 10 10 50 50 re f" : "q /F Do Q q /F Do Q"));
  }
  return writePdf(objects);
}

function plainPdf() {
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
    stream("", "1 0 0 rg 0 0 200 100 re f"),
  ]);
}

const FILES = { "/pdf/nested.pdf": nestedFormsPdf(28), "/pdf/plain.pdf": plainPdf() };
function servePdf(_req, res, path) {
  const body = FILES[path];
  if (!body) {
    res.statusCode = 404;
    res.end();
    return;
  }
  res.setHeader("Content-Type", "application/pdf");
  res.end(body);
}

const harness = `
import { openPdf } from "/media/pdfjs.ts";
import { drawPdfPage, isPageOverrun } from "/media/pdfPage.ts";
const until = async (check) => { while (!check()) await new Promise((r) => setTimeout(r, 50)); };
/** Draws page 1 of the file 1920 px wide; says how it ended and what was left of the page. */
export async function draw(url, limits) {
  const task = await openPdf(url);
  const doc = await task.promise;
  const page = await doc.getPage(1);
  const base = page.getViewport({ scale: 1 });
  const viewport = page.getViewport({ scale: 1920 / base.width });
  const canvas = document.createElement("canvas");
  canvas.width = Math.round(viewport.width);
  canvas.height = Math.round(viewport.height);
  let outcome;
  try {
    await drawPdfPage(page, canvas, viewport, limits);
    const [r, g, b] = canvas.getContext("2d").getImageData(10, 10, 1, 1).data;
    outcome = { ok: true, pixel: [r, g, b] };
  } catch (err) {
    outcome = { ok: false, message: err.message, overrun: isPageOverrun(err) };
  }
  // the page's list of operations is what grows: it must be dropped, not kept for a next draw
  await until(() => page._intentStates.size === 0);
  await task.destroy();
  return { ...outcome, destroyed: task.destroyed };
}
`;

let dev;
let page;
before(async () => {
  dev = await startDevPage({ modules: { "pdf.ts": harness }, routes: { "/pdf/": servePdf } });
  ({ page } = await dev.open());
});
after(async () => dev?.close());

const draw = (url, limits) =>
  page.evaluate(([u, l]) => import("/__harness/pdf.ts").then((m) => m.draw(u, l)), [url, limits]);

const NEVER = 10 * 60_000;
for (const [name, limits] of [
  ["past the bound of operations", { deadlineMs: NEVER, maxOperations: 5_000 }],
  ["past the deadline", { deadlineMs: 1000, maxOperations: Number.MAX_SAFE_INTEGER }],
]) {
  test(`a page of forms nested 28 deep is cancelled ${name}, freed, and fails as a page does`, async () => {
    const r = await draw("/pdf/nested.pdf", limits);
    assert.deepEqual(r, { ok: false, message: "page render failed", overrun: true, destroyed: true });
  });
}

test("a plain page draws under the same bounds", async () => {
  const r = await draw("/pdf/plain.pdf", {});
  assert.deepEqual(r, { ok: true, pixel: [255, 0, 0], destroyed: true });
});
