// Drawing one PDF page with a bound on its cost. A page may be built to never end: forms that
// draw forms that draw forms grow pdf.js's list of drawing operations without limit, and the
// whole list is held on the page's side. So a page that runs past its time, or whose list grows
// past what any real page needs, is cancelled and its resources are freed.
import type { PDFPageProxy, PageViewport, RenderTask } from "pdfjs-dist";

/** A page that takes longer than this on a busy machine is not a page anyone made to show. */
export const PAGE_DRAW_MS = 20_000;
/** Operations of one page: a dense map has some hundred thousand; each costs about 100 bytes. */
export const PAGE_MAX_OPERATIONS = 1_000_000;
export const PAGE_FAILED = "page render failed";

export interface PageLimits {
  deadlineMs?: number;
  maxOperations?: number;
}

/** The failure of a page cancelled for its cost: drawing it again elsewhere costs the same. */
export class PageOverrun extends Error {
  constructor() {
    super(PAGE_FAILED);
  }
}

export const isPageOverrun = (err: unknown): boolean => err instanceof PageOverrun;

/** How many operations pdf.js has received for the task so far (0 when it does not say). */
function operationsOf(task: RenderTask): number {
  const internal = (task as unknown as { _internalRenderTask?: { operatorList?: { fnArray?: unknown[] } } })
    ._internalRenderTask;
  return internal?.operatorList?.fnArray?.length ?? 0;
}

/**
 * Draws the page into the canvas; fails with "page render failed" when the page fails, runs
 * past the deadline or past the operation bound. The page's resources are freed in every case.
 */
export async function drawPdfPage(
  page: PDFPageProxy,
  canvas: HTMLCanvasElement,
  viewport: PageViewport,
  { deadlineMs = PAGE_DRAW_MS, maxOperations = PAGE_MAX_OPERATIONS }: PageLimits = {},
): Promise<void> {
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(PAGE_FAILED);
  const task = page.render({ canvas, canvasContext: ctx, viewport });
  let overrun = false;
  const stop = () => {
    overrun = true;
    task.cancel();
  };
  const timer = setTimeout(stop, deadlineMs);
  // pdf.js asks before every step of the drawing; a page past the bound takes no further step
  task.onContinue = (next: () => void) => {
    if (operationsOf(task) > maxOperations) stop();
    else next();
  };
  try {
    await task.promise;
  } catch (err) {
    if (overrun) {
      console.warn(`[media] page ${page.pageNumber} cancelled: past its time or size`);
      throw new PageOverrun();
    }
    console.warn(`[media] page ${page.pageNumber} failed`, err);
    throw new Error(PAGE_FAILED);
  } finally {
    clearTimeout(timer);
    page.cleanup();
  }
}
