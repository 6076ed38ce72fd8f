// The worker page: it turns one presentation into page images in the folder it was given and
// reports to the console. It runs in its own hidden window, destroyed after the job.
import { blockNativeContextMenu } from "../ui/contextMenu";
import { emitTo, invoke } from "../host/bridge";
import { writeFile } from "../host/fs";
import {
  canvasBytes,
  captureContainer,
  fetchBytes,
  imagesSettled,
  loadReaderLibs,
  releaseCanvas,
  thumbCanvas,
} from "./builtinReader";
import { SLIDE_H, SLIDE_W, THUMB_W, WORKER_EVENTS } from "./pptxJob";

export interface WorkerJob {
  url: string;
  dir: string;
  w: number;
  h: number;
  tw: number;
}

function sizeOr(value: string | null, fallback: number): number {
  const n = Number(value);
  return value !== null && Number.isFinite(n) && n > 0 ? n : fallback;
}

export function parseWorkerQuery(search: string): WorkerJob {
  const q = new URLSearchParams(search);
  return {
    url: q.get("url") ?? "",
    dir: q.get("dir") ?? "",
    w: sizeOr(q.get("w"), SLIDE_W),
    h: sizeOr(q.get("h"), SLIDE_H),
    tw: sizeOr(q.get("tw"), THUMB_W),
  };
}

async function send(event: string, payload: unknown): Promise<void> {
  try {
    await emitTo("main", event, payload);
  } catch {
    // the console may be gone; nothing to tell
  }
}

const pause = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));
const joinPath = (dir: string, name: string) => `${dir.replace(/[\\/]+$/, "")}/${name}`;

export async function runWorkerJob(job: WorkerJob): Promise<void> {
  if (!job.url || !job.dir) throw new Error("no job");
  await invoke("keep_rendering_when_hidden").catch(() => undefined);
  const { init, html2canvas } = await loadReaderLibs();
  const bytes = await fetchBytes(job.url);
  const container = document.createElement("div");
  Object.assign(container.style, {
    position: "fixed",
    left: "0",
    top: "0",
    width: `${job.w}px`,
    height: `${job.h}px`,
    overflow: "hidden",
    background: "#000",
  });
  document.body.appendChild(container);
  const reader = init(container, { width: job.w, height: job.h, mode: "slide" });
  await reader.load(bytes);
  const total = reader.slideCount;
  await send(WORKER_EVENTS.progress, { done: 0, total });
  const failed: number[] = [];
  for (let i = 0; i < total; i++) {
    reader.renderSingleSlide(i);
    await pause(30);
    await imagesSettled(container);
    let written = false;
    try {
      const canvas = await captureContainer(html2canvas, container, job.w, job.h);
      const png = await canvasBytes(canvas, "image/png");
      const thumb = thumbCanvas(canvas, job.tw);
      const jpeg = await canvasBytes(thumb, "image/jpeg", 0.82);
      releaseCanvas(canvas);
      releaseCanvas(thumb);
      if (png) {
        await writeFile(joinPath(job.dir, `slide-${i + 1}.png`), png);
        written = true;
      }
      if (jpeg) await writeFile(joinPath(job.dir, `thumb-${i + 1}.jpg`), jpeg).catch(() => undefined);
    } catch {
      // this slide stays missing; the others go on
    }
    if (!written) failed.push(i + 1);
    await send(WORKER_EVENTS.progress, { done: i + 1, total });
  }
  await send(WORKER_EVENTS.done, { count: total, failed });
}

function start(): void {
  blockNativeContextMenu();
  document.title = "pptx worker";
  Object.assign(document.body.style, { margin: "0", background: "#000" });
  runWorkerJob(parseWorkerQuery(window.location.search)).catch((err) =>
    send(WORKER_EVENTS.error, { message: String(err instanceof Error ? err : new Error(String(err))) }),
  );
}

if (typeof window !== "undefined" && !import.meta.env?.VITEST) start();
