// The selected song's slides after line splitting, as slide tiles or mini renders, with the slide
// numbers of the number jump and, for a liturgy file, its languages and part headings.
import { useEffect, useMemo, useRef, useState } from "react";
import { Layers } from "lucide-react";
import { getVirtualSlides } from "../content/songs";
import {
  isBibleSongId,
  isLiturgySongId,
  slideIndexFromId,
  type LiturgySlide,
  type NumberJumpSettings,
  type Song,
  type VirtualSlide,
} from "../content/model";
import { activePresetOf, liturgySongId, shownTemplateOf, useAppStore } from "../content/store";
import { mergeClassNames } from "../ui/classNames";
import { ViewButtons } from "./BibleChapterView";
import { LanguageBadges } from "./LiturgyTreePanel";
import { MiniOutputRenderer } from "./MiniOutputRenderer";
import { liturgyContentsOf } from "../render/onAir";
import { SlideTile } from "./SlideTile";
import { WindowedRows } from "../ui/WindowedRows";

export const CHUNK_SIZES = [0, 1, 2, 4] as const;

/** Slides per row of the grid. */
const GRID_COLUMNS = 2;
// Heights before measuring: a two-line slide tile; a grid row of 16:9 renders in a wide column.
const SLIDE_ROW_ESTIMATE = 56;
const GRID_ROW_ESTIMATE = 140;

const blank = (text: string | undefined) => !text || text.trim() === "";

/** Languages present in a liturgy file, in the order AR, CP, EN. */
export function liturgyLanguageCodes(records: readonly LiturgySlide[]): string[] {
  let ar = false;
  let cp = false;
  let en = false;
  for (const r of records) {
    ar ||= !blank(r.Arabic);
    cp ||= !blank(r.Coptic) || !blank(r.CopticArabic);
    en ||= !blank(r.English);
  }
  return [ar && "AR", cp && "CP", en && "EN"].filter((c): c is string => !!c);
}

export interface PartHeading {
  title: string;
  count: number;
}

/** Record index → heading where a titled part begins; null when no record has a part title. */
export function liturgyPartHeadings(records: readonly LiturgySlide[]): Map<number, PartHeading> | null {
  if (!records.some((r) => !blank(r.PartTitle))) return null;
  const keyOf = (r: LiturgySlide) => `${r.PartNumber}\u0000${r.PartTitle ?? ""}`;
  const counts = new Map<string, number>();
  for (const r of records) counts.set(keyOf(r), (counts.get(keyOf(r)) ?? 0) + 1);
  const out = new Map<number, PartHeading>();
  let previous: string | null = null;
  records.forEach((r, i) => {
    const key = keyOf(r);
    if (key !== previous && !blank(r.PartTitle)) out.set(i, { title: r.PartTitle, count: counts.get(key) ?? 0 });
    previous = key;
  });
  return out;
}

/**
 * The number each virtual slide shows: with number jump on, the verse number of a Bible slide or
 * the running position; with it off, chorus slides show their mark and the others count 1, 2, 3.
 */
export function slideNumbers(
  song: Song,
  virtual: readonly VirtualSlide[],
  numberJump: NumberJumpSettings,
): Array<number | undefined> {
  const kind = isBibleSongId(song.id) ? "bible" : isLiturgySongId(song.id) ? "liturgy" : "songs";
  if (numberJump[kind]) {
    return virtual.map((v) => {
      if (kind === "bible") {
        const id = song.slides[v.originalIndex]?.id;
        const verse = id === undefined ? null : slideIndexFromId(id);
        if (verse !== null) return verse;
      }
      return v.vIndex + 1;
    });
  }
  let n = 0;
  return virtual.map((v) => (v.slideType === "chorus" ? undefined : ++n));
}

function PartHeadingRow({ heading }: { heading: PartHeading }) {
  return (
    <div className="flex items-center gap-2 px-3 pb-1 pt-3" data-part-heading>
      <span className="h-px flex-1 bg-border" />
      <span className="t-meta max-w-[70%] truncate font-bold text-primary">{heading.title}</span>
      <span className="rounded border border-border px-1 text-[10px] tabular-nums text-muted-foreground">
        {heading.count}
      </span>
      <span className="h-px flex-1 bg-border" />
    </div>
  );
}

/**
 * One component because the header, the list and the grid share the song's virtual slides, the
 * selection and the one scroll body the selection is revealed in; its rows are SlideTile and
 * MiniOutputRenderer.
 */
