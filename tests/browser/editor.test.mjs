// The template editor in Chromium's real layout: text fitted before it paints, popovers placed
// under their triggers and kept inside the window, palette drops landing where they are dropped.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { startDevPage, WEB } from "./lib/devpage.mjs";

const harness = `
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import "/styles/main.css";
import { useAppStore } from "/content/store/index.ts";
import { TemplateEditor } from "/editor/TemplateEditor.tsx";
import { measureAutoFitSize } from "/render/fitText.ts";
export const store = useAppStore;
export function mount() {
  document.documentElement.className = "theme-dark";
  const s = useAppStore.getState();
  // A screen that fits its text, so the canvas shows the measured sizes.
  useAppStore.setState({
    outputPresets: s.outputPresets.map((p) => (p.id === s.activePresetId ? { ...p, fontAutoScale: true } : p)),
  });
  s.setEditingTemplate("tpl-dark");
  createRoot(document.getElementById("root")).render(createElement(TemplateEditor));
}
export { measureAutoFitSize };
`;

let dev;
let page;
before(async () => {
  const { contentKeyPlugin } = await import(pathToFileURL(join(WEB, "build-plugins/contentKey.mjs")).href);
  const { default: tailwindcss } = await import(
    pathToFileURL(join(WEB, "node_modules/@tailwindcss/vite/dist/index.mjs")).href
  );
  dev = await startDevPage({
    modules: { "editor.ts": harness },
    plugins: [contentKeyPlugin(), tailwindcss()],
    prebundle: ["crypto-js"],
  });
  ({ page } = await dev.open({ width: 1600, height: 900 }));
  await page.evaluate(() => document.fonts.load("700 40px Tajawal"));
  await page.evaluate(() => import("/__harness/editor.ts").then((m) => m.mount()));
  await page.waitForSelector("[data-editor-canvas]");
  await page.waitForTimeout(300);
});
after(async () => dev?.close());

test("a changed text is fitted in the same task, before the browser paints it", async () => {
  const r = await page.evaluate(async () => {
    const { store, measureAutoFitSize } = await import("/__harness/editor.ts");
    const s = store.getState();
    const id = s.addTemplateLayer("tpl-dark", "text", { position: { x: 200, y: 200 } });
    s.updateTemplateLayer("tpl-dark", id, { fontAutoScale: true, w: 800, h: 300 });
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const box = () => document.querySelector(`[data-editor-layer="${id}"] > div`);
    const shown = [];
    // Two texts of very different lengths, each read once React has committed (microtasks)
    // and before the next animation frame, that is before the browser paints.
    let painted = false;
    for (const text of ["نعم", "قدوس الله قدوس القوي قدوس الحي الذي لا يموت ارحمنا\\nقدوس الله"]) {
      requestAnimationFrame(() => (painted = true));
      store.getState().updateTemplateLayer("tpl-dark", id, { staticText: text });
      for (let i = 0; i < 5; i++) await Promise.resolve();
      if (painted) return "a frame ran";
      painted = false;
      const layer = store.getState().templates[0].layers.find((l) => l.id === id);
      shown.push({ css: parseFloat(box().style.fontSize), want: measureAutoFitSize(text, layer) });
    }
    return shown;
  });
  assert.ok(Array.isArray(r), String(r));
  assert.equal(r.length, 2);
  for (const { css, want } of r) assert.equal(css, want, `shown at ${css}, fitted ${want}`);
  assert.ok(r[0].want > r[1].want, "the short text is larger");
});

