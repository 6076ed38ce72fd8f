// Files the media suites add like an operator: a presentation with Arabic slides (pptxgenjs), a
// PDF with an A4 and a 16:9 page (pdf-lib), an image and a video (ffmpeg).
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "../../../web/package.json");
const require = createRequire(web);

const COLORS = ["1E3A8A", "7C2D12", "14532D", "581C87", "0F766E", "9F1239"];

/** A presentation of `count` slides, each with an Arabic title and its number, on its own colour. */
export async function makeDeck(path, count = 3) {
  const PptxGenJS = require("pptxgenjs");
  const pres = new PptxGenJS();
  pres.layout = "LAYOUT_16x9";
  for (let i = 1; i <= count; i++) {
    const slide = pres.addSlide();
    slide.background = { color: COLORS[(i - 1) % COLORS.length] };
    slide.addText(`الشريحة ${i}`, {
      x: 0.5,
      y: 1.5,
      w: 9,
      h: 1.5,
      fontSize: 54,
      bold: true,
      color: "FFFFFF",
      align: "center",
      rtlMode: true,
      lang: "ar-EG",
      fontFace: "Tajawal",
    });
    slide.addText("مجداً للآب والابن والروح القدس", {
      x: 0.5,
      y: 3.2,
      w: 9,
      h: 1,
      fontSize: 28,
      color: "FDE68A",
      align: "center",
      rtlMode: true,
      lang: "ar-EG",
      fontFace: "Tajawal",
    });
  }
  const data = await pres.write({ outputType: "nodebuffer" });
  writeFileSync(path, await withoutPhantomParts(data));
  return path;
}

/**
 * pptxgenjs lists a slide master per slide in the content types but writes only the first; a
 * strict reader stops at the first part that is not there, so the phantom entries go.
 */
async function withoutPhantomParts(data) {
  const JSZip = require("jszip");
  const zip = await JSZip.loadAsync(data);
  const types = await zip.file("[Content_Types].xml").async("string");
  const kept = types.replace(/<Override PartName="\/([^"]+)"[^>]*\/>/g, (tag, part) => (zip.file(part) ? tag : ""));
  zip.file("[Content_Types].xml", kept);
  return zip.generateAsync({ type: "nodebuffer", compression: "DEFLATE" });
}

/** A PDF of two pages: A4 portrait and 16:9, each filled with a colour and labelled. */
export async function makePdf(path) {
  const { PDFDocument, StandardFonts, rgb } = require("pdf-lib");
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.HelveticaBold);
  const pages = [
    { size: [595.28, 841.89], color: rgb(0.1, 0.3, 0.6), label: "A4 page 1" },
    { size: [960, 540], color: rgb(0.6, 0.2, 0.1), label: "Wide page 2" },
  ];
  for (const p of pages) {
    const page = doc.addPage(p.size);
    const [w, h] = p.size;
    page.drawRectangle({ x: 0, y: 0, width: w, height: h, color: p.color });
    page.drawText(p.label, { x: 40, y: h / 2, size: 48, font, color: rgb(1, 1, 1) });
  }
  writeFileSync(path, await doc.save());
  return path;
}

export function makeImage(path, color = "orange") {
  execFileSync("ffmpeg", [
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    `color=c=${color}:s=1280x720`,
    "-frames:v",
    "1",
    path,
  ]);
  return path;
}

/** An H.264 test-pattern video of `seconds` at `size` (width×height), 25 frames a second. */
export function makeVideo(path, seconds = 4, size = "640x360") {
  execFileSync("ffmpeg", [
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    `testsrc=duration=${seconds}:size=${size}:rate=25`,
    "-c:v",
    "libx264",
    "-pix_fmt",
    "yuv420p",
    "-movflags",
    "+faststart",
    path,
  ]);
  return path;
}

export const joinPath = join;
