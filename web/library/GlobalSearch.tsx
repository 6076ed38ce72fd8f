// Songs, Bible chapters and liturgy files in one result list under the caller's search box. The
// caller owns the input; this listens to its keys and reports choices through the callbacks.
import { motion } from "framer-motion";
import { BookOpen, Check, FileText, ListPlus, Loader2, Music, Pencil } from "lucide-react";
import {
  memo,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from "react";
import { openContextMenu } from "../ui/contextMenu";
import { CHIP_ACTIVE_CLASS, CHIP_CLASS, CHIP_IDLE_CLASS } from "./chips";
import { songMenuItems } from "./songMenu";
import { selectFirstSlide } from "./listEnter";
import { mergeClassNames } from "../ui/classNames";
import { Tooltip } from "../ui/Tooltip";
import type { LiturgyIndexNode } from "../content/liturgy";
import { loadLiturgyEntry } from "../content/liturgyEntry";
import type { Song } from "../content/model";
import { findSong, useAppStore } from "../content/store";
import { InstrumentalDownloadButton } from "../media/InstrumentalDownloadButton";
import { AddToPlaylistPopover } from "./AddToPlaylistPopover";
import { HighlightedText } from "./HighlightedText";
import {
  bibleChapterCopy,
  GLOBAL_SEARCH_DEBOUNCE_MS,
  GLOBAL_SEARCH_DROPDOWN_LIMIT,
  GLOBAL_SEARCH_FILTERS,
  GLOBAL_SEARCH_PANEL_LIMIT,
  liturgyCopyKey,
  liturgyFileCopy,
  searchContent,
  type GlobalSearchFilter,
  type GlobalSearchResult,
} from "./search";
import { SongEditor } from "./SongEditor";

export const LITURGY_PREVIEW_DELAY_MS = 200;
/** User-timing names: the settle timer firing, and from it to the rows in the document. */
export const SEARCH_SETTLE_MARK = "zlm-search-settle";
export const SEARCH_COMMIT_MEASURE = "zlm-search-commit";

export interface GlobalSearchProps {
  query: string;
  inputRef: RefObject<HTMLInputElement | null>;
  onClose: () => void;
  onSongSelect: (songId: string) => void;
  onBibleSelect: (bookId: string, bookName: string, chapter: number, verse: number) => void;
  onLiturgySelect: (node: LiturgyIndexNode) => unknown;
  variant?: "dropdown" | "panel";
}

interface OpenPopover {
  index: number;
  songId: string;
  songTitle: string;
  song?: Song;
  anchor: HTMLElement;
}

const KIND_HIGHLIGHT = {
  song: "border-r-primary bg-primary/10",
  bible: "border-r-blue-500 bg-blue-500/10",
  liturgy: "border-r-amber-500 bg-amber-500/10",
} as const;

/**
 * One component because its parts share the search's settled query, result list, keyboard cursor,
 * loading row and open popover; its filter bar and rows are already SearchFilterBar and
 * SearchResultRow.
 */
export function GlobalSearch({
  query,
  inputRef,
  onClose,
  onSongSelect,
  onBibleSelect,
  onLiturgySelect,
  variant = "dropdown",
}: GlobalSearchProps) {
  const songs = useAppStore((s) => s.songs);
  const bibleBooks = useAppStore((s) => s.bibleBooks);
  const liturgySearchIndex = useAppStore((s) => s.liturgySearchIndex);
  const panel = variant === "panel";

  const [settled, setSettled] = useState("");
  const [filter, setFilter] = useState<GlobalSearchFilter>("all");
  const [musicOnly, setMusicOnly] = useState(false);
  const [highlighted, setHighlighted] = useState(-1);
  const [loadingIndex, setLoadingIndex] = useState<number | null>(null);
  const [popover, setPopover] = useState<OpenPopover | null>(null);
  const [editorSongId, setEditorSongId] = useState<string | null>(null);
  const liturgyCopies = useRef(new Map<string, Song>());
  const previewTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const latestRowActions = useRef<RowActions>({} as RowActions);

  useEffect(() => {
    const t = setTimeout(() => {
      performance.mark?.(SEARCH_SETTLE_MARK);
      setSettled(query);
    }, GLOBAL_SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(t);
  }, [query]);

  const results = useMemo(
    () =>
      searchContent({ songs, bibleBooks, liturgySearchIndex }, settled, {
        filter,
        musicOnly,
        limit: panel ? GLOBAL_SEARCH_PANEL_LIMIT : GLOBAL_SEARCH_DROPDOWN_LIMIT,
      }),
    [songs, bibleBooks, liturgySearchIndex, settled, filter, musicOnly, panel],
  );
  useEffect(() => setHighlighted(-1), [results]);
  // For the measurements: one entry, the last search's settle-to-commit time.
  useLayoutEffect(() => {
    if (typeof performance.measure !== "function" || performance.getEntriesByName(SEARCH_SETTLE_MARK).length === 0)
      return;
    performance.clearMeasures(SEARCH_COMMIT_MEASURE);
    performance.measure(SEARCH_COMMIT_MEASURE, SEARCH_SETTLE_MARK);
    performance.clearMarks(SEARCH_SETTLE_MARK);
  }, [settled]);

  const pending = query.trim() !== "" && settled !== query;

  const cancelPreview = () => {
    if (previewTimer.current !== null) clearTimeout(previewTimer.current);
    previewTimer.current = null;
  };
  useEffect(() => cancelPreview, []);

  const latest = useRef({ results, onClose, onSongSelect, onBibleSelect, onLiturgySelect });
  latest.current = { results, onClose, onSongSelect, onBibleSelect, onLiturgySelect };

  const choose = async (i: number) => {
    const {
      results: list,
      onClose: close,
      onSongSelect: song,
      onBibleSelect: bible,
      onLiturgySelect: liturgy,
    } = latest.current;
    const r = list[i];
    if (!r) return;
    cancelPreview();
    setHighlighted(i);
    if (r.kind === "song") {
      song(r.id);
      close();
    } else if (r.kind === "bible") {
      bible(r.bookId, r.bookName, r.chapter, r.matchVerse);
      close();
    } else {
      setLoadingIndex(i);
      try {
        await liturgy(r.node);
      } catch (err) {
        console.error("[search] liturgy selection failed", err);
      } finally {
        setLoadingIndex(null);
      }
      close();
    }
    if (panel) inputRef.current?.focus({ preventScroll: true });
  };

  const preview = (r: GlobalSearchResult) => {
    cancelPreview();
    const { onSongSelect: song, onBibleSelect: bible } = latest.current;
    if (r.kind === "song") song(r.id);
    else if (r.kind === "bible") bible(r.bookId, r.bookName, r.chapter, r.matchVerse);
    else
      previewTimer.current = setTimeout(() => {
        previewTimer.current = null;
        Promise.resolve(latest.current.onLiturgySelect(r.node)).catch((err) =>
          console.error("[search] liturgy preview failed", err),
        );
      }, LITURGY_PREVIEW_DELAY_MS);
  };

  // Keys on the caller's input, only while result rows are shown.
  useEffect(() => {
    const input = inputRef.current;
    if (!input || pending || results.length === 0) return;
    const onKey = (e: KeyboardEvent) => {
      const n = results.length;
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const next = e.key === "ArrowDown" ? (highlighted + 1) % n : highlighted <= 0 ? n - 1 : highlighted - 1;
        setHighlighted(next);
        listRef.current
          ?.querySelector<HTMLElement>(`[data-result-index="${next}"]`)
          ?.scrollIntoView?.({ block: "nearest" });
        if (panel) preview(results[next]);
      } else if (e.key === "Enter") {
        e.preventDefault();
        void choose(highlighted >= 0 ? highlighted : 0).then(() => {
          if (panel) selectFirstSlide();
        });
      } else if (e.key === "Escape") {
        e.preventDefault();
        latest.current.onClose();
      }
    };
    input.addEventListener("keydown", onKey);
    return () => input.removeEventListener("keydown", onKey);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the handlers read the latest props through a ref
  }, [inputRef, results, highlighted, pending, panel]);

  const openPopover = async (i: number, anchor: HTMLElement) => {
    const r = results[i];
    if (!r) return;
    if (r.kind === "song") {
      setPopover({ index: i, songId: r.id, songTitle: r.title, anchor });
      return;
    }
    if (r.kind === "bible") {
      const s = useAppStore.getState();
      const copy = bibleChapterCopy(s.bibleBooks, r.bookId, r.bookName, r.chapter, s.showBibleReference);
      if (copy) setPopover({ index: i, songId: copy.id, songTitle: copy.title, song: copy, anchor });
      return;
    }
    setLoadingIndex(i);
    const dateKey = useAppStore.getState().liturgyDate;
    const key = liturgyCopyKey(r.node.path, dateKey);
    let copy = liturgyCopies.current.get(key);
    if (!copy) {
      try {
        copy = liturgyFileCopy(r.node, await loadLiturgyEntry(r.node), dateKey);
        liturgyCopies.current.set(key, copy);
      } catch (err) {
        console.error("[search] could not load the liturgy file for the playlist", err);
      }
    }
    setLoadingIndex(null);
    if (copy) setPopover({ index: i, songId: copy.id, songTitle: copy.title, song: copy, anchor });
  };

  const togglePopover = (i: number, anchor: HTMLElement) => {
    if (popover?.index === i) setPopover(null);
    else void openPopover(i, anchor);
  };

  const songContextMenu = (e: ReactMouseEvent<HTMLElement>, i: number, id: string) => {
    const row = e.currentTarget;
    const stored = findSong(useAppStore.getState().songs, id);
    openContextMenu(
      e,
      songMenuItems({
        onEdit: () => setEditorSongId(id),
        onAddToPlaylist: () => void openPopover(i, row.querySelector<HTMLElement>("[data-playlist-anchor]") ?? row),
        onDelete: stored?.isCustom ? () => useAppStore.getState().deleteSong(id) : undefined,
      }),
    );
  };

  const anchorRef = useMemo(() => ({ current: popover?.anchor ?? null }), [popover]);

  if (query.trim() === "") return null;

  const filterBar = (
    <SearchFilterBar
      filter={filter}
      musicOnly={musicOnly}
      onFilter={(f) => {
        setFilter(f);
        setHighlighted(-1);
      }}
      onMusicOnly={() => {
        setMusicOnly((v) => !v);
        setHighlighted(-1);
      }}
    />
  );

  const rowActions = latestRowActions.current;
  rowActions.choose = (i) => void choose(i);
  rowActions.edit = (id) => setEditorSongId(id);
  rowActions.togglePopover = togglePopover;
  rowActions.songContextMenu = songContextMenu;

  const body = pending ? (
    <div className="flex items-center justify-center gap-2 py-8 text-[12px] text-muted-foreground">
      <Loader2 size={15} className="animate-spin" />
      جارٍ البحث...
    </div>
  ) : results.length === 0 ? (
    <div className="py-8 text-center">
      <div className="text-[13px] text-foreground">لا توجد نتائج</div>
      <div className="mt-1 text-[11px] text-muted-foreground">جرّب كلمة مختلفة</div>
    </div>
  ) : (
    <div ref={listRef} role="listbox" className="pb-1">
      {results.map((r, i) => (
        <SearchResultRow
          key={resultKey(r)}
          result={r}
          index={i}
          active={i === highlighted}
          busy={loadingIndex === i}
          popoverOpen={popover?.index === i}
          query={settled}
          actions={rowActions}
        />
      ))}
    </div>
  );

  const hosted = (
    <>
      {popover && (
        <AddToPlaylistPopover
          key={`${popover.index}:${popover.songId}`}
          songId={popover.songId}
          songTitle={popover.songTitle}
          song={popover.song}
          anchorRef={anchorRef}
          onClose={() => setPopover(null)}
        />
      )}
      <SongEditor songId={editorSongId} onClose={() => setEditorSongId(null)} />
    </>
  );

  if (panel) {
    return (
      <div dir="rtl" data-global-search="panel" className="flex min-h-0 flex-1 flex-col">
        {filterBar}
        <div className="min-h-0 flex-1 overflow-y-auto">{body}</div>
        {hosted}
      </div>
    );
  }
  return (
    <motion.div
      dir="rtl"
      data-global-search="dropdown"
      initial={{ opacity: 0, y: -8, scale: 0.98 }}
      animate={{ opacity: 1, y: 0, scale: 1 }}
      transition={{ duration: 0.15 }}
      className="absolute inset-x-0 top-full z-50 mt-2 overflow-hidden rounded-xl border border-border bg-card text-card-foreground shadow-2xl"
    >
      {filterBar}
      {body}
      {hosted}
    </motion.div>
  );
}

/** What a result row asks of the list; one object kept for the list's lifetime. */
interface RowActions {
  choose(i: number): void;
  edit(songId: string): void;
  togglePopover(i: number, anchor: HTMLElement): void;
  songContextMenu(e: ReactMouseEvent<HTMLElement>, i: number, id: string): void;
}

function resultKey(r: GlobalSearchResult): string {
  return r.kind === "song" ? `s:${r.id}` : r.kind === "bible" ? `b:${r.bookId}:${r.chapter}` : `l:${r.node.path}`;
}

function SearchFilterBar({
  filter,
  musicOnly,
  onFilter,
  onMusicOnly,
}: {
  filter: GlobalSearchFilter;
  musicOnly: boolean;
  onFilter: (f: GlobalSearchFilter) => void;
  onMusicOnly: () => void;
}) {
  return (
    <div dir="rtl" className="flex flex-wrap items-center gap-1.5 px-3 py-2">
      {GLOBAL_SEARCH_FILTERS.map((f) => (
        <button
          key={f.id}
          type="button"
          className={mergeClassNames(CHIP_CLASS, filter === f.id ? CHIP_ACTIVE_CLASS : CHIP_IDLE_CLASS)}
          onClick={() => onFilter(f.id)}
        >
          {f.label}
        </button>
      ))}
      {(filter === "all" || filter === "song") && (
        <button
          type="button"
          aria-pressed={musicOnly}
          className={mergeClassNames(
            CHIP_CLASS,
            "ms-auto",
            musicOnly
              ? "border-violet-500 bg-violet-500/15 text-violet-400 font-medium"
              : "border-violet-500/30 text-violet-400/70 hover:text-violet-400",
          )}
          onClick={onMusicOnly}
        >
          {musicOnly ? <Check size={12} /> : <Music size={12} />}
          موسيقى
        </button>
      )}
    </div>
  );
}

interface SearchResultRowProps {
  result: GlobalSearchResult;
  index: number;
  active: boolean;
  busy: boolean;
  popoverOpen: boolean;
  query: string;
  actions: RowActions;
}

/** One result; it re-renders only when its own result, highlight or loading state changes. */
const SearchResultRow = memo(function SearchResultRow({
  result: r,
  index: i,
  active,
  busy,
  popoverOpen,
  query,
  actions,
}: SearchResultRowProps) {
  const addButton = (
    <Tooltip content="إضافة لقائمة" side="top">
      <button
        type="button"
        data-playlist-anchor=""
        aria-label="إضافة لقائمة"
        className="rounded-md p-1.5 text-muted-foreground hover:bg-muted hover:text-foreground"
        onClick={(e) => {
          e.stopPropagation();
          actions.togglePopover(i, e.currentTarget);
        }}
      >
        {busy ? <Loader2 size={14} className="animate-spin" /> : <ListPlus size={14} />}
      </button>
    </Tooltip>
  );

  const disabled = r.kind === "liturgy" && busy && !popoverOpen;
  const icon =
    r.kind === "song" ? (
      <Music size={15} />
    ) : r.kind === "bible" ? (
      <BookOpen size={15} />
    ) : busy ? (
      <Loader2 size={15} className="animate-spin" />
    ) : (
      <FileText size={15} />
    );
  const iconTint =
    r.kind === "song"
      ? "bg-primary/10 text-primary"
      : r.kind === "bible"
        ? "bg-blue-500/10 text-blue-400"
        : "bg-amber-500/10 text-amber-400";
  const title =
    r.kind === "song" ? (
      <HighlightedText text={r.title} query={query} />
    ) : r.kind === "bible" ? (
      `${r.bookName} ${r.chapter}`
    ) : (
      <HighlightedText text={r.node.name} query={query} />
    );
  return (
    <div
      data-result-index={i}
      data-result-kind={r.kind}
      data-highlighted={active ? "" : undefined}
      className={mergeClassNames(
        "group relative flex items-center gap-1 border-r-2 border-transparent pe-1",
        active ? KIND_HIGHLIGHT[r.kind] : "hover:bg-muted/50",
      )}
      onContextMenu={r.kind === "song" ? (e) => actions.songContextMenu(e, i, r.id) : undefined}
    >
      <button
        type="button"
        disabled={disabled}
        className="flex min-w-0 flex-1 items-center gap-2.5 px-3 py-2 text-right disabled:opacity-50"
        onClick={() => actions.choose(i)}
      >
        <span className={mergeClassNames("flex h-8 w-8 shrink-0 items-center justify-center rounded-lg", iconTint)}>
          {icon}
        </span>
        <span className="min-w-0 flex-1">
          <span className="flex items-center gap-1.5">
            <span className="truncate text-[13px] font-medium text-foreground">{title}</span>
            {r.kind === "song" && r.hasInstrumental && (
              <Tooltip content="يوجد موسيقى تصويرية" side="top" className="shrink-0">
                <span className="flex h-4 w-4 items-center justify-center rounded-full bg-violet-500/20 text-violet-400">
                  <Music size={9} />
                </span>
              </Tooltip>
            )}
          </span>
          {r.snippet && (
            <span className="block truncate text-[11px] text-muted-foreground">
              <HighlightedText text={r.snippet} query={query} />
            </span>
          )}
        </span>
      </button>
      <div className="flex shrink-0 items-center opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
        {r.kind === "song" && r.hasInstrumental && (
          <InstrumentalDownloadButton
            songId={r.id}
            downloadable={r.instrumentalDownloadable}
            hasLocalFile={r.instrumentalLocalFile}
            className="p-1.5"
            size={14}
          />
        )}
        {r.kind === "song" && (
          <Tooltip content="تعديل" side="top">
            <button
              type="button"
              aria-label="تعديل"
              className="rounded-md p-1.5 text-muted-foreground hover:bg-muted hover:text-foreground"
              onClick={(e) => {
                e.stopPropagation();
                actions.edit(r.id);
              }}
            >
              <Pencil size={14} />
            </button>
          </Tooltip>
        )}
        {addButton}
      </div>
    </div>
  );
});
