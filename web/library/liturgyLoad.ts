// Opening liturgy entries for the chosen day. Loads can overlap (a click, then a change of day,
// then another): only the latest one opens its file, and only for the day still chosen, so an
// older day's reading never replaces a newer one.
import { isLibraryEntry, type LiturgyDocument, type LiturgyIndexNode } from "../content/liturgy";
import { liturgyPartNodes, loadLiturgyEntry, LITURGY_PART_MARKER } from "../content/liturgyEntry";
import { liturgySongId, useAppStore } from "../content/store";

type Entry = Pick<LiturgyIndexNode, "path" | "name"> & Partial<LiturgyIndexNode>;

/**
 * What to reopen for an open path on the chosen day: the same part when the document still has
 * it, the first part when a whole document now has parts or the part is gone, the whole
 * document when it no longer needs parts.
 */
async function reloadEntry(path: string, name: string): Promise<Entry> {
  const at = path.lastIndexOf(LITURGY_PART_MARKER);
  if (at < 0) {
    const parts = await liturgyPartNodes({ path, name });
    return parts?.[0] ?? { path, name };
  }
  const base = { path: path.slice(0, at), name };
  const parts = await liturgyPartNodes(base);
  if (!parts) return base;
  const index = Number(path.slice(at + LITURGY_PART_MARKER.length));
  return parts[index] ?? parts[0];
}

/** The open library file is the selected song (not a Bible chapter or a song opened since). */
function isOpenFileSelected(path: string): boolean {
  const s = useAppStore.getState();
  return s.selectedLiturgyPath === path && s.selectedSongId === liturgySongId(path);
}

/** One page's liturgy loads: it numbers them, so that only the latest opens its file. */
export class LiturgyLoads {
  private latest = 0;

  /** Opens an entry (whole or a part entry); true when it was opened. */
  readonly openEntry = (entry: Entry): Promise<boolean> =>
    this.openLatest(
      async () => ({ entry, doc: await loadLiturgyEntry(entry) }),
      () => true,
    );

  /** After a change of day: reopens the open library file with that day's content. */
  readonly reloadOpenFile = async (): Promise<boolean> => {
    const s = useAppStore.getState();
    const path = s.selectedLiturgyPath;
    if (!path || !isLibraryEntry({ path }) || !isOpenFileSelected(path)) return false;
    const name = s.selectedLiturgyTitle ?? "";
    return this.openLatest(
      async () => {
        const entry = await reloadEntry(path, name);
        return { entry, doc: await loadLiturgyEntry(entry) };
      },
      () => isOpenFileSelected(path),
    );
  };

  /** Loads `resolve()` for the chosen day and opens it while it is the latest load and `wanted()`. */
  private async openLatest(
    resolve: () => Promise<{ entry: Entry; doc: LiturgyDocument }>,
    wanted: () => boolean,
  ): Promise<boolean> {
    const ticket = ++this.latest;
    for (;;) {
      const day = useAppStore.getState().liturgyDate;
      const { entry, doc } = await resolve();
      if (ticket !== this.latest) return false;
      // The day changed while composing: compose again for the day now chosen.
      if (useAppStore.getState().liturgyDate !== day) continue;
      if (!wanted()) return false;
      useAppStore.getState().openLiturgyFile(entry.path, doc.Title || entry.name, doc.Slides);
      return true;
    }
  }
}

export const pageLiturgyLoads = new LiturgyLoads();
export const openLiturgyEntry = pageLiturgyLoads.openEntry;
export const reloadOpenLiturgyFile = pageLiturgyLoads.reloadOpenFile;
