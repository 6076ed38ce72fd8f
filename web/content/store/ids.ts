// Identifiers made by the store: a kind prefix, the ms time and, for some kinds, a short
// random base-36 suffix.

/** Characters 3… of a random fraction in base 36 (fewer in the rare case it has fewer digits). */
export function randomSuffix(length: number): string {
  return Math.random()
    .toString(36)
    .slice(2, 2 + length);
}

export const playlistId = (now: number) => `pl-${now}-${randomSuffix(6)}`;
export const playlistItemId = (now: number) => `pi-${now}-${randomSuffix(6)}`;
export const templateId = (now: number) => `tpl-${now}`;
export const layerId = (now: number, suffixLength = 4) => `lyr-${now}-${randomSuffix(suffixLength)}`;
export const presetId = (now: number) => `pr-${now}`;
export const folderId = (now: number) => `folder-${now}`;
export const strokeId = (now: number) => `stroke-${now}-${Math.random()}`;
export const bibleSongId = (book: string, chapter: number) => `bible-${book}-${chapter}`;
export const bibleSlideId = (book: string, chapter: number, verse: number, chunk: number) =>
  `bslide-${book}-${chapter}-${verse}${chunk >= 1 ? `-w${chunk}` : ""}`;
export const liturgySongId = (path: string) => `liturgy-${path}`;
export const liturgySlideId = (slideId: number | string) => `ls-${slideId}`;

export { BIBLE_SONG_PREFIX, LITURGY_SONG_PREFIX, isBibleSongId, isLiturgySongId } from "../model";
