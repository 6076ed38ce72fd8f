// The song editor: a private copy of the song, handed to the store only on save. Two ways of
// entering slides: one card per slide, or one pasted text split at blank lines.
import { AnimatePresence, motion } from "framer-motion";
import { AlignJustify, ChevronDown, ChevronUp, GripVertical, List, Music, Plus, RotateCcw, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { mergeClassNames } from "../ui/classNames";
import { Dialog, DialogCloseButton, DialogTitle } from "../ui/Dialog";
import type { Slide, Song } from "../content/model";
import { findSong, storeClock, useAppStore } from "../content/store";

export const NEW_SONG_TITLE = "ترنيمة جديدة";
export const DISCARD_QUESTION = "تجاهل التعديلات غير المحفوظة؟";

const PASTE_PLACEHOLDER = [
  "الكوبليه الأول",
  "سطر ثاني",
  "سطر ثالث",
  "",
  "الكوبليه الثاني",
  "سطر ثاني",
  "",
  "اللازمة",
  "...",
].join("\n");

/** Blocks of a pasted text: split at blank lines (lines of only spaces count), trimmed, empties dropped. */
export function splitPastedText(text: string): string[] {
  return text
    .split(/\n\s*\n/)
    .map((b) => b.trim())
    .filter((b) => b !== "");
}

/** Slides made from a pasted text, ids "sl-<songId>-<i>-<ms>". */
export function slidesFromPaste(songId: string, text: string, ms: number): Slide[] {
  return splitPastedText(text).map((content, i) => ({ id: `sl-${songId}-${i}-${ms}`, content }));
}

export function removeSlideAt<T>(list: readonly T[], i: number): T[] {
  if (list.length <= 1 || i < 0 || i >= list.length) return list.slice();
  return list.filter((_, k) => k !== i);
}

export function moveSlide<T>(list: readonly T[], from: number, to: number): T[] {
  if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) return list.slice();
  const out = list.slice();
  const [item] = out.splice(from, 1);
  out.splice(to, 0, item);
  return out;
}

export interface SongEditorSlideRowProps {
  slide: Slide;
  index: number;
  total: number;
  onChange: (slide: Slide) => void;
  onRemove: () => void;
  onMoveUp: () => void;
  onMoveDown: () => void;
}

const iconButton =
  "rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground disabled:pointer-events-none disabled:opacity-30";

export function SongEditorSlideRow({
  slide,
  index,
  total,
  onChange,
  onRemove,
  onMoveUp,
  onMoveDown,
}: SongEditorSlideRowProps) {
  return (
    <motion.div
      layout
      initial={{ opacity: 0, y: 8 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: -8 }}
      transition={{ duration: 0.15 }}
      data-slide-row={index}
      className="rounded-xl border border-border bg-background p-2"
    >
      <div className="mb-1.5 flex items-center gap-1">
        <GripVertical size={14} className="text-muted-foreground" />
        <span className="min-w-5 text-center text-[11px] font-bold tabular-nums text-muted-foreground">
          {index + 1}
        </span>
        <button type="button" aria-label="تحريك لأعلى" className={iconButton} disabled={index === 0} onClick={onMoveUp}>
          <ChevronUp size={14} />
        </button>
        <button
          type="button"
          aria-label="تحريك لأسفل"
          className={iconButton}
          disabled={index === total - 1}
          onClick={onMoveDown}
        >
          <ChevronDown size={14} />
        </button>
        <button
          type="button"
          aria-label="حذف الشريحة"
          className={mergeClassNames(iconButton, "ms-auto hover:text-red-500")}
          disabled={total === 1}
          onClick={onRemove}
        >
          <Trash2 size={14} />
        </button>
      </div>
      <textarea
        dir="rtl"
        rows={4}
        value={slide.content}
        placeholder="محتوى الشريحة..."
        style={{ fontFamily: "Tajawal, sans-serif" }}
        className="w-full resize-none rounded-lg border border-border bg-input px-2.5 py-2 text-[13px] leading-relaxed outline-none focus:border-primary"
        onChange={(e) => onChange({ ...slide, content: e.target.value })}
      />
    </motion.div>
  );
}

export interface SongEditorProps {
  songId: string | null | undefined;
  onClose: () => void;
  /** A new song that is not in the store yet. */
  initialDraft?: Song;
}

interface Row {
  key: number;
  slide: Slide;
}

interface Working {
  song: Song;
  /** What the copy was taken from, to tell whether anything changed. */
  original: string;
}

const deepCopy = <T,>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

