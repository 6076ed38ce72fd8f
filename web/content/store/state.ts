// The console's state: its types (types.ts, the union of the slices' fields and actions) and the
// small list helpers the slices share. Each slice (slices/) owns its fields, their initial values
// and its actions.
import type { ContentHistoryEntry } from "../model";

export type * from "./types";

/** Width of each fixed column (live and content) for a window of this inner width, until the operator drags. */
export function autoPanelWidth(innerWidth: number): number {
  return Math.floor((innerWidth - 48) * 0.27);
}

/** Width of the live and content columns for the window the page opens in. */
export function initialPanelWidth(): number {
  return typeof window === "undefined" || typeof window.innerWidth !== "number"
    ? 380
    : autoPanelWidth(window.innerWidth);
}

/** Recently opened content, newest first, one entry per id, at most 20. */
export const HISTORY_LIMIT = 20;

export function pushHistory(list: ContentHistoryEntry[], entry: ContentHistoryEntry): ContentHistoryEntry[] {
  const out: ContentHistoryEntry[] = [entry];
  for (const e of list) {
    if (out.length >= HISTORY_LIMIT) break;
    if (e.id !== entry.id) out.push(e);
  }
  return out;
}

/** Replaces the record with the id; the same list when there is none (nothing to notify). */
export function updateById<T extends { id: string }>(list: T[], id: string, fn: (item: T) => T): T[] {
  const i = list.findIndex((x) => x.id === id);
  if (i < 0) return list;
  const item = fn(list[i]);
  if (item === list[i]) return list;
  const out = list.slice();
  out[i] = item;
  return out;
}
