// What an output window shows in one text layer, read in that window's page: the words, the
// direction they are laid out in and where they sit on the canvas.
import { inWindow } from "./page.mjs";

const READ_LAYER = `
  const [id] = arguments;
  const layer = document.querySelector('[data-output-page] [data-layer-id="' + id + '"]');
  if (!layer) return null;
  const inner = layer.firstElementChild;
  const text = inner ? inner.innerText.trim() : '';
  const canvas = layer.getBoundingClientRect();
  const page = { width: window.innerWidth, height: window.innerHeight };
  // The centre of each character's box, for the words' order on screen.
  const node = inner && inner.firstChild && inner.firstChild.nodeType === 3 ? inner.firstChild : null;
  const at = (i) => {
    if (!node || i < 0 || i >= node.data.length) return null;
    const r = document.createRange();
    r.setStart(node, i);
    r.setEnd(node, i + 1);
    // A character that starts a line after a hard break also gets an empty box at the end of the
    // line before; its own box is the widest.
    const boxes = [...r.getClientRects()];
    const b = boxes.length ? boxes.reduce((a, c) => (c.width > a.width ? c : a)) : r.getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2, h: b.height };
  };
  const raw = node ? node.data : '';
  const words = [];
  raw.replace(/\\S+/g, (w, i) => { words.push({ w, first: at(i), last: at(i + w.length - 1) }); return w; });
  const style = getComputedStyle(layer);
  let ink = null;
  if (node) {
    const all = document.createRange();
    all.selectNodeContents(node);
    ink = all.getBoundingClientRect();
  }
  return {
    text, raw, words, page,
    direction: style.direction,
    font: style.fontFamily,
    tajawal: document.fonts.check('40px Tajawal'),
    box: { left: canvas.left, top: canvas.top, right: canvas.right, bottom: canvas.bottom },
    ink: ink && { left: ink.left, top: ink.top, right: ink.right, bottom: ink.bottom },
    scroll: { w: layer.scrollWidth, h: layer.scrollHeight, cw: layer.clientWidth, ch: layer.clientHeight },
  };`;

/** One text layer of the output window `label` as it shows now, or null when it has no such layer. */
export const readLayer = (s, label, layerId) => inWindow(s, label, READ_LAYER, [layerId]);

/** The text of one layer of the output window, or null. */
export async function layerText(s, label, layerId) {
  const r = await readLayer(s, label, layerId);
  return r ? r.text : null;
}

/**
 * Whether the reading lays its words out in `dir` ("rtl" or "ltr"): the paragraph's own direction,
 * and each word on a line before the next one on the same line, seen from that side. Answers the
 * faults found, empty when none.
 */
export function orderFaults(reading, dir) {
  const faults = [];
  if (reading.direction !== dir) faults.push(`laid out ${reading.direction}`);
  const ws = reading.words.filter((w) => w.first && w.last);
  for (let i = 0; i + 1 < ws.length; i++) {
    const a = ws[i];
    const b = ws[i + 1];
    if (Math.abs(a.first.y - b.first.y) > a.first.h / 2) continue; // the next line
    const before = dir === "rtl" ? a.first.x > b.first.x : a.first.x < b.first.x;
    if (!before) faults.push(`"${a.w}" is not before "${b.w}"`);
  }
  // A sentence's full stop or comma stays at the end of its word, on that word's far side.
  for (const w of ws) {
    if (w.w.length < 2 || !/[.,;:!?،؛]$/.test(w.w)) continue;
    const after = dir === "rtl" ? w.last.x < w.first.x : w.last.x > w.first.x;
    if (!after) faults.push(`the mark of "${w.w}" is not at its end`);
  }
  return faults;
}

/** Whether the text fits inside its layer, nothing cut off. */
export const clipped = (r) => r.scroll.h > r.scroll.ch + 1 || r.scroll.w > r.scroll.cw + 1;