/** The detailed mode: one card per slide, added at the head or the foot. */
function SlideRows({
  rows,
  setRows,
  addSlide,
}: {
  rows: Row[];
  setRows: (edit: (list: Row[]) => Row[]) => void;
  addSlide: () => void;
}) {
  return (
    <>
      <div className="mb-2 flex items-center justify-between">
        <span className="text-[12px] text-muted-foreground">{`الشرائح (${rows.length})`}</span>
        <button
          type="button"
          className="flex items-center gap-1 rounded-lg px-2 py-1 text-[12px] text-primary hover:bg-primary/10"
          onClick={addSlide}
        >
          <Plus size={13} />
          إضافة شريحة
        </button>
      </div>
      <div className="flex flex-col gap-2">
        <AnimatePresence initial={false}>
          {rows.map((row, i) => (
            <SongEditorSlideRow
              key={row.key}
              slide={row.slide}
              index={i}
              total={rows.length}
              onChange={(slide) => setRows((list) => list.map((r, k) => (k === i ? { ...r, slide } : r)))}
              onRemove={() => setRows((list) => removeSlideAt(list, i))}
              onMoveUp={() => setRows((list) => moveSlide(list, i, i - 1))}
              onMoveDown={() => setRows((list) => moveSlide(list, i, i + 1))}
            />
          ))}
        </AnimatePresence>
      </div>
      <button
        type="button"
        className="mt-2 flex w-full items-center justify-center gap-1.5 rounded-xl border border-dashed border-border py-2.5 text-[12px] text-muted-foreground hover:border-primary hover:text-primary"
        onClick={addSlide}
      >
        <Plus size={14} />
        إضافة شريحة جديدة
      </button>
    </>
  );
}

function DiscardQuestion({ onDiscard, onKeep }: { onDiscard: () => void; onKeep: () => void }) {
  return (
    <div data-testid="discard-question" className="absolute inset-0 z-10 flex items-center justify-center bg-card/80">
      <div className="rounded-xl border border-border bg-card p-4 text-center shadow-xl">
        <p className="mb-3 text-[13px] font-medium">{DISCARD_QUESTION}</p>
        <div className="flex justify-center gap-2">
          <button
            type="button"
            className="rounded-lg bg-red-500 px-3 py-1.5 text-[12px] text-white hover:bg-red-600"
            onClick={onDiscard}
          >
            تجاهل
          </button>
          <button
            type="button"
            className="rounded-lg px-3 py-1.5 text-[12px] text-muted-foreground hover:bg-muted"
            onClick={onKeep}
          >
            متابعة التعديل
          </button>
        </div>
      </div>
    </div>
  );
}

