// Shared record types of the content model. Records are plain JSON-compatible
// objects; an absent optional field is simply missing from the record.
import type { BibleVerse } from "./bible";

/** Multilingual record of a liturgy document (also carried by bilingual Bible slides). */
export interface LiturgySlide {
  SlideID: number;
  Arabic: string;
  Coptic: string;
  CopticArabic: string;
  English: string;
  /** 1-based number of the part within its document. */
  PartNumber: number;
  PartTitle: string;
}

/**
 * What a slide's `liturgy` may hold: a full liturgy record, or on a Bible slide
 * only {SlideID = verse number, Arabic, English}.
 */
export type SlideLiturgy = Pick<LiturgySlide, "SlideID" | "Arabic" | "English"> & Partial<LiturgySlide>;

export type SlideType = "verse" | "chorus";

export interface Slide {
  /** Not unique within a song (built-in songs repeat their chorus slides); address slides by index. */
  id: string;
  /** Lines separated by "\n". */
  content: string;
  slideType?: SlideType;
  /** Picture shown instead of the template's background (image slides). */
  background?: string;
  /** Verse reference (Bible slides). */
  reference?: string;
  liturgy?: SlideLiturgy;
}

/** Accompaniment track of a song. */
export interface Instrumental {
  localFile?: string;
  remoteUrl?: string;
  storagePath?: string;
  durationSec?: number;
  downloadable?: boolean;
  distributor?: string;
  distributorUrl?: string;
  /** Set by the offline instrumental cache. */
  cachedOffline?: boolean;
}

export interface Song {
  id: string;
  title: string;
  /** Who wrote or sings it, when the record names one. */
  artist?: string;
  tags: string[];
  slides: Slide[];
  isCustom?: boolean;
  editedBuiltin?: boolean;
  cloud?: boolean;
  /** ms time of the last save. */
  updatedAt?: number;
  instrumental?: Instrumental;
}

/** A slide after line splitting. */
export interface VirtualSlide {
  /** The slide's own id, or "<slideId>-chunk-<vIndex>" for a split part. */
  id: string;
  content: string;
  slideType?: SlideType;
  background?: string;
  /** Index of the real slide in the song's `slides`. */
  originalIndex: number;
  /** Running index of this virtual slide in the whole song, from 0. */
  vIndex: number;
}

// ---- Records held by the console's store -------------------------------------------------

/** What is on air (or ready for air): always a snapshot, never a reference into a song. */
export type LiveSlide = Slide;

/** Frozen copy of a Bible or liturgy song kept by a playlist item. */
export interface PlaylistItemSong {
  id: string;
  title: string;
  tags: string[];
  slides: Slide[];
}

export interface PlaylistItem {
  id: string;
  songId: string;
  title: string;
  song?: PlaylistItemSong;
}

export interface Playlist {
  id: string;
  name: string;
  items: PlaylistItem[];
  cloud: boolean;
  updatedAt: number;
}

export type TransitionType = "none" | "fade" | "slide" | "scale" | "blur" | "zoom" | "rise" | "fall" | "wipe";

export type TemplateLayerType = "background" | "text" | "image" | "video" | "shape";

/** A template layer; positions and sizes are in the 1920×1080 design space. */
export interface TemplateLayer {
  id: string;
  type: TemplateLayerType;
  name: string;
  visible: boolean;
  locked?: boolean;
  x?: number;
  y?: number;
  w?: number;
  h?: number;
  rotation?: number;
  opacity?: number;
  // background
  bgType?: "color" | "gradient" | "image" | "video";
  bgColor?: string;
  bgGradientFrom?: string;
  bgGradientTo?: string;
  bgUrl?: string;
  // text
  isDynamic?: boolean;
  dynamicSource?: "current" | "next" | "previous" | "reference";
  staticText?: string;
  liturgyLanguage?: "arabic" | "coptic" | "copticArabic" | "english";
  fontFamily?: string;
  fontSize?: number;
  fontWeight?: "normal" | "bold";
  fontStyle?: "normal" | "italic";
  color?: string;
  textAlign?: "left" | "center" | "right";
  textVerticalAlign?: "top" | "middle" | "bottom";
  fontAutoScale?: boolean;
  textOutlineWidth?: number;
  textOutlineColor?: string;
  textOutlinePosition?: "outside" | "center" | "inside";
  textShadowColor?: string;
  textShadowOffsetX?: number;
  textShadowOffsetY?: number;
  textShadowBlur?: number;
  // image
  imageUrl?: string;
  imageFit?: "contain" | "cover";
  imageOpacity?: number;
  imageOutlineWidth?: number;
  imageOutlineColor?: string;
  imageShadowColor?: string;
  imageShadowOffsetX?: number;
  imageShadowOffsetY?: number;
  imageShadowBlur?: number;
  // video
  videoUrl?: string;
  videoFit?: "contain" | "cover" | "fill";
  videoLoop?: boolean;
  videoMuted?: boolean;
  videoOpacity?: number;
  // shape
  shapeKind?: "circle" | "triangle" | "line";
  fill?: string;
  strokeColor?: string;
  strokeWidth?: number;
}