test("a popover opens under its trigger, right edges aligned, kept inside the window on resize", async () => {
  await page.evaluate(async () => {
    const { store } = await import("/__harness/editor.ts");
    const s = store.getState();
    s.updateTemplateLayer("tpl-dark", "txt-main", {});
  });
  await page.click("[data-layer-row='txt-main']");
  const trigger = page.locator("button[title='الخط']");
  await trigger.click();
  const panel = page.locator("[data-editor-popover]");
  await panel.waitFor();
  const place = async () =>
    page.evaluate(() => {
      const t = document.querySelector("button[title='الخط']").getBoundingClientRect();
      const p = document.querySelector("[data-editor-popover]");
      return {
        top: parseFloat(p.style.top),
        left: parseFloat(p.style.left),
        width: parseFloat(p.style.width),
        tb: t.bottom,
        tr: t.right,
      };
    });
  // placed once it has measured itself under the trigger
  await page.waitForFunction(() => document.querySelector("[data-editor-popover]")?.style.top !== "");
  const a = await place();
  const near = (x, y) => Math.abs(x - y) < 0.01;
  assert.ok(near(a.top, a.tb + 6), `${a.top} under ${a.tb}`);
  assert.ok(near(a.left, Math.min(Math.max(8, a.tr - a.width), 1600 - a.width - 8)), `${a.left} by ${a.tr}`);
  await page.setViewportSize({ width: 700, height: 900 });
  // placed again once the resize reached it, however long that takes
  await page.waitForFunction(() => {
    const p = document.querySelector("[data-editor-popover]");
    return parseFloat(p.style.left) + parseFloat(p.style.width) <= 700;
  });
  const b = await place();
  assert.ok(b.left >= 8 && b.left + b.width <= 700 - 8 + 0.5, `inside the narrow window: ${b.left}`);
  // A press on the canvas closes it; a press inside it does not.
  await page.setViewportSize({ width: 1600, height: 900 });
  await page.waitForTimeout(300);
  await page.locator("[data-editor-popover] input").click();
  assert.equal(await panel.count(), 1);
  await page.mouse.click(1300, 850);
  // it leaves with an animation: gone once it is out of the page
  await page.locator("[data-editor-popover]").waitFor({ state: "detached", timeout: 0 });
  assert.equal(await page.locator("[data-editor-popover]").count(), 0);
});

test("a palette tile dropped on the canvas lands at the drop point less (100, 60), on top of the list", async () => {
  const r = await page.evaluate(async () => {
    const { store } = await import("/__harness/editor.ts");
    const inner = document.querySelector("[data-editor-canvas] > div");
    const rect = inner.getBoundingClientRect();
    const z = rect.width / 1920;
    // Mouse coordinates are whole pixels.
    const x = Math.round(rect.left + 900 * z);
    const y = Math.round(rect.top + 500 * z);
    const want = { x: Math.round((x - rect.left) / z - 100), y: Math.round((y - rect.top) / z - 60) };
    const area = document.querySelector("[data-editor-area]");
    const data = new DataTransfer();
    data.setData("application/x-zelmo-element", JSON.stringify({ type: "shape", shapeKind: "triangle" }));
    const over = new DragEvent("dragover", {
      bubbles: true,
      cancelable: true,
      clientX: x,
      clientY: y,
      dataTransfer: data,
    });
    area.dispatchEvent(over);
    area.dispatchEvent(
      new DragEvent("drop", { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: data }),
    );
    const plain = new DataTransfer();
    plain.setData("text/plain", "not json");
    const before = store.getState().templates[0].layers.length;
    area.dispatchEvent(
      new DragEvent("drop", { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: plain }),
    );
    const layers = store.getState().templates[0].layers;
    return { want, first: layers[0], ignored: layers.length === before, prevented: over.defaultPrevented };
  });
  assert.equal(r.first.shapeKind, "triangle");
  assert.ok(
    Math.abs(r.want.x - 800) <= 2 && Math.abs(r.want.y - 440) <= 2,
    `near (800, 440): ${JSON.stringify(r.want)}`,
  );
  assert.deepEqual([r.first.x, r.first.y], [r.want.x, r.want.y]);
  assert.ok(r.ignored, "a drop without a payload adds nothing");
  assert.equal(r.prevented, true, "dragging over the canvas accepts the drop");
});
