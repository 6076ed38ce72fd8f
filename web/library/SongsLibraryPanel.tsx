// The songs library column: the hymn list with its filters, the search that takes its place
// while text is typed, the liturgy tree tab, and where songs are made, edited and deleted.
import { AnimatePresence, motion } from "framer-motion";
import { Check, List, Music, Plus, RefreshCw, Search, X } from "lucide-react";
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type Dispatch,
  type RefObject,
  type SetStateAction,
} from "react";
import { NewBadge } from "../ui/NewBadge";
import { CHIP_ACTIVE_CLASS, CHIP_CLASS, CHIP_IDLE_CLASS } from "./chips";
import { SongListRow } from "./SongListRow";
import { requireOnline } from "../notice/online";
import { selectFirstSlide } from "./listEnter";
import { FOCUS_LIBRARY_SEARCH_EVENT, NAV_INDEX_ATTR, useListKeyboardNav } from "../ui/listNav";
import { WindowedRows } from "../ui/WindowedRows";
import { SongsDbUpdateDialog } from "../account/songsDb/SongsDbUpdateDialog";
import { useOutsidePress } from "../ui/outsidePress";
import { mergeClassNames } from "../ui/classNames";
import { Tooltip } from "../ui/Tooltip";
import type { LiturgyIndexNode } from "../content/liturgy";
import { loadLiturgyEntry } from "../content/liturgyEntry";
import type { Song } from "../content/model";
import { BUILTIN_SONG_TAG } from "../content/songs";
import { storeClock, useAppStore } from "../content/store";
import { PlaylistChoices } from "./AddToPlaylistPopover";
import { GlobalSearch } from "./GlobalSearch";
import { LiturgyTreePanel } from "./LiturgyTreePanel";
import { useSimpleMode } from "./simpleMode";
import { SongEditor } from "./SongEditor";
import { useSongsDbUpdateAvailable } from "./songsDbUpdate";

export const HYMN_LIST_FIRST_COUNT = 20;
export const HYMN_LIST_STEP = 50;
/** A hymn row's height before it is measured (title and first line). */
const HYMN_ROW_ESTIMATE = 52;

export type SongTab = "hymns" | "liturgy";

// ---- filter chips -----------------------------------------------------------------------------

export interface SongFilterChipsProps {
  active: SongTab;
  onChange: (id: SongTab) => void;
  instrumentalOnly: boolean;
  onToggleInstrumental?: () => void;
}

const TABS: readonly { id: SongTab; label: string }[] = [
  { id: "hymns", label: "ترانيم" },
  { id: "liturgy", label: "ألحان وقداسات" },
];

export function SongFilterChips({ active, onChange, instrumentalOnly, onToggleInstrumental }: SongFilterChipsProps) {
  return (
    <div dir="rtl" className="flex flex-wrap items-center gap-1.5 px-3 py-2">
      {TABS.map((t) => (
        <button
          key={t.id}
          type="button"
          aria-pressed={active === t.id}
          className={mergeClassNames(CHIP_CLASS, active === t.id ? CHIP_ACTIVE_CLASS : CHIP_IDLE_CLASS)}
          onClick={() => onChange(t.id)}
        >
          {t.label}
        </button>
      ))}
      {active === "hymns" && onToggleInstrumental && (
        <button
          type="button"
          aria-pressed={instrumentalOnly}
          className={mergeClassNames(
            CHIP_CLASS,
            "ms-auto",
            instrumentalOnly
              ? "border-violet-500 bg-violet-500/15 font-medium text-violet-400"
              : "border-violet-500/30 text-violet-400/70 hover:text-violet-400",
          )}
          onClick={onToggleInstrumental}
        >
          {instrumentalOnly ? <Check size={12} /> : <Music size={12} />}
          موسيقى
        </button>
      )}
    </div>
  );
}

// ---- pop-ups under a row ------------------------------------------------------------------------

/** Whether a press lands outside the element (the row's own add button excepted). */
function outsideOf(ref: React.RefObject<HTMLElement | null>, exceptAnchor = false) {
  return (target: EventTarget | null) => {
    const t = target as Element | null;
    if (!t || ref.current?.contains(t)) return false;
    if (exceptAnchor && t.closest?.("[data-playlist-anchor]") && ref.current?.parentElement?.contains(t)) return false;
    return true;
  };
}

