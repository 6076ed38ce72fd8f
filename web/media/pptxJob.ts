// The console's side of a worker-window job: one hidden window per presentation, one job at a
// time, destroyed after every job because only that gives the reader's memory back.
import { invoke, listen, type HostEvent } from "../host/bridge";
import { createWindow, windowExists } from "../host/windows";

export const PPTX_WORKER_LABEL = "pptx-worker";
export const WORKER_IDLE_MS = 120_000;
export const SLIDE_W = 960;
export const SLIDE_H = 540;
export const THUMB_W = 384;

export const WORKER_EVENTS = {
  progress: "pptx-worker-progress",
  done: "pptx-worker-done",
  error: "pptx-worker-error",
} as const;

export interface WorkerResult {
  count: number;
  /** 1-based numbers of the slides whose images could not be made */
  failed: number[];
}

export function workerAddress(url: string, dir: string): string {
  const q = new URLSearchParams({ url, dir, w: String(SLIDE_W), h: String(SLIDE_H), tw: String(THUMB_W) });
  return `/pptx-worker.html?${q.toString()}`;
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** Closes the worker window and waits (up to 3 s) until its label is gone; errors are ignored. */
export async function closePptxWorker(): Promise<void> {
  try {
    await invoke("close_output_window", { label: PPTX_WORKER_LABEL });
  } catch {
    return;
  }
  for (let i = 0; i < 60; i++) {
    try {
      if (!(await windowExists(PPTX_WORKER_LABEL))) return;
    } catch {
      return;
    }
    await sleep(50);
  }
}

const asCount = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0);

function runOne(url: string, dir: string, onProgress?: (done: number, total: number) => void): Promise<WorkerResult> {
  return new Promise<WorkerResult>((resolve, reject) => {
    let finished = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const unlisteners: Array<() => void> = [];

    const finish = (outcome: () => void) => {
      if (finished) return;
      finished = true;
      if (timer) clearTimeout(timer);
      for (const off of unlisteners) off();
      void closePptxWorker().then(outcome);
    };
    const fail = (message: string) => finish(() => reject(new Error(message)));
    const armTimer = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => fail("pptx reader timed out"), WORKER_IDLE_MS);
    };

    armTimer();
    (async () => {
      const subscribe = async <T>(event: string, h: (e: HostEvent<T>) => void) => {
        const off = await listen<T>(event, h);
        if (finished) off();
        else unlisteners.push(off);
      };
      await subscribe<{ done?: unknown; total?: unknown }>(WORKER_EVENTS.progress, (e) => {
        if (finished) return;
        armTimer();
        onProgress?.(asCount(e.payload?.done), asCount(e.payload?.total));
      });
      await subscribe<{ count?: unknown; failed?: unknown }>(WORKER_EVENTS.done, (e) => {
        const failed = Array.isArray(e.payload?.failed) ? e.payload.failed.map(asCount).filter((n) => n > 0) : [];
        finish(() => resolve({ count: asCount(e.payload?.count), failed }));
      });
      await subscribe<{ message?: unknown }>(WORKER_EVENTS.error, (e) => fail(String(e.payload?.message ?? "Error")));
      if (finished) return;
      await closePptxWorker();
      if (finished) return;
      try {
        await createWindow(PPTX_WORKER_LABEL, {
          url: workerAddress(url, dir),
          visible: false,
          focus: false,
          decorations: false,
          skipTaskbar: true,
          width: SLIDE_W,
          height: SLIDE_H,
          backgroundThrottling: "disabled",
        });
      } catch (err) {
        fail(`pptx reader window: ${JSON.stringify(err)}`);
      }
    })().catch((err) => fail(err instanceof Error ? err.message : String(err)));
  });
}

/** The page's queue of worker jobs: there is one worker window, so one job runs at a time. */
export class PptxWorkerJobs {
  private chain: Promise<unknown> = Promise.resolve();

  /** Renders a presentation in the worker window into dir; jobs run strictly one after another. */
  readonly run = (
    url: string,
    dir: string,
    onProgress?: (done: number, total: number) => void,
  ): Promise<WorkerResult> => {
    const job = this.chain.then(() => runOne(url, dir, onProgress));
    this.chain = job.catch(() => undefined);
    return job;
  };
}

export const pageWorkerJobs = new PptxWorkerJobs();
export const runPptxWorkerJob = pageWorkerJobs.run;
