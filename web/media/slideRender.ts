// Page images of presentations and PDF files, loaded on first use. On disk: full-size PNGs and
// small JPEG thumbnails in the file's cache folder with a manifest the next run reuses; in
// memory (PDF files only): PNG data URLs.
import { invoke } from "../host/bridge";
import { convertFileSrc } from "../host/files";
import { readTextFile, remove, writeFile, writeTextFile } from "../host/fs";
import { canvasBytes, releaseCanvas, thumbCanvas } from "./builtinReader";
import { drawPdfPage, isPageOverrun, PAGE_FAILED, type PageLimits } from "./pdfPage";
import { openPdf } from "./pdfjs";
import { runPptxWorkerJob, SLIDE_H, SLIDE_W, THUMB_W } from "./pptxJob";
import { memoRender } from "./slideCache";

export { clearSlideCache } from "./slideCache";
export { thumbOf } from "./thumbs";

export const RENDER_W = SLIDE_W;
export const RENDER_H = SLIDE_H;
export { THUMB_W };
export const PAGE_W = 1920;
export const THUMB_QUALITY = 0.82;
export const MANIFEST = "slides.v2.json";

export type OnProgress = (done: number, total: number) => void;

interface ConversionResult {
  pdf: string;
  dir: string;
  by: string;
}

const join = (dir: string, name: string) => `${dir.replace(/[\\/]+$/, "")}/${name}`;

export function pageUrls(dir: string, count: number): string[] {
  return Array.from({ length: count }, (_, i) => convertFileSrc(join(dir, `slide-${i + 1}.png`)));
}

/** The manifest's count when the folder is complete (count > 0), else 0; errors count as absent. */
export async function manifestCount(dir: string): Promise<number> {
  try {
    // one host call: a missing manifest fails the read like an unreadable one
    const parsed = JSON.parse(await readTextFile(join(dir, MANIFEST))) as { count?: unknown };
    const n = parsed?.count;
    return typeof n === "number" && Number.isInteger(n) && n > 0 ? n : 0;
  } catch {
    return 0;
  }
}

function writeManifest(dir: string, count: number, by: string): Promise<unknown> {
  return writeTextFile(join(dir, MANIFEST), JSON.stringify({ count, by }));
}

async function writeSlideThumb(canvas: HTMLCanvasElement, folder: string, n: number): Promise<void> {
  try {
    const thumb = thumbCanvas(canvas, THUMB_W);
    const jpeg = await canvasBytes(thumb, "image/jpeg", THUMB_QUALITY);
    releaseCanvas(thumb);
    if (jpeg) await writeFile(join(folder, `thumb-${n}.jpg`), jpeg);
  } catch {
    // a missing thumbnail falls back to the page image
  }
}

/** Draws every page 1920 px wide into the folder; answers the page count. */
export async function renderPdfPagesToFiles(
  pdfUrl: string,
  folder: string,
  onProgress?: OnProgress,
  limits?: PageLimits,
): Promise<number> {
  const task = await openPdf(pdfUrl);
  try {
    const doc = await task.promise;
    const pages = doc.numPages;
    onProgress?.(0, pages);
    for (let n = 1; n <= pages; n++) {
      const page = await doc.getPage(n);
      const base = page.getViewport({ scale: 1 });
      const viewport = page.getViewport({ scale: PAGE_W / base.width });
      const canvas = document.createElement("canvas");
      canvas.width = Math.round(viewport.width);
      canvas.height = Math.round(viewport.height);
      let png: Uint8Array | null;
      try {
        await drawPdfPage(page, canvas, viewport, limits);
        png = await canvasBytes(canvas, "image/png");
        await writeSlideThumb(canvas, folder, n);
      } finally {
        releaseCanvas(canvas);
      }
      if (!png) throw new Error(PAGE_FAILED);
      await writeFile(join(folder, `slide-${n}.png`), png);
      onProgress?.(n, pages);
    }
    return pages;
  } finally {
    await task.destroy().catch(() => undefined);
  }
}

/**
 * Converts with an office program and draws the PDF's pages into the conversion's folder; null
 * when the conversion failed. A cached PDF that cannot be drawn is thrown away and converted once
 * more, so a damaged file does not fail every later click.
 */
export async function renderPptxWithOfficeApp(path: string, onProgress?: OnProgress): Promise<string[] | null> {
  const convert = async () => {
    try {
      return await invoke<ConversionResult>("convert_pptx_to_pdf", { path });
    } catch {
      return null;
    }
  };
  let result = await convert();
  if (!result) return null;
  const reused = await manifestCount(result.dir);
  if (reused > 0) return pageUrls(result.dir, reused);
  let count: number;
  try {
    count = await renderPdfPagesToFiles(convertFileSrc(result.pdf), result.dir, onProgress);
  } catch (err) {
    // a page cancelled for its cost is the file's, not the cache's
    if (result.by !== "cache" || isPageOverrun(err)) throw err;
    await remove(result.pdf).catch(() => undefined);
    await remove(join(result.dir, MANIFEST)).catch(() => undefined);
    result = await convert();
    if (!result) throw err;
    count = await renderPdfPagesToFiles(convertFileSrc(result.pdf), result.dir, onProgress);
  }
  await writeManifest(result.dir, count, result.by);
  return pageUrls(result.dir, count);
}

export async function renderPdfFileToFiles(path: string, url: string, onProgress?: OnProgress): Promise<string[]> {
  const folder = await invoke<string>("slide_pages_dir", { path });
  const reused = await manifestCount(folder);
  if (reused > 0) return pageUrls(folder, reused);
  const count = await renderPdfPagesToFiles(url, folder, onProgress);
  await writeManifest(folder, count, "pdf").catch(() => undefined);
  return pageUrls(folder, count);
}

/**
 * Reads the presentation in the worker window. Slides the worker could not make are left out of
 * the manifest's promise: with any of them missing no manifest is written, so the next run
 * tries again instead of keeping broken pages.
 */
export async function renderPptxBuiltinToFiles(path: string, url: string, onProgress?: OnProgress): Promise<string[]> {
  const folder = await invoke<string>("pptx_builtin_dir", { path });
  const reused = await manifestCount(folder);
  if (reused > 0) return pageUrls(folder, reused);
  const { count, failed } = await runPptxWorkerJob(url, folder, onProgress);
  if (failed.length === 0) await writeManifest(folder, count, "builtin").catch(() => undefined);
  return pageUrls(folder, count);
}

async function renderPdfInMemory(url: string, onProgress?: OnProgress): Promise<string[]> {
  const task = await openPdf(url);
  try {
    const doc = await task.promise;
    const pages = doc.numPages;
    onProgress?.(0, pages);
    const out: string[] = [];
    for (let n = 1; n <= pages; n++) {
      const page = await doc.getPage(n);
      const viewport = page.getViewport({ scale: 2 });
      const canvas = document.createElement("canvas");
      canvas.width = Math.round(viewport.width);
      canvas.height = Math.round(viewport.height);
      try {
        await drawPdfPage(page, canvas, viewport);
        out.push(canvas.toDataURL("image/png"));
      } finally {
        releaseCanvas(canvas);
        canvas.remove();
      }
      onProgress?.(n, pages);
    }
    return out;
  } finally {
    await task.destroy().catch(() => undefined);
  }
}

/** The PDF's pages at scale 2 as PNG data URLs; empty on failure. */
export function renderPdfToImageList(url: string, onProgress?: OnProgress): Promise<string[]> {
  return memoRender(`${url}:pdf`, () => renderPdfInMemory(url, onProgress));
}