/** The editor's private copy of the song and what its buttons do with it. */
function useSongDraft(songId: string | null | undefined, initialDraft: Song | undefined, onClose: () => void) {
  const storeSong = useAppStore((s) => (songId ? findSong(s.songs, songId) : undefined));
  const [working, setWorking] = useState<Working | null>(null);
  const [title, setTitle] = useState("");
  const [rows, setRows] = useState<Row[]>([]);
  const [mode, setMode] = useState<"advanced" | "simple">("advanced");
  const [paste, setPaste] = useState("");
  const [asking, setAsking] = useState(false);
  const nextKey = useRef(0);

  const storeSongId = storeSong?.id;
  useEffect(() => {
    const source = songId ? (useAppStore.getState().songs.find((s) => s.id === songId) ?? initialDraft) : undefined;
    if (!source) {
      setWorking(null);
      return;
    }
    const copy = deepCopy(source);
    setWorking({ song: copy, original: JSON.stringify({ title: copy.title, slides: copy.slides }) });
    setTitle(copy.title);
    setRows(copy.slides.map((slide) => ({ key: nextKey.current++, slide })));
    setMode("advanced");
    setPaste("");
    setAsking(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a change of the stored song's content while open leaves the copy alone
  }, [songId, storeSongId]);

  const slides = rows.map((r) => r.slide);
  const changed =
    !!working && (JSON.stringify({ title, slides }) !== working.original || (mode === "simple" && paste.trim() !== ""));

  const addSlide = () =>
    setRows((list) => [...list, { key: nextKey.current++, slide: { id: `sl-${storeClock.now()}`, content: "" } }]);

  const save = () => {
    if (!working) return;
    const song = working.song;
    const ms = storeClock.now();
    let result: Song = { ...song, title, slides };
    if (mode === "simple" && paste.trim() !== "") result = { ...result, slides: slidesFromPaste(song.id, paste, ms) };
    useAppStore.getState().saveSong(result);
    onClose();
  };

  const remove = () => {
    if (!working) return;
    useAppStore.getState().deleteSong(working.song.id);
    onClose();
  };

  // A press outside or Escape would drop a changed draft unasked: ask first.
  const dismiss = () => {
    if (asking) setAsking(false);
    else if (changed) setAsking(true);
    else onClose();
  };

  return {
    song: working?.song,
    title,
    setTitle,
    rows,
    setRows,
    mode,
    setMode,
    paste,
    setPaste,
    asking,
    setAsking,
    addSlide,
    save,
    remove,
    dismiss,
  };
}

export function SongEditor({ songId, onClose, initialDraft }: SongEditorProps) {
  const draft = useSongDraft(songId, initialDraft, onClose);
  const { song, title, setTitle, rows, setRows, mode, paste, setPaste, asking, setAsking, addSlide, save } = draft;
  const titleRef = useRef<HTMLInputElement>(null);
  if (!songId || !song) return null;

  const heading = title === NEW_SONG_TITLE ? "إضافة ترنيمة" : "تعديل الترنيمة";
  const modeButton = (m: "advanced" | "simple", label: string, Icon: typeof List) => (
    <button
      type="button"
      aria-pressed={mode === m}
      className={mergeClassNames(
        "flex flex-1 items-center justify-center gap-1.5 rounded-lg px-3 py-1.5 text-[12px] transition-colors",
        mode === m ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:text-foreground",
      )}
      onClick={() => draft.setMode(m)}
    >
      <Icon size={14} />
      {label}
    </button>
  );

  return (
    <Dialog
      modal
      onClose={onClose}
      onDismiss={draft.dismiss}
      closeOnEscape
      closeOnScrim="mousedown"
      // the title field, not the first button (delete), takes the focus
      focusCard={titleRef}
      frameClassName="items-start pt-[4vh]"
      card={{
        "data-testid": "song-editor",
        className:
          "relative flex max-h-[92vh] w-[calc(100%-32px)] max-w-[672px] flex-col overflow-hidden rounded-2xl border border-border bg-card text-card-foreground shadow-2xl",
      }}
    >
      <div className="flex items-center gap-2 border-b border-border px-4 py-3">
        <Music size={18} className="text-primary" />
        <DialogTitle className="flex-1 text-[15px] font-bold">{heading}</DialogTitle>
        {song.isCustom ? (
          <button
            type="button"
            className="flex items-center gap-1 rounded-lg px-2.5 py-1.5 text-[12px] text-red-500 hover:bg-red-500/10"
            onClick={draft.remove}
          >
            {song.editedBuiltin ? <RotateCcw size={14} /> : <Trash2 size={14} />}
            {song.editedBuiltin ? "استرجاع الأصلية" : "حذف"}
          </button>
        ) : (
          <span className="text-[11px] text-muted-foreground">ترنيمة ثابتة</span>
        )}
        <button
          type="button"
          className="rounded-lg bg-primary px-3 py-1.5 text-[12px] font-medium text-primary-foreground hover:bg-primary/90"
          onClick={save}
        >
          حفظ
        </button>
        <DialogCloseButton className="rounded-lg p-1.5 text-muted-foreground hover:bg-muted" />
      </div>

      <div className="min-h-0 flex-1 overflow-y-auto px-4 py-3">
        <div className="mb-3 flex gap-1 rounded-xl bg-muted p-1">
          {modeButton("advanced", "تفصيلي", List)}
          {modeButton("simple", "لصق سريع", AlignJustify)}
        </div>
        <label className="mb-1 block text-[12px] text-muted-foreground" htmlFor="song-editor-title">
          اسم الترنيمة
        </label>
        <input
          ref={titleRef}
          id="song-editor-title"
          dir="rtl"
          value={title}
          placeholder="اسم الترنيمة..."
          className="mb-3 w-full rounded-lg border border-border bg-input px-3 py-2 text-[14px] outline-none focus:border-primary"
          onChange={(e) => setTitle(e.target.value)}
        />
        <AnimatePresence mode="wait" initial={false}>
          {mode === "advanced" ? (
            <motion.div
              key="advanced"
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 0.1 }}
            >
              <SlideRows rows={rows} setRows={setRows} addSlide={addSlide} />
            </motion.div>
          ) : (
            <motion.div
              key="simple"
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 0.1 }}
            >
              <label className="mb-1 block text-[12px] text-muted-foreground" htmlFor="song-editor-paste">
                الصق نص الترنيمة
              </label>
              <p className="mb-2 text-[11px] text-muted-foreground">
                الصق كامل نص الترنيمة هنا — كل سطر فارغ يفصل بين الشرائح تلقائياً.
              </p>
              <textarea
                id="song-editor-paste"
                dir="rtl"
                rows={16}
                value={paste}
                placeholder={PASTE_PLACEHOLDER}
                className="w-full rounded-lg border border-border bg-input px-3 py-2 text-[13px] leading-relaxed outline-none focus:border-primary"
                onChange={(e) => setPaste(e.target.value)}
              />
            </motion.div>
          )}
        </AnimatePresence>
      </div>

      <div className="flex items-center gap-2 border-t border-border px-4 py-3">
        <span className="flex-1 text-[12px] text-muted-foreground">{`${rows.length} شريحة`}</span>
        <button
          type="button"
          className="rounded-lg px-3 py-1.5 text-[12px] text-muted-foreground hover:bg-muted"
          onClick={onClose}
        >
          إلغاء
        </button>
        <button
          type="button"
          className="rounded-lg bg-primary px-3 py-1.5 text-[12px] font-medium text-primary-foreground hover:bg-primary/90"
          onClick={save}
        >
          حفظ التغييرات
        </button>
      </div>

      {asking && <DiscardQuestion onDiscard={onClose} onKeep={() => setAsking(false)} />}
    </Dialog>
  );
}
