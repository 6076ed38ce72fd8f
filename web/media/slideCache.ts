// In-memory page renderings of PDF and presentation files, one promise per key
// ("<url>:pptx" or "<url>:pdf"), so that callers asking at once share one rendering. Light on
// purpose: the store imports it for clearSlideCache.
import { provideStoreServices } from "../content/store/services";

const renderCache = new Map<string, Promise<string[]>>();

/**
 * The stored promise of the key, else the job's, stored until it fails; a failed job yields an
 * empty list and is forgotten, so the next request tries again.
 */
export function memoRender(key: string, job: () => Promise<string[]>): Promise<string[]> {
  const known = renderCache.get(key);
  if (known) return known;
  let promise: Promise<string[]>;
  try {
    promise = job();
  } catch (err) {
    promise = Promise.reject(err);
  }
  const shared = promise.catch(() => {
    if (renderCache.get(key) === shared) renderCache.delete(key);
    return [] as string[];
  });
  renderCache.set(key, shared);
  return shared;
}

/** Forgets the in-memory renderings of a file address, so a file added again is rendered afresh. */
export function clearSlideCache(url: string): void {
  renderCache.delete(`${url}:pptx`);
  renderCache.delete(`${url}:pdf`);
}

/** Hands the store the cache's clearing; the console's boot calls it. */
export function registerSlideCacheServices(): void {
  provideStoreServices({ clearSlideCache });
}
