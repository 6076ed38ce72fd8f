// Turns a presentation or PDF of the media library into its page list in the store, through the
// first route that works: office conversion, then the worker window (for presentations); the
// cache folder on disk, then memory (for PDF files).
import { useSyncExternalStore } from "react";
import { Listeners, withMember } from "../ui/listeners";
import type { MediaFile } from "../content/model";
import { useAppStore } from "../content/store";
import { notePptxFallback } from "./fallbackNotice";
import { isPageOverrun } from "./pdfPage";

export const PROGRESS_CLEAR_MS = 600;

type RenderModule = typeof import("./slideRender");
// A cache of the module's one load, dropped when it fails so the next use tries again.
let moduleLoad: Promise<RenderModule> | null = null;
function loadRenderModule(): Promise<RenderModule> {
  if (!moduleLoad) {
    moduleLoad = import("./slideRender");
    moduleLoad.catch(() => (moduleLoad = null));
  }
  return moduleLoad;
}

/** Loads the rendering module ahead of the first click (the media section calls it on showing). */
export function preloadRenderModule(): void {
  void loadRenderModule().catch(() => undefined);
}

// ---- the routes ----------------------------------------------------------------------------

async function pdfPages(m: RenderModule, file: MediaFile, onProgress: (d: number, t: number) => void) {
  if (file.path) {
    try {
      return await m.renderPdfFileToFiles(file.path, file.url, onProgress);
    } catch (err) {
      // a page cancelled for its cost would cost as much again in memory
      if (isPageOverrun(err)) throw err;
    }
  }
  return m.renderPdfToImageList(file.url, onProgress);
}

const inLibrary = (id: string) => useAppStore.getState().mediaFiles.some((f) => f.id === id);

/**
 * One page's renderings: those running, the files whose last one failed and the fallback notice
 * waiting to be shown. The page makes one (`pageDocuments`); a test makes a fresh one, so a
 * rendering a failed test left running is not joined by the next. Its members are bound, so a
 * view hands them to `useSyncExternalStore` as they are.
 */
export class DocumentPages {
  private readonly listeners = new Listeners();
  private noticeName: string | null = null;
  private failed: ReadonlySet<string> = new Set();
  private readonly inFlight = new Map<string, Promise<void>>();

  readonly subscribe = (l: () => void): (() => void) => this.listeners.add(l);

  /** The name of the file whose fallback notice waits to be shown, or null. */
  readonly pendingNotice = (): string | null => this.noticeName;

  readonly dismissNotice = (): void => {
    this.noticeName = null;
    this.notify();
  };

  /** Whether the last rendering of the file failed without leaving a page list. */
  readonly renderFailed = (fileId: string): boolean => this.failed.has(fileId);

  /**
   * Renders the file's pages unless it is no document, has no address, already has its list or is
   * no longer in the library. A second call while one runs joins it; the pages of a file deleted
   * while they were made are dropped.
   */
  readonly ensure = (file: MediaFile): Promise<void> => {
    if ((file.type !== "ppt" && file.type !== "pdf") || !file.url) return Promise.resolve();
    if (file.id in useAppStore.getState().slideImages || !inLibrary(file.id)) return Promise.resolve();
    const running = this.inFlight.get(file.id);
    if (running) return running;

    const store = useAppStore.getState;
    const clearOwnProgress = () => {
      if (store().renderingProgress?.fileId === file.id) store().setRenderingProgress(null);
    };
    const onProgress = (done: number, total: number) =>
      store().setRenderingProgress({ fileId: file.id, name: file.name, done, total });

    this.setFailed(file.id, false);
    const job = (async () => {
      try {
        const m = await loadRenderModule();
        const list =
          file.type === "ppt" ? await this.presentationPages(m, file, onProgress) : await pdfPages(m, file, onProgress);
        if (!inLibrary(file.id)) {
          clearOwnProgress();
          return;
        }
        store().setSlideImages(file.id, list);
        setTimeout(clearOwnProgress, PROGRESS_CLEAR_MS);
      } catch (err) {
        console.warn(`[media] pages of ${file.name} failed`, err);
        clearOwnProgress();
        this.setFailed(file.id, true);
      } finally {
        this.inFlight.delete(file.id);
      }
    })();
    this.inFlight.set(file.id, job);
    return job;
  };

  /**
   * The console never lays a presentation out itself: a slide of millions of characters would
   * stop it for minutes. Without an office program the worker window reads it, under its time
   * limit; when that fails, or for a link that has no folder to write into, the file fails.
   */
  private async presentationPages(m: RenderModule, file: MediaFile, onProgress: (d: number, t: number) => void) {
    if (!file.path) throw new Error("a presentation is read only from a file on this computer");
    const viaOffice = await m.renderPptxWithOfficeApp(file.path, onProgress);
    if (viaOffice) return viaOffice;
    if (notePptxFallback(file.id)) {
      this.noticeName = file.name;
      this.notify();
    }
    return m.renderPptxBuiltinToFiles(file.path, file.url, onProgress);
  }

  private setFailed(id: string, on: boolean): void {
    const next = withMember(this.failed, id, on);
    if (next === this.failed) return;
    this.failed = next;
    this.notify();
  }

  private notify(): void {
    this.listeners.notify();
  }
}

export const pageDocuments = new DocumentPages();
export const ensurePagesRendered = pageDocuments.ensure;
export const renderFailed = pageDocuments.renderFailed;
export const dismissFallbackNotice = pageDocuments.dismissNotice;

export function usePendingFallbackNotice(): string | null {
  return useSyncExternalStore(pageDocuments.subscribe, pageDocuments.pendingNotice);
}
export function useRenderFailed(fileId: string): boolean {
  return useSyncExternalStore(pageDocuments.subscribe, () => pageDocuments.renderFailed(fileId));
}