export interface Template {
  id: string;
  name: string;
  /** Picture or video shown while a preset's screen mode is "default". */
  defaultImageUrl: string;
  /** Absent counts as true. */
  mergeMissingLanguage?: boolean;
  /** Editor order: the first layer is drawn in front (backgrounds always behind). */
  layers: TemplateLayer[];
}

export type ScreenMode = "current" | "default" | "black";

export interface OutputPreset {
  id: string;
  name: string;
  /** "none", "current-screen", "external-window", "remote-screen" or "monitor:<i>". */
  screenTarget: string;
  templateId: string | null;
  layerVisibility: Record<string, boolean>;
  isLive: boolean;
  /** Absent counts as "current". */
  screenMode?: ScreenMode;
  transitionType?: TransitionType;
  fontDelta?: number;
  fontAutoScale?: boolean;
  canvasWidth?: number;
  canvasHeight?: number;
}

export interface ConnectedMonitor {
  /** "monitor:<i>", i = position among the monitors other than the console's. */
  id: string;
  /** The host's name for it; empty or absent when it gives none. */
  name?: string;
  /** Its name, else its number ("شاشة 2"). */
  label: string;
  /** Logical size. */
  width: number;
  height: number;
  /** Physical position divided by the console monitor's scale factor. */
  x: number;
  y: number;
  scaleFactor: number;
}

export interface MonitorSize {
  width: number;
  height: number;
}

export interface BibleViewSelection {
  bookName: string;
  chapter: number;
  verses: BibleVerse[];
}

export type ContentHistoryEntry =
  | { id: string; type: "song"; label: string; songId: string }
  | { id: string; type: "bible"; label: string; bookName: string; chapter: number; verses: BibleVerse[] }
  | { id: string; type: "media"; label: string; fileId: string; fileType: MediaFileType };

export type MediaFileType = "image" | "video" | "pdf" | "ppt";

export interface MediaPage {
  id: string;
  index: number;
  label: string;
}

/** The file extensions taken for videos: the media library's picker and every video-address test. */
export const VIDEO_EXTENSIONS = ["mp4", "mov", "webm", "avi", "mkv", "m4v"];

export interface MediaFile {
  id: string;
  name: string;
  type: MediaFileType;
  /** Local file path. */
  path?: string;
  /** What the page loads. */
  url: string;
  pages: MediaPage[];
  folderId?: string;
  /** The local file was not found at start; never written to the media file. */
  missing?: boolean;
}

export interface MediaFolder {
  id: string;
  name: string;
  isOpen: boolean;
}

export interface NumberJumpSettings {
  songs: boolean;
  bible: boolean;
  liturgy: boolean;
  media: boolean;
}

export interface DrawStroke {
  id: string;
  /** Design pixels (1920 × 1080 space): every canvas maps them as it maps layers. */
  points: { x: number; y: number }[];
  /** Line width in design pixels, drawn × the canvas's font scale. */
  color: string;
  size: number;
  mode: "pen" | "highlight";
}

/** Layer id → px. */
export type LayerFontSizes = Record<string, number>;

/** Page-rendering progress; held whole, read only by the media library. */
/** The latest report of a page rendering: the file, its name, pages done and the total (0 until known). */
export interface RenderingProgress {
  fileId: string;
  name: string;
  done: number;
  total: number;
}

// Generated songs are told apart from hymns by their id prefix.
export const BIBLE_SONG_PREFIX = "bible-";
export const LITURGY_SONG_PREFIX = "liturgy-";

export const isBibleSongId = (id: string | null | undefined): id is string =>
  typeof id === "string" && id.startsWith(BIBLE_SONG_PREFIX);
export const isLiturgySongId = (id: string | null | undefined): id is string =>
  typeof id === "string" && id.startsWith(LITURGY_SONG_PREFIX);

/** The verse (or slide) number written at the end of a slide id: "...-7" or "...-7-w2" → 7. */
export function slideIndexFromId(id: string): number | null {
  const m = /-(\d+)(?:-w\d+)?$/.exec(id);
  return m ? Number(m[1]) : null;
}