export interface SongDeleteConfirmProps {
  songTitle: string;
  revert?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function songDeleteQuestion(songTitle: string, revert: boolean): string {
  const title = `"${songTitle}"`;
  return revert ? `حذف تعديلاتك واسترجاع ${title} الأصلية؟` : `هل تريد حذف ${title}؟`;
}

export function SongDeleteConfirm({ songTitle, revert = false, onConfirm, onCancel }: SongDeleteConfirmProps) {
  const ref = useRef<HTMLDivElement>(null);
  useOutsidePress(true, outsideOf(ref), onCancel, true);
  return (
    <motion.div
      ref={ref}
      dir="rtl"
      role="alertdialog"
      data-testid="song-delete-confirm"
      initial={{ opacity: 0, scale: 0.92 }}
      animate={{ opacity: 1, scale: 1 }}
      transition={{ duration: 0.14 }}
      className="absolute left-2 top-full z-30 w-56 origin-top-left rounded-xl border border-border bg-card p-3 text-card-foreground shadow-2xl"
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
    >
      <p className="mb-2.5 text-[12px] leading-relaxed">{songDeleteQuestion(songTitle, revert)}</p>
      <div className="flex gap-1.5">
        <button
          type="button"
          className="flex-1 rounded-lg bg-red-500 px-2 py-1.5 text-[12px] font-medium text-white hover:bg-red-600"
          onClick={onConfirm}
        >
          {revert ? "استرجاع" : "حذف"}
        </button>
        <button
          type="button"
          className="flex-1 rounded-lg bg-muted px-2 py-1.5 text-[12px] text-muted-foreground hover:text-foreground"
          onClick={onCancel}
        >
          إلغاء
        </button>
      </div>
    </motion.div>
  );
}

export interface AddToPlaylistMenuProps {
  songId: string;
  songTitle: string;
  onClose: () => void;
}

export function AddToPlaylistMenu({ songId, songTitle, onClose }: AddToPlaylistMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  useOutsidePress(true, outsideOf(ref, true), onClose, true);

  return (
    <motion.div
      ref={ref}
      dir="rtl"
      role="menu"
      data-testid="add-to-playlist-menu"
      initial={{ opacity: 0, scale: 0.92 }}
      animate={{ opacity: 1, scale: 1 }}
      transition={{ duration: 0.12 }}
      className="absolute left-2 top-full z-30 w-48 origin-top-left overflow-hidden rounded-xl border border-border bg-card text-card-foreground shadow-2xl"
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
    >
      <PlaylistChoices
        songTitle={songTitle}
        icon={List}
        onPick={(id) => useAppStore.getState().addToPlaylist(id, songId)}
        onClose={onClose}
      />
    </motion.div>
  );
}

// ---- the panel ----------------------------------------------------------------------------------

/** Hymns in store order, kept by tag, the music-only flag and every active tag. */
export function filterHymns(songs: readonly Song[], activeTags: readonly string[], instrumentalOnly: boolean): Song[] {
  return songs.filter(
    (s) =>
      s.tags.includes(BUILTIN_SONG_TAG) &&
      (!instrumentalOnly || !!s.instrumental) &&
      activeTags.every((t) => s.tags.includes(t)),
  );
}

export function newSongRecord(ms: number): Song {
  const id = `song-${ms}`;
  return {
    id,
    title: "ترنيمة جديدة",
    tags: [BUILTIN_SONG_TAG],
    slides: [{ id: `sl-${id}-0`, content: "" }],
    isCustom: true,
  };
}

export function SongsLibraryPanel() {
  const songs = useAppStore((s) => s.songs);
  const activeTags = useAppStore((s) => s.activeTags);
  const simple = useSimpleMode();

  const [tab, setTab] = useState<SongTab>("hymns");
  const [instrumentalOnly, setInstrumentalOnly] = useState(false);
  const [visibleCount, setVisibleCount] = useState(HYMN_LIST_FIRST_COUNT);
  const [search, setSearch] = useState("");
  const [editorSongId, setEditorSongId] = useState<string | null>(null);
  const [editorNewSong, setEditorNewSong] = useState<Song | null>(null);
  const [menuSongId, setMenuSongId] = useState<string | null>(null);
  const [confirmSongId, setConfirmSongId] = useState<string | null>(null);
  const [updateOpen, setUpdateOpen] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  // Selections made here in order: a liturgy load that finishes after a later choice opens nothing.
  const selectionTicket = useRef(0);

  const filtered = useMemo(
    () => filterHymns(songs, activeTags, instrumentalOnly),
    [songs, activeTags, instrumentalOnly],
  );

  const firstRender = useRef(true);
  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    setVisibleCount(HYMN_LIST_FIRST_COUNT);
  }, [activeTags, instrumentalOnly]);

  useEffect(() => {
    const onFocus = () => {
      const input = searchRef.current;
      if (!input) return;
      input.focus();
      input.select();
    };
    window.addEventListener(FOCUS_LIBRARY_SEARCH_EVENT, onFocus);
    return () => window.removeEventListener(FOCUS_LIBRARY_SEARCH_EVENT, onFocus);
  }, []);

  const onSongSelect = (id: string) => {
    selectionTicket.current++;
    useAppStore.getState().selectSong(id);
  };
  const onBibleSelect = (bookId: string, bookName: string, chapter: number) => {
    selectionTicket.current++;
    const s = useAppStore.getState();
    const ch = s.bibleBooks.find((b) => b.id === bookId)?.chapters.find((c) => c.chapter === chapter);
    if (ch) s.generateBibleSong(bookName, chapter, ch.verses, true);
  };
  const onLiturgySelect = async (node: LiturgyIndexNode) => {
    const ticket = ++selectionTicket.current;
    const day = useAppStore.getState().liturgyDate;
    try {
      const doc = await loadLiturgyEntry(node);
      // a later choice, or another day chosen meanwhile, wins
      if (ticket !== selectionTicket.current || useAppStore.getState().liturgyDate !== day) return;
      useAppStore.getState().openLiturgyFile(node.path, doc.Title || node.name, doc.Slides);
    } catch (err) {
      console.error("Failed to load liturgy file:", err);
    }
  };

  const openNewSong = () => {
    const song = newSongRecord(storeClock.now());
    setEditorNewSong(song);
    setEditorSongId(song.id);
  };

  const searching = !simple && search.trim() !== "";

  return (
    <div dir="rtl" data-testid="songs-library" className="flex h-full min-h-0 flex-col">
      <SongsPanelHeader
        tab={tab}
        filteredCount={activeTags.length > 0 ? filtered.length : null}
        onUpdate={() => {
          if (requireOnline("تحديث الترانيم")) setUpdateOpen(true);
        }}
        onNewSong={openNewSong}
      />
      {!simple && <LibrarySearchBox inputRef={searchRef} value={search} onChange={setSearch} />}

      {searching ? (
        <GlobalSearch
          variant="panel"
          query={search}
          inputRef={searchRef}
          onClose={() => {}}
          onSongSelect={onSongSelect}
          onBibleSelect={onBibleSelect}
          onLiturgySelect={onLiturgySelect}
        />
      ) : (
        <>
          <SongFilterChips
            active={tab}
            onChange={setTab}
            instrumentalOnly={instrumentalOnly}
            onToggleInstrumental={() => setInstrumentalOnly((v) => !v)}
          />
          <div className="relative flex min-h-0 flex-1 flex-col overflow-hidden">
            <AnimatePresence mode="wait" initial={false}>
              <motion.div
                key={tab}
                className="flex min-h-0 flex-1 flex-col"
                initial={{ opacity: 0, x: tab === "hymns" ? 24 : -24 }}
                animate={{ opacity: 1, x: 0 }}
                exit={{ opacity: 0, x: tab === "hymns" ? 24 : -24 }}
                transition={{ duration: 0.18 }}
              >
                {tab === "hymns" ? (
                  <HymnList
                    filtered={filtered}
                    visibleCount={visibleCount}
                    setVisibleCount={setVisibleCount}
                    menuSongId={menuSongId}
                    setMenuSongId={setMenuSongId}
                    confirmSongId={confirmSongId}
                    setConfirmSongId={setConfirmSongId}
                    onEdit={(id) => {
                      setEditorNewSong(null);
                      setEditorSongId(id);
                    }}
                  />
                ) : (
                  <LiturgyTreePanel />
                )}
              </motion.div>
            </AnimatePresence>
          </div>
        </>
      )}

      <SongEditor
        songId={editorSongId}
        initialDraft={editorNewSong ?? undefined}
        onClose={() => {
          setEditorSongId(null);
          setEditorNewSong(null);
        }}
      />
      {updateOpen && <SongsDbUpdateDialog onClose={() => setUpdateOpen(false)} />}
    </div>
  );
}

