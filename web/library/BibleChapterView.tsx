// An open Bible chapter: its verses split into pieces of the chosen number of words, shown as
// slide tiles or as mini renders; a piece's position is the index of the Bible song's slide.
import { useEffect, useMemo, useRef, useState } from "react";
import { BookOpen, LayoutGrid, List } from "lucide-react";
import { formatBibleReference, splitVerseWords, type BibleVerse } from "../content/bible";
import { activePresetOf, shownTemplateOf, useAppStore } from "../content/store";
import { mergeClassNames } from "../ui/classNames";
import { MiniOutputRenderer } from "./MiniOutputRenderer";
import { SlideTile } from "./SlideTile";
import { WindowedRows } from "../ui/WindowedRows";

/** Pieces per row of the grid. */
const GRID_COLUMNS = 2;
// Heights before measuring: a two-line piece tile; a grid row of 16:9 renders.
const PIECE_ROW_ESTIMATE = 56;
const GRID_ROW_ESTIMATE = 140;

export interface BiblePiece {
  verse: BibleVerse;
  text: string;
  /** Number of the piece within its verse, from 0. */
  piece: number;
}

/**
 * The chapter's pieces in slide order: verses by number, each cut into `wordChunk` words (0 keeps
 * the verse whole), exactly as the store cuts the Bible song's slides.
 */
export function bibleChapterPieces(verses: BibleVerse[], wordChunk: number): BiblePiece[] {
  const out: BiblePiece[] = [];
  for (const verse of [...verses].sort((a, b) => a.verse - b.verse)) {
    const texts = wordChunk > 0 ? splitVerseWords(verse.text, wordChunk) : [verse.text];
    texts.forEach((text, piece) => out.push({ verse, text, piece }));
  }
  return out;
}

export const WORD_CHUNK_BUTTONS = [0, 6, 10] as const;
export const WORD_CHUNK_CHOICES = Array.from({ length: 29 }, (_, i) => i + 2).filter((n) => n !== 6 && n !== 10);

export interface BibleChapterViewProps {
  bookName: string;
  chapter: number;
  verses: BibleVerse[];
  onVerseClick(verse: BibleVerse, index: number): void;
}

