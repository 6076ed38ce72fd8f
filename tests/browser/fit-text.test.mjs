// Auto-fit text sizing in real layout: Chromium with the shipped Tajawal font.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startDevPage } from "./lib/devpage.mjs";

const harness = `
import { measureAutoFitSize, fitFontSize } from "/render/fitText.ts";
export async function ready() {
  await document.fonts.load("700 40px Tajawal");
  await document.fonts.load("400 40px Tajawal");
  return document.fonts.check("700 40px Tajawal");
}
/** The fitted size and the heights of the measuring box at that size and one above. */
export function fit(text, layer) {
  const size = measureAutoFitSize(text, layer);
  const box = document.querySelector("[data-fit-measure]");
  const at = (px) => { box.style.fontSize = px + "px"; return { h: box.scrollHeight, w: box.scrollWidth }; };
  return { size, here: at(size), above: at(size + 1), family: getComputedStyle(box).fontFamily, boxes: document.querySelectorAll("[data-fit-measure]").length };
}
export { fitFontSize };
`;

let dev;
let page;
before(async () => {
  dev = await startDevPage({ modules: { "fit.ts": harness } });
  ({ page } = await dev.open());
  assert.equal(await page.evaluate(async () => (await import("/__harness/fit.ts")).ready()), true, "Tajawal loads");
});
after(async () => dev?.close());

const fit = (text, layer = {}) =>
  page.evaluate(([t, l]) => import("/__harness/fit.ts").then((m) => m.fit(t, l)), [text, layer]);

test("a short text fits at the largest size, 300", async () => {
  const r = await fit("نعم");
  assert.equal(r.size, 300);
  assert.match(r.family, /Tajawal/);
});

test("one very long word never fits and yields 8", async () => {
  const word = "ابتهاج".repeat(120);
  const r = await fit(word);
  assert.equal(r.size, 8);
  assert.ok(r.here.w > 1728, `the word is wider than the box even at 8 px (${r.here.w})`);
});

test("a layer without w and h is measured in 1728 px against the limit 601.6", async () => {
  const text = ["قدوس الله", "قدوس القوي", "قدوس الحي الذي لا يموت", "ارحمنا"].join("\n");
  const r = await fit(text);
  assert.ok(r.size > 8 && r.size < 300, `a size inside the range (${r.size})`);
  assert.ok(r.here.h <= 601.6, `fits at ${r.size}: ${r.here.h}`);
  assert.ok(r.above.h > 601.6 || r.above.w > 1728, `one pixel more does not fit: ${r.above.h}`);
  // Line breaks are kept: four lines at line height 1.55.
  assert.ok(Math.abs(r.here.h - 4 * 1.55 * r.size) < 4 * 1.55 * r.size * 0.1, `four lines tall (${r.here.h})`);
  assert.equal(r.boxes, 1, "one measuring box for the page");
});

test("the layer's own box and weight count", async () => {
  const wide = await fit("المسيح قام", { w: 1728, h: 640 });
  const narrow = await fit("المسيح قام", { w: 400, h: 640 });
  assert.ok(narrow.size < wide.size, `${narrow.size} < ${wide.size}`);
  assert.ok(narrow.here.h <= 0.94 * 640 && narrow.here.w <= 400);
});

test("fitFontSize: empty and hopeless texts answer maxSize, others the largest fitting size", async () => {
  const r = await page.evaluate(() =>
    import("/__harness/fit.ts").then(({ fitFontSize }) => ({
      empty: fitFontSize("", 300, 100, "Tajawal, sans-serif", "bold", 72),
      hopeless: fitFontSize("سطر\n".repeat(40), 300, 100, "Tajawal, sans-serif", "bold", 72),
      oneLine: fitFontSize("نعم", 300, 100, "Tajawal, sans-serif", "bold", 72),
      twoLines: fitFontSize("نعم\nلا", 300, 100, "Tajawal, sans-serif", "bold", 72),
    })),
  );
  assert.equal(r.empty, 72);
  assert.equal(r.hopeless, 72);
  assert.equal(r.oneLine, 64); // ⌊100 ÷ 1.55⌋
  assert.equal(r.twoLines, 32); // ⌊100 ÷ 3.1⌋
});