/** The title row: the hymn count, the database update and the new-song button. */
function SongsPanelHeader({
  tab,
  filteredCount,
  onUpdate,
  onNewSong,
}: {
  tab: SongTab;
  /** The shown rows' count while tags filter the list; null shows the built-in hymns' count. */
  filteredCount: number | null;
  onUpdate: () => void;
  onNewSong: () => void;
}) {
  const songs = useAppStore((s) => s.songs);
  const updateAvailable = useSongsDbUpdateAvailable();
  const hymnCount = useMemo(() => songs.reduce((n, s) => (s.tags.includes(BUILTIN_SONG_TAG) ? n + 1 : n), 0), [songs]);
  return (
    <div className="flex h-[60px] shrink-0 items-center gap-2 border-b border-border px-3">
      <Music size={18} className="text-primary" />
      <h2 className="text-[15px] font-bold">المكتبة</h2>
      {tab === "hymns" && (
        <div className="ms-auto flex items-center gap-1.5">
          <span className="text-[11px] tabular-nums text-muted-foreground" data-testid="hymn-count">
            {filteredCount !== null ? `${filteredCount} نتيجة` : `${hymnCount} ترنيمة`}
          </span>
          <Tooltip content={updateAvailable ? "تتوفر ترانيم جديدة" : "تحقق من تحديثات قاعدة البيانات"} side="bottom">
            <button
              type="button"
              className="relative flex items-center gap-1 rounded-lg px-2 py-1.5 text-[12px] text-muted-foreground hover:bg-muted hover:text-foreground"
              onClick={onUpdate}
            >
              <RefreshCw size={13} />
              تحديث
              {updateAvailable && <NewBadge />}
            </button>
          </Tooltip>
          <Tooltip content="ترنيمة جديدة" side="bottom">
            <button
              type="button"
              className="flex items-center gap-1 rounded-lg bg-primary px-2 py-1.5 text-[12px] font-medium text-primary-foreground hover:bg-primary/90"
              onClick={onNewSong}
            >
              <Plus size={13} />
              ترنيمة جديدة
            </button>
          </Tooltip>
        </div>
      )}
    </div>
  );
}

