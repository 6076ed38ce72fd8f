// The console's state type: the union of the slices' fields and actions, plus the small list
// helpers the slices share. Each slice (slices/) owns its fields, their initial values and its
// actions.
import type { ContentHistoryEntry, NumberJumpSettings } from "../model";
import type { BibleSlice } from "./slices/bible";
import type { ConnectionSlice } from "./slices/connection";
import type { CrossSlice } from "./slices/crossSlice";
import type { LayoutSlice } from "./slices/layout";
import type { LiturgySlice } from "./slices/liturgy";
import type { MediaLibrarySlice } from "./slices/mediaLibrary";
import type { PersistenceSlice } from "./slices/persistence";
import type { PlaylistsSlice } from "./slices/playlists";
import type { PresenterToolsSlice } from "./slices/presenterTools";
import type { PresetsSlice } from "./slices/presets";
import type { SongsSlice } from "./slices/songs";
import type { TemplatesSlice } from "./slices/templates";

export type Section = "songs" | "bible" | "playlists" | "media" | "help" | "settings";
export type ContentColumnMode = "song" | "bible" | "media";
export type LiveContentMode = "song" | "bible" | "media";
export type Theme = "dark" | "light" | "stage";
export type FontScale = "sm" | "md" | "lg";
export type AppMode = "advanced" | "simple";
export type ToolOverlay = null | "timer" | "instruction" | "draw";
export type SignInReason = "create" | "download" | "play";
export type NumberJumpKind = keyof NumberJumpSettings;
export type LiturgyCalMode = "greg" | "copt" | "all";

export type AppState = SongsSlice &
  BibleSlice &
  LiturgySlice &
  LayoutSlice &
  ConnectionSlice &
  PlaylistsSlice &
  TemplatesSlice &
  PresetsSlice &
  MediaLibrarySlice &
  PresenterToolsSlice &
  CrossSlice &
  PersistenceSlice;

/** Action names; every other key of the state is a field. */
type ActionKeys = {
  [K in keyof AppState]: AppState[K] extends (...args: never[]) => unknown ? K : never;
}[keyof AppState];
export type AppFields = Omit<AppState, ActionKeys>;

export type { AddLayerOptions } from "./slices/templates";

/** Store setter and getter handed to the slices' helpers. */
export type SetState = (partial: Partial<AppState> | ((s: AppState) => Partial<AppState>)) => void;
export type GetState = () => AppState;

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
