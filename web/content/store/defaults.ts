// Built-in defaults (template, output preset), slide transitions, the playlist normaliser and
// the merge of the user's songs with the built-in song list.
import type { OutputPreset, Playlist, PlaylistItem, Song, Template, TransitionType } from "../model";
import { repairSong } from "../records";

export const DEFAULTS_VERSION = 1;

export const TRANSITION_TYPES: readonly TransitionType[] = [
  "none",
  "fade",
  "slide",
  "scale",
  "blur",
  "zoom",
  "rise",
  "fall",
  "wipe",
];
export const DEFAULT_TRANSITION: TransitionType = "rise";

export const DESIGN_WIDTH = 1920;
export const DESIGN_HEIGHT = 1080;

export const DEFAULT_TEMPLATE_ID = "tpl-dark";
export const DEFAULT_PRESET_ID = "pr-main";

export const DEFAULT_TEMPLATE: Template = Object.freeze({
  id: DEFAULT_TEMPLATE_ID,
  name: "داكن كلاسيك",
  defaultImageUrl: "/assets/default-background/bg2.jpg",
  layers: [
    {
      id: "bg",
      type: "background",
      name: "الخلفية",
      visible: true,
      bgType: "video",
      bgUrl: "/assets/background-videos/loop1.mp4",
    },
    {
      id: "txt-main",
      type: "text",
      name: "نص الآية",
      visible: true,
      isDynamic: true,
      dynamicSource: "current",
      textAlign: "center",
      fontWeight: "bold",
      color: "#ffffff",
      fontSize: 72,
      x: 96,
      y: 220,
      w: 1728,
      h: 640,
    },
    {
      id: "txt-ref",
      type: "text",
      name: "موقع الآية",
      visible: true,
      isDynamic: true,
      dynamicSource: "reference",
      fontAutoScale: false,
      textAlign: "left",
      textVerticalAlign: "bottom",
      fontWeight: "bold",
      color: "#ffffff",
      fontSize: 40,
      x: 72,
      y: 960,
      w: 760,
      h: 72,
    },
  ],
}) as Template;

export const DEFAULT_PRESET: OutputPreset = Object.freeze({
  id: DEFAULT_PRESET_ID,
  name: "المسرح",
  screenTarget: "current-screen",
  templateId: DEFAULT_TEMPLATE_ID,
  layerVisibility: {},
  isLive: false,
  screenMode: "current",
}) as OutputPreset;

export function normalizeTransitionType(value: unknown): TransitionType {
  return typeof value === "string" && (TRANSITION_TYPES as readonly string[]).includes(value)
    ? (value as TransitionType)
    : DEFAULT_TRANSITION;
}

export function getPresetTransition(preset: OutputPreset | null | undefined, fallback: unknown): TransitionType {
  const own = preset?.transitionType;
  return normalizeTransitionType(own === undefined || own === null ? fallback : own);
}

export function normalizePresetTransition(preset: OutputPreset): OutputPreset {
  if (preset.transitionType === undefined) return preset;
  return { ...preset, transitionType: normalizeTransitionType(preset.transitionType) };
}

/**
 * How far the font buttons move a preset's text either way: the span between the smallest size
 * text is drawn at (8 px) and the largest the console sizes it to (300 px). Anything beyond only
 * pushes the text off every screen.
 */
export const FONT_DELTA_LIMIT = 292;

/** A preset's font delta inside the buttons' range; a value that is no number counts 0. */
export function boundFontDelta(delta: unknown): number {
  if (typeof delta !== "number" || Number.isNaN(delta)) return 0;
  return Math.min(FONT_DELTA_LIMIT, Math.max(-FONT_DELTA_LIMIT, delta));
}

/** A preset read from a file or the account: its transition known, its font delta in range. */
export function normalizePreset(preset: OutputPreset): OutputPreset {
  const p = normalizePresetTransition(preset);
  if (p.fontDelta === undefined || p.fontDelta === boundFontDelta(p.fontDelta)) return p;
  return { ...p, fontDelta: boundFontDelta(p.fontDelta) };
}

/** Repairs a playlist read from older or foreign data. */
export function normalizePlaylist<P extends object>(playlist: P): P & Playlist {
  const raw = (playlist as { items?: unknown }).items;
  const list = Array.isArray(raw) ? raw.filter((it) => it !== null && typeof it === "object") : [];
  const items: PlaylistItem[] = list.map((item: Record<string, unknown>, n) => {
    let songId = "";
    if (typeof item.songId === "string") songId = item.songId;
    // Older versions named the song in the item's id.
    else if (!("songId" in item) && typeof item.id === "string") songId = item.id;
    const id = typeof item.id === "string" && item.id !== "" ? item.id : `pi-${n}-${songId}`;
    const title = typeof item.title === "string" ? item.title : "";
    const out = { ...item, id, songId, title } as PlaylistItem;
    // The frozen copy is opened as a song of the library.
    if ("song" in item) {
      const song = repairSong(item.song);
      if (song) out.song = song;
      else delete out.song;
    }
    return out;
  });
  return { ...playlist, items } as P & Playlist;
}

// ---- built-in songs -----------------------------------------------------------------------

let builtinSongs: Song[] = [];
let builtinById = new Map<string, Song>();

/** The built-in songs last given to `loadSongsData`. */
export function getBuiltinSongs(): readonly Song[] {
  return builtinSongs;
}

export function getBuiltinSong(id: string): Song | undefined {
  return builtinById.get(id);
}

export function setBuiltinSongs(songs: Song[]): void {
  builtinSongs = songs;
  builtinById = new Map();
  for (const s of songs) if (!builtinById.has(s.id)) builtinById.set(s.id, s);
}

/** Equal as far as the editor can change a song: title, tags, slide texts and kinds. */
export function songEqualsBuiltin(song: Song, builtin: Song): boolean {
  if (song.title !== builtin.title) return false;
  if (JSON.stringify(song.tags) !== JSON.stringify(builtin.tags)) return false;
  if (song.slides.length !== builtin.slides.length) return false;
  return song.slides.every((slide, i) => {
    const other = builtin.slides[i];
    return slide.content === other.content && (slide.slideType ?? "") === (other.slideType ?? "");
  });
}

/**
 * The library list: user songs that replace no built-in first, then every built-in song in its
 * order with a user copy standing in its place. Of two copies of one built-in the newer
 * (`updatedAt`) wins, the first when neither has a time.
 */
export function mergeWithBuiltinSongs(userSongs: readonly Song[]): Song[] {
  const others: Song[] = [];
  const copies = new Map<string, Song>();
  for (const song of userSongs) {
    if (!builtinById.has(song.id)) {
      others.push(song);
      continue;
    }
    const held = copies.get(song.id);
    if (!held || (song.updatedAt ?? -Infinity) > (held.updatedAt ?? -Infinity)) copies.set(song.id, song);
  }
  if (copies.size === 0) return others.concat(builtinSongs);
  const out = others;
  for (const builtin of builtinSongs) {
    const copy = copies.get(builtin.id);
    if (!copy) {
      out.push(builtin);
    } else if (builtin.instrumental && copy.instrumental !== builtin.instrumental) {
      out.push({ ...copy, instrumental: builtin.instrumental });
    } else {
      out.push(copy);
    }
  }
  return out;
}