/** The library's own search box; its text drives the search results in place of the lists. */
function LibrarySearchBox({
  inputRef,
  value,
  onChange,
}: {
  inputRef: RefObject<HTMLInputElement>;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <div className="shrink-0 px-3 pt-2.5">
      <div className="flex items-center gap-2 rounded-xl border border-border bg-input px-3 focus-within:border-primary">
        <Search size={15} className="shrink-0 text-muted-foreground" />
        <input
          ref={inputRef}
          dir="rtl"
          type="text"
          value={value}
          aria-label="بحث"
          placeholder="ابحث في الترانيم، الكتاب المقدس، الألحان..."
          className="min-w-0 flex-1 bg-transparent py-2 text-[13px] outline-none placeholder:text-muted-foreground"
          onChange={(e) => onChange(e.target.value)}
        />
        {value !== "" && (
          <button
            type="button"
            aria-label="مسح"
            className="rounded-md p-0.5 text-muted-foreground hover:text-foreground"
            onClick={() => onChange("")}
          >
            <X size={14} />
          </button>
        )}
      </div>
    </div>
  );
}

interface HymnListProps {
  filtered: Song[];
  visibleCount: number;
  setVisibleCount: Dispatch<SetStateAction<number>>;
  menuSongId: string | null;
  setMenuSongId: Dispatch<SetStateAction<string | null>>;
  confirmSongId: string | null;
  setConfirmSongId: Dispatch<SetStateAction<string | null>>;
  onEdit: (songId: string) => void;
}

