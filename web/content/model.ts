// Shared record types of the content model. Records are plain JSON-compatible
// objects; an absent optional field is simply missing from the record.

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
export type SlideLiturgy = Pick<LiturgySlide, "SlideID" | "Arabic" | "English"> &
  Partial<LiturgySlide>;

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
