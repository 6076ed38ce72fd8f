// Loading a liturgy entry for the store's chosen day: one shared composition per entry and day,
// and very long documents offered in parts.
import { parseDateKey } from "./calendar";
import { fetchEncrypted } from "./encrypted";
import { composeLiturgyEntry, type LiturgyDocument, type LiturgyIndexNode } from "./liturgy";
import type { LiturgySlide } from "./model";
import { provideStoreServices, useAppStore } from "./store";

export const LITURGY_PART_MAX_SLIDES = 500;
export const LITURGY_PART_MARKER = "#part";

type Entry = Pick<LiturgyIndexNode, "path" | "name"> & Partial<LiturgyIndexNode>;

const cache = new Map<string, Promise<LiturgyDocument>>();

/** The entry's document composed for the store's `liturgyDate`; two loads for one day share it. */
export function loadLiturgyDocument(entry: Entry): Promise<LiturgyDocument> {
  const dateKey = useAppStore.getState().liturgyDate;
  const key = `${entry.path}\u0000${dateKey}`;
  let pending = cache.get(key);
  if (!pending) {
    if (cache.size > 20) cache.clear();
    pending = composeLiturgyEntry(entry, parseDateKey(dateKey));
    cache.set(key, pending);
    pending.catch(() => {
      if (cache.get(key) === pending) cache.delete(key);
    });
  }
  return pending;
}

/** Parts of at most `max` slides that keep runs of one part number together where they fit. */
export function splitLiturgyParts(slides: LiturgySlide[], max = LITURGY_PART_MAX_SLIDES): LiturgySlide[][] {
  const runs: LiturgySlide[][] = [];
  for (const s of slides) {
    const last = runs[runs.length - 1];
    if (last && last[0].PartNumber === s.PartNumber) last.push(s);
    else runs.push([s]);
  }
  const parts: LiturgySlide[][] = [];
  let current: LiturgySlide[] = [];
  const close = () => {
    if (current.length) parts.push(current);
    current = [];
  };
  for (const run of runs) {
    if (current.length && current.length + run.length > max) close();
    for (let i = 0; i < run.length; i += max) {
      const piece = run.slice(i, i + max);
      if (current.length + piece.length > max) close();
      current = current.concat(piece);
    }
  }
  close();
  return parts;
}

/** Part entries of a document longer than the limit, or null. */
export async function liturgyPartNodes(entry: Entry): Promise<LiturgyIndexNode[] | null> {
  if (entry.path.includes(LITURGY_PART_MARKER)) return null;
  const doc = await loadLiturgyDocument(entry);
  if (doc.Slides.length <= LITURGY_PART_MAX_SLIDES) return null;
  return splitLiturgyParts(doc.Slides).map((part, i) => ({
    name: `الجزء ${i + 1} — ${part[0]?.PartTitle ?? ""}`.trim(),
    path: `${entry.path}${LITURGY_PART_MARKER}${i}`,
    isFolder: false,
    ...(entry.langs ? { langs: entry.langs } : {}),
  }));
}

/** The whole document, or one part of it for a part entry. */
export async function loadLiturgyEntry(entry: Entry): Promise<LiturgyDocument> {
  const at = entry.path.lastIndexOf(LITURGY_PART_MARKER);
  if (at < 0) return loadLiturgyDocument(entry);
  const index = Number(entry.path.slice(at + LITURGY_PART_MARKER.length));
  const doc = await loadLiturgyDocument({ path: entry.path.slice(0, at), name: entry.name });
  const part = splitLiturgyParts(doc.Slides)[index] ?? [];
  return { Title: `${doc.Title} — الجزء ${index + 1}`, TotalSlides: part.length, Slides: part };
}

/** Address of an older stand-alone liturgy file. */
function liturgyFileUrl(path: string): string {
  return `${path.startsWith("./data/") ? `/data-enc/${path.slice("./data/".length)}` : path}.enc`;
}

/** An older stand-alone liturgy file, as it is stored. */
export function loadLiturgyFile(path: string): Promise<LiturgyDocument> {
  return fetchEncrypted<LiturgyDocument>(liturgyFileUrl(path));
}

/** Hands the store its liturgy loaders; the console's boot calls it. */
export function registerLiturgyEntryServices(): void {
  provideStoreServices({ loadLiturgyEntry, loadLiturgyFile });
}
