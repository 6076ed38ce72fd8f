// The liturgy library: its index and search entries, the chosen day and calendar, and the open
// file whose records become an ephemeral song.
import type { StateCreator } from "zustand";
import type { LiturgyFields, LiturgySlice } from "../types";
import {
  buildLibrarySearchEntries,
  LIBRARY_PATH_PREFIX,
  type LiturgyDocument,
  type LiturgyIndexNode,
  type LiturgySearchEntry,
} from "../../liturgy";
import { formatDateKey, liturgicalToday } from "../../calendar";
import { liturgySlideId, liturgySongId } from "../ids";
import { storeServices } from "../services";
import { pushHistory, type AppState } from "../state";
import { moduleValues } from "./moduleValues";
import { liturgySongOf } from "./songs";

/** The liturgy date is today's liturgical day when called. */
export function liturgyInitial(now: Date = new Date()): LiturgyFields {
  return {
    liturgyIndex: [],
    liturgyIndexLoaded: false,
    liturgySearchIndex: [],
    selectedLiturgyPath: null,
    selectedLiturgyTitle: null,
    selectedLiturgySlides: [],
    selectedLiturgySlideIndex: -1,
    liturgyDate: formatDateKey(liturgicalToday(now)),
    liturgyCalMode: "greg",
  };
}

function fileNodesOf(nodes: LiturgyIndexNode[], out: LiturgyIndexNode[]): LiturgyIndexNode[] {
  for (const node of nodes) {
    if (node.isFolder) fileNodesOf(node.children ?? [], out);
    else out.push(node);
  }
  return out;
}

async function searchEntryOfFile(node: LiturgyIndexNode): Promise<LiturgySearchEntry> {
  try {
    const doc: LiturgyDocument | undefined = await storeServices().loadLiturgyFile(node.path);
    const texts = [node.name, doc?.Title ?? ""];
    for (const r of Array.isArray(doc?.Slides) ? doc.Slides : []) texts.push(r?.Arabic ?? "");
    return { node, text: texts.join(" ") };
  } catch {
    return { node, text: node.name };
  }
}

const SEARCH_BATCH = 10;

export const createLiturgySlice: StateCreator<AppState, [], [], LiturgySlice> = (set, get) => ({
  ...liturgyInitial(),

  openLiturgyFile(path, title, records) {
    const s = get();
    const song = liturgySongOf(path, title, records);
    set({
      contentHistory: pushHistory(s.contentHistory, { id: song.id, type: "song", label: title, songId: song.id }),
      selectedLiturgyPath: path,
      selectedLiturgyTitle: title,
      selectedLiturgySlides: records,
      selectedLiturgySlideIndex: -1,
      ephemeralSong: song,
      selectedSongId: song.id,
      selectedSlideIndex: -1,
      selectedVirtualIndex: -1,
      contentColumnMode: "song",
    });
  },

  selectLiturgySlide(index) {
    const s = get();
    const record = s.selectedLiturgySlides[index];
    if (!Number.isInteger(index) || !record) return;
    set({
      selectedLiturgySlideIndex: index,
      selectedSlideIndex: index,
      selectedVirtualIndex: index,
      liveSlide: { id: liturgySlideId(record.SlideID), content: record.Arabic, liturgy: record },
      selectedSongId: liturgySongId(s.selectedLiturgyPath ?? ""),
      selectedMediaFileId: null,
      liveMediaFileId: null,
      liveContentMode: "song",
    });
  },

  closeLiturgyFile() {
    set({
      selectedLiturgyPath: null,
      selectedLiturgyTitle: null,
      selectedLiturgySlides: [],
      selectedLiturgySlideIndex: -1,
    });
  },
  setLiturgyDate(d) {
    set({ liturgyDate: d });
  },
  setLiturgyCalMode(m) {
    set({ liturgyCalMode: m });
  },
  loadLiturgyIndex(nodes) {
    set({ liturgyIndex: nodes, liturgyIndexLoaded: true });
  },
  async buildLiturgySearchIndex() {
    // Only the latest build writes: an older one finishing late would bring back a stale tree.
    const generation = ++moduleValues.searchIndexGeneration;
    const index = get().liturgyIndex;
    const library = index.filter((n) => n.path.startsWith(LIBRARY_PATH_PREFIX));
    const entries: LiturgySearchEntry[] = buildLibrarySearchEntries(library);
    const files = fileNodesOf(
      index.filter((n) => !n.path.startsWith(LIBRARY_PATH_PREFIX)),
      [],
    );
    for (let i = 0; i < files.length; i += SEARCH_BATCH) {
      entries.push(...(await Promise.all(files.slice(i, i + SEARCH_BATCH).map(searchEntryOfFile))));
    }
    if (generation === moduleValues.searchIndexGeneration) set({ liturgySearchIndex: entries });
  },
});