/** The hymn rows with their keyboard navigation; the only part that follows the selected song. */
function HymnList({
  filtered,
  visibleCount,
  setVisibleCount,
  menuSongId,
  setMenuSongId,
  confirmSongId,
  setConfirmSongId,
  onEdit,
}: HymnListProps) {
  const songsLoaded = useAppStore((s) => s.songsLoaded);
  const selectedSongId = useAppStore((s) => s.selectedSongId);
  const rows = useMemo(() => filtered.slice(0, visibleCount), [filtered, visibleCount]);
  const rowKey = useCallback((i: number) => rows[i]?.id ?? i, [rows]);
  const activeRow = rows.findIndex((s) => s.id === selectedSongId);
  // The window's reveal: a key's target outside the rendered rows.
  const revealRef = useRef<((index: number) => void) | null>(null);

  const nav = useListKeyboardNav({
    count: rows.length,
    active: activeRow,
    onMove: (i) => {
      const song = rows[i];
      if (!song) return;
      useAppStore.getState().selectSong(song.id);
      if (i >= rows.length - 2 && filtered.length > visibleCount) setVisibleCount((c) => c + HYMN_LIST_STEP);
    },
    onEnter: (i) => {
      const song = rows[i];
      if (!song) return;
      const s = useAppStore.getState();
      if (s.selectedSongId !== song.id) s.selectSong(song.id);
      selectFirstSlide();
    },
    reveal: (i) => revealRef.current?.(i),
  });
  // Rows fade in with the list; those brought in later by scrolling are shown at once.
  const listShown = useRef(false);
  useEffect(() => {
    listShown.current = songsLoaded && rows.length > 0;
  });

  return (
    <div
      {...nav.props}
      className="min-h-0 flex-1 overflow-y-auto outline-none [overflow-anchor:none]"
      data-testid="hymn-list"
    >
      {!songsLoaded ? (
        <div className="flex flex-col items-center gap-2 py-10 text-[12px] text-muted-foreground">
          <Music size={22} className="animate-pulse" />
          جارٍ تحميل الترانيم...
        </div>
      ) : filtered.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-10 text-[12px] text-muted-foreground">
          <Music size={22} />
          لا توجد نتائج
        </div>
      ) : (
        <>
          <WindowedRows
            scrollRef={nav.ref}
            count={rows.length}
            estimateSize={HYMN_ROW_ESTIMATE}
            rowKey={rowKey}
            revealRef={revealRef}
            rowProps={(i) => ({
              [NAV_INDEX_ATTR]: i,
              // positioned only while a pop-up hangs under it: a positioned row each costs a scroll
              className: menuSongId === rows[i].id || confirmSongId === rows[i].id ? "relative" : undefined,
            })}
          >
            {(i) => {
              const song = rows[i];
              return (
                <>
                  <SongListRow
                    song={song}
                    index={i}
                    animateIn={!listShown.current}
                    isActive={song.id === selectedSongId}
                    onClick={() => useAppStore.getState().selectSong(song.id)}
                    onEdit={() => onEdit(song.id)}
                    onAddToPlaylist={() => setMenuSongId((id) => (id === song.id ? null : song.id))}
                    onDelete={song.isCustom ? () => setConfirmSongId(song.id) : undefined}
                  />
                  {menuSongId === song.id && (
                    <AddToPlaylistMenu songId={song.id} songTitle={song.title} onClose={() => setMenuSongId(null)} />
                  )}
                  {confirmSongId === song.id && (
                    <SongDeleteConfirm
                      songTitle={song.title}
                      revert={!!song.editedBuiltin}
                      onConfirm={() => {
                        useAppStore.getState().deleteSong(song.id);
                        setConfirmSongId(null);
                      }}
                      onCancel={() => setConfirmSongId(null)}
                    />
                  )}
                </>
              );
            }}
          </WindowedRows>
          {filtered.length > visibleCount && (
            <button
              type="button"
              className="w-full py-2.5 text-[12px] text-primary hover:bg-primary/10"
              onClick={() => setVisibleCount((c) => c + HYMN_LIST_STEP)}
            >
              {`عرض المزيد — ${filtered.length - visibleCount} ترنيمة متبقية`}
            </button>
          )}
        </>
      )}
    </div>
  );
}
