// Every slice's initial values in one record.
import type { AppFields } from "../state";
import { bibleInitial } from "./bible";
import { connectionInitial } from "./connection";
import { crossInitial } from "./crossSlice";
import { layoutInitial } from "./layout";
import { liturgyInitial } from "./liturgy";
import { mediaLibraryInitial } from "./mediaLibrary";
import { persistenceInitial } from "./persistenceFields";
import { playlistsInitial } from "./playlists";
import { presenterToolsInitial } from "./presenterTools";
import { presetsInitial } from "./presets";
import { songsInitial } from "./songs";
import { templatesInitial } from "./templates";

/** The initial values; widths and the liturgy date are computed when called. */
export function initialFields(now: Date = new Date()): AppFields {
  return {
    ...songsInitial(),
    ...bibleInitial(),
    ...liturgyInitial(now),
    ...layoutInitial(),
    ...connectionInitial(),
    ...playlistsInitial(),
    ...templatesInitial(),
    ...presetsInitial(),
    ...mediaLibraryInitial(),
    ...presenterToolsInitial(),
    ...crossInitial(),
    ...persistenceInitial(),
  };
}