export function SlidesColumn() {
  const song = useAppStore((s) => s.getSelectedSong());
  const selectedSongId = useAppStore((s) => s.selectedSongId);
  const selectedVirtualIndex = useAppStore((s) => s.selectedVirtualIndex);
  const isLive = useAppStore((s) => s.isLive);
  const chunkSize = useAppStore((s) => s.slideChunkSize);
  const liturgySlides = useAppStore((s) => s.selectedLiturgySlides);
  const liturgyPath = useAppStore((s) => s.selectedLiturgyPath);
  const numberJump = useAppStore((s) => s.numberJump);
  const setSlideChunkSize = useAppStore((s) => s.setSlideChunkSize);
  const selectChunkedSlide = useAppStore((s) => s.selectChunkedSlide);

  const [view, setView] = useState<"list" | "grid">("list");
  const bodyRef = useRef<HTMLDivElement>(null);

  const isBible = isBibleSongId(selectedSongId);
  const isLiturgy = isLiturgySongId(selectedSongId);
  // The file's records belong to the selection only while the open file is the selected song: a
  // playlist copy opened after it is a "liturgy-" song too, but not that file.
  const records = useMemo(
    () => (liturgyPath !== null && selectedSongId === liturgySongId(liturgyPath) ? liturgySlides : []),
    [liturgyPath, selectedSongId, liturgySlides],
  );

  const virtual = useMemo(() => (song ? getVirtualSlides(song, chunkSize) : []), [song, chunkSize]);
  const codes = useMemo(() => liturgyLanguageCodes(records), [records]);
  const headings = useMemo(() => liturgyPartHeadings(records), [records]);
  const contents = useMemo(() => records.map((r) => liturgyContentsOf(r)), [records]);
  const numbers = song ? slideNumbers(song, virtual, numberJump) : [];

  const preset = useAppStore(activePresetOf);
  const template = useAppStore((s) => shownTemplateOf(s, activePresetOf(s)));

  // Reveals a slide outside the rendered window (slide position → its row brought into view).
  const revealRef = useRef<((row: number) => void) | null>(null);
  useEffect(() => {
    if (selectedVirtualIndex < 0) return;
    const el = bodyRef.current?.querySelector<HTMLElement>(`[data-vindex="${selectedVirtualIndex}"]`);
    if (el) el.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
    else revealRef.current?.(view === "grid" ? Math.floor(selectedVirtualIndex / GRID_COLUMNS) : selectedVirtualIndex);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a change of the selection scrolls
  }, [selectedVirtualIndex]);

  const count = song ? virtual.length || song.slides.length : 0;

  return (
    <div dir="rtl" className="flex h-full min-h-0 flex-col">
      <header className="flex h-[60px] shrink-0 items-center gap-2 border-b border-border px-3">
        <Layers size={18} className="shrink-0 text-primary" />
        <h2 className="t-panel-title min-w-0 flex-1 truncate" data-slides-title>
          {song ? song.title : "الشرائح"}
        </h2>
        {isLiturgy && <LanguageBadges langs={codes} />}
        {song && !isBible && !isLiturgy && (
          <div className="flex items-center gap-0.5 rounded-lg bg-muted p-0.5" data-chunk-buttons>
            {CHUNK_SIZES.map((n) => (
              <button
                key={n}
                type="button"
                title={n === 0 ? "بدون تقسيم" : `${n} سطر لكل شريحة`}
                aria-pressed={chunkSize === n}
                onClick={() => setSlideChunkSize(n)}
                className={mergeClassNames(
                  "h-6 min-w-[22px] rounded-md px-1 text-[11px] font-bold tabular-nums",
                  chunkSize === n
                    ? "bg-primary text-primary-foreground"
                    : "text-muted-foreground hover:text-foreground",
                )}
              >
                {n === 0 ? "—" : String(n)}
              </button>
            ))}
          </div>
        )}
        <ViewButtons view={view} onChange={setView} />
        <span className="t-meta min-w-[24px] text-center tabular-nums text-muted-foreground" data-slide-count>
          {count}
        </span>
      </header>

      <div
        ref={bodyRef}
        key={`${selectedSongId ?? ""}\u0000${chunkSize}`}
        className="min-h-0 flex-1 overflow-y-auto [overflow-anchor:none]"
        data-slides-body={view}
      >
        {!song ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 text-muted-foreground">
            <Layers size={28} className="opacity-50" />
            <p className="text-[13px]">اختر ترنيمة</p>
          </div>
        ) : view === "list" ? (
          <WindowedRows
            scrollRef={bodyRef}
            count={virtual.length}
            estimateSize={SLIDE_ROW_ESTIMATE}
            rowKey={(i) => virtual[i].vIndex}
            revealRef={revealRef}
          >
            {(i) => {
              const v = virtual[i];
              const heading = headings?.get(v.originalIndex);
              const opensPart = heading && (i === 0 || virtual[i - 1].originalIndex !== v.originalIndex);
              return (
                <>
                  {opensPart && <PartHeadingRow heading={heading} />}
                  <div data-vindex={v.vIndex}>
                    <SlideTile
                      slide={{ id: v.id, content: v.content, slideType: v.slideType, background: v.background }}
                      index={v.vIndex}
                      verseNumber={numbers[i]}
                      isActive={v.vIndex === selectedVirtualIndex}
                      onClick={() => selectChunkedSlide(v.content, v.originalIndex, v.vIndex)}
                    />
                  </div>
                </>
              );
            }}
          </WindowedRows>
        ) : (
          <div className="px-2">
            <WindowedRows
              scrollRef={bodyRef}
              count={Math.ceil(virtual.length / GRID_COLUMNS)}
              estimateSize={GRID_ROW_ESTIMATE}
              paddingStart={8}
              rowClassName="grid grid-cols-2 gap-2 pb-2"
              revealRef={revealRef}
            >
              {(row) =>
                virtual.slice(row * GRID_COLUMNS, (row + 1) * GRID_COLUMNS).map((v) => (
                  <div key={v.vIndex} data-vindex={v.vIndex}>
                    <MiniOutputRenderer
                      template={template}
                      preset={preset}
                      content={v.content}
                      reference={song.slides[v.originalIndex]?.reference ?? ""}
                      liturgy={isLiturgy ? contents[v.originalIndex] : undefined}
                      background={v.background}
                      index={v.vIndex}
                      isActive={v.vIndex === selectedVirtualIndex}
                      isLive={isLive}
                      onClick={() => selectChunkedSlide(v.content, v.originalIndex, v.vIndex)}
                    />
                  </div>
                ))
              }
            </WindowedRows>
          </div>
        )}
      </div>
    </div>
  );
}
