// Page images rendered for PDF and PPTX files, kept in memory by their file address so that
// re-selecting a file does not render it again.
import { provideStoreServices } from "../content/store/services";

export const pptxSlideCache = new Map<string, string[]>();
export const pdfSlideCache = new Map<string, string[]>();

/** Forgets the rendered pages of a file address, so a file added again is rendered afresh. */
export function clearSlideCache(url: string): void {
  try {
    pptxSlideCache.delete(url);
    pdfSlideCache.delete(url);
  } catch {
    // never fails
  }
}

/** Hands the store the cache's clearing; the console's boot calls it. */
export function registerSlideCacheServices(): void {
  provideStoreServices({ clearSlideCache });
}