export function BibleChapterView({ bookName, chapter, verses, onVerseClick }: BibleChapterViewProps) {
  const isLive = useAppStore((s) => s.isLive);
  const selectedSlideIndex = useAppStore((s) => s.selectedSlideIndex);
  const wordChunk = useAppStore((s) => s.bibleWordChunk);
  const refFormat = useAppStore((s) => s.bibleRefFormat);
  const setBibleWordChunk = useAppStore((s) => s.setBibleWordChunk);

  const [view, setView] = useState<"list" | "grid">("list");
  const listRef = useRef<HTMLDivElement>(null);

  const pieces = useMemo(() => bibleChapterPieces(verses, wordChunk), [verses, wordChunk]);
  const preset = useAppStore(activePresetOf);
  const template = useAppStore((s) => shownTemplateOf(s, activePresetOf(s)));

  // Reveals a piece outside the rendered window.
  const revealRef = useRef<((row: number) => void) | null>(null);
  useEffect(() => {
    if (selectedSlideIndex < 0 || view !== "list") return;
    const el = listRef.current?.querySelector<HTMLElement>(`[data-piece-index="${selectedSlideIndex}"]`);
    if (el) el.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
    else revealRef.current?.(selectedSlideIndex);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a change of the selection scrolls
  }, [selectedSlideIndex]);

  const custom = !(WORD_CHUNK_BUTTONS as readonly number[]).includes(wordChunk);

  return (
    <div dir="rtl" className="flex h-full min-h-0 flex-col">
      <header className="flex h-[60px] shrink-0 items-center gap-2 border-b border-border px-3">
        <BookOpen size={18} className="shrink-0 text-primary" />
        <h2 className="t-panel-title min-w-0 flex-1 truncate">{`${bookName} ${chapter}`}</h2>
        <div className="flex items-center gap-0.5 rounded-lg bg-muted p-0.5">
          {WORD_CHUNK_BUTTONS.map((n) => (
            <button
              key={n}
              type="button"
              title={n === 0 ? "الآية كاملة" : `${n} كلمات لكل شريحة`}
              aria-pressed={wordChunk === n}
              onClick={() => setBibleWordChunk(n)}
              className={mergeClassNames(
                "h-6 min-w-[24px] rounded-md px-1 text-[11px] font-bold tabular-nums",
                wordChunk === n ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:text-foreground",
              )}
            >
              {n === 0 ? "—" : String(n)}
            </button>
          ))}
          <select
            title="عدد كلمات مخصص لكل شريحة"
            value={custom ? String(wordChunk) : ""}
            onChange={(e) => {
              if (e.target.value !== "") setBibleWordChunk(Number(e.target.value));
            }}
            className={mergeClassNames(
              "h-6 appearance-none rounded-md border-0 bg-transparent px-1.5 text-center text-[11px] font-bold tabular-nums outline-none",
              custom ? "bg-primary text-primary-foreground" : "text-muted-foreground",
            )}
          >
            <option value="" className="bg-card text-foreground">
              …
            </option>
            {WORD_CHUNK_CHOICES.map((n) => (
              <option key={n} value={String(n)} className="bg-card text-foreground">
                {n}
              </option>
            ))}
          </select>
        </div>
        <ViewButtons view={view} onChange={setView} />
        <span className="t-meta min-w-[24px] text-center tabular-nums text-muted-foreground" data-piece-count>
          {pieces.length}
        </span>
      </header>

      <div ref={listRef} className="min-h-0 flex-1 overflow-y-auto [overflow-anchor:none]" data-chapter-body={view}>
        {view === "list" ? (
          <WindowedRows
            scrollRef={listRef}
            count={pieces.length}
            estimateSize={PIECE_ROW_ESTIMATE}
            rowKey={(i) => `${pieces[i].verse.verse}-${pieces[i].piece}`}
            revealRef={revealRef}
          >
            {(i) => {
              const p = pieces[i];
              return (
                <div data-piece-index={i}>
                  <SlideTile
                    slide={{ id: `bv-${p.verse.verse}-${p.piece}`, content: p.text }}
                    index={i}
                    verseNumber={p.verse.verse}
                    isActive={i === selectedSlideIndex}
                    onClick={() => onVerseClick(p.verse, i)}
                  />
                </div>
              );
            }}
          </WindowedRows>
        ) : (
          <div className="px-2">
            <WindowedRows
              scrollRef={listRef}
              count={Math.ceil(pieces.length / GRID_COLUMNS)}
              estimateSize={GRID_ROW_ESTIMATE}
              paddingStart={8}
              rowClassName="grid grid-cols-2 gap-2 pb-2"
            >
              {(row) =>
                pieces.slice(row * GRID_COLUMNS, (row + 1) * GRID_COLUMNS).map((p, k) => {
                  const i = row * GRID_COLUMNS + k;
                  return (
                    <div key={`${p.verse.verse}-${p.piece}`} data-piece-index={i}>
                      <MiniOutputRenderer
                        template={template}
                        preset={preset}
                        content={p.text}
                        reference={formatBibleReference(bookName, chapter, p.verse.verse, refFormat)}
                        index={i}
                        isActive={i === selectedSlideIndex}
                        isLive={isLive}
                        onClick={() => onVerseClick(p.verse, i)}
                      />
                    </div>
                  );
                })
              }
            </WindowedRows>
          </div>
        )}
      </div>
    </div>
  );
}

export function ViewButtons({ view, onChange }: { view: "list" | "grid"; onChange(v: "list" | "grid"): void }) {
  const item = (v: "list" | "grid", label: string, Icon: typeof List) => (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={view === v}
      onClick={() => onChange(v)}
      className={mergeClassNames(
        "flex h-6 w-7 items-center justify-center rounded-md",
        view === v ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:text-foreground",
      )}
    >
      <Icon size={14} />
    </button>
  );
  return (
    <div className="flex items-center gap-0.5 rounded-lg bg-muted p-0.5">
      {item("list", "عرض قائمة", List)}
      {item("grid", "عرض شبكة", LayoutGrid)}
    </div>
  );
}
