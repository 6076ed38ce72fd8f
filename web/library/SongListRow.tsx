// One row of a song list: title and a second line, custom and music marks, hover actions and
// the row's context menu.
import { CloudSaveBadge } from "../account/CloudSaveBadge";
import { InstrumentalDownloadButton } from "../media/InstrumentalDownloadButton";
import { motion } from "framer-motion";
import { ListPlus, Music, Pencil, RotateCcw, Trash2 } from "lucide-react";
import type { MouseEvent as ReactMouseEvent } from "react";
import type { Song } from "../content/model";
import { openContextMenu } from "../ui/contextMenu";
import { mergeClassNames } from "../ui/classNames";
import { Tooltip } from "../ui/Tooltip";
import { songMenuItems } from "./songMenu";

/** The first non-blank slide line, in slide order, that contains the query as written; trimmed. */
export function findMatchingLine(song: Song, query: string): string | null {
  for (const slide of song.slides) {
    for (const line of slide.content.split("\n")) {
      if (line.trim() !== "" && line.includes(query)) return line.trim();
    }
  }
  return null;
}

/** The text with the first exact occurrence of the query marked. */
export function HighlightMatch({ text, query }: { text: string; query?: string }) {
  const at = query ? text.indexOf(query) : -1;
  if (!query || at < 0) return <>{text}</>;
  return (
    <>
      {text.slice(0, at)}
      <mark className="rounded-sm bg-yellow-400/25 text-yellow-300">{text.slice(at, at + query.length)}</mark>
      {text.slice(at + query.length)}
    </>
  );
}

export interface SongListRowProps {
  song: Song;
  isActive: boolean;
  onClick: () => void;
  onEdit: () => void;
  onAddToPlaylist: () => void;
  onDelete?: () => void;
  index: number;
  searchQuery?: string;
  /** Fade in when mounted (false: a row scrolled into a windowed list shows at once). */
  animateIn?: boolean;
}

const action = "rounded-md p-1.5 text-muted-foreground hover:bg-muted hover:text-foreground";

export function SongListRow({
  song,
  isActive,
  onClick,
  onEdit,
  onAddToPlaylist,
  onDelete,
  index,
  searchQuery,
  animateIn = true,
}: SongListRowProps) {
  const second = searchQuery ? findMatchingLine(song, searchQuery) : (song.slides[0]?.content ?? "").split("\n")[0];
  const stop = (fn: () => void) => (e: ReactMouseEvent) => {
    e.stopPropagation();
    fn();
  };
  return (
    <motion.div
      initial={animateIn ? { opacity: 0 } : false}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.2, delay: Math.min(index, 12) * 0.04 }}
      dir="rtl"
      data-song-id={song.id}
      data-active={isActive ? "" : undefined}
      className={mergeClassNames(
        "group flex items-center gap-1 border-r-[3px] border-transparent pe-1",
        isActive ? "border-r-primary bg-primary/10" : "hover:bg-muted/50",
      )}
      onContextMenu={(e) => openContextMenu(e, songMenuItems({ onEdit, onAddToPlaylist, onDelete }))}
    >
      <button type="button" className="flex min-w-0 flex-1 items-center gap-2.5 px-3 py-2 text-right" onClick={onClick}>
        <span
          className={mergeClassNames(
            "flex h-8 w-8 shrink-0 items-center justify-center rounded-lg",
            isActive ? "bg-primary/20 text-primary" : "bg-muted text-muted-foreground",
          )}
        >
          <Music size={15} />
        </span>
        <span className="min-w-0 flex-1">
          <span className="flex items-center gap-1.5">
            <span
              className={mergeClassNames(
                "truncate text-[13px] font-medium",
                isActive ? "text-primary" : "text-foreground",
              )}
            >
              <HighlightMatch text={song.title} query={searchQuery} />
            </span>
            {song.isCustom && (
              <span className="shrink-0 rounded-full bg-primary/15 px-1.5 text-[10px] leading-4 text-primary">
                {song.editedBuiltin ? "معدّلة" : "مخصص"}
              </span>
            )}
            {song.isCustom && <CloudSaveBadge kind="song" id={song.id} cloud={song.cloud === true} className="-my-1" />}
            {song.instrumental && (
              <span className="flex h-4 w-4 shrink-0 items-center justify-center rounded-full bg-violet-500/20 text-violet-400">
                <Music size={9} />
              </span>
            )}
          </span>
          {second && (
            <span className="block truncate text-[11px] text-muted-foreground">
              <HighlightMatch text={second} query={searchQuery} />
            </span>
          )}
        </span>
      </button>
      {/* Thousands of rows may be shown: nothing in a row is positioned or translucent, so scrolling
          moves no per-row layers (shown by visibility rather than opacity). */}
      <div className="invisible flex shrink-0 items-center group-focus-within:visible group-hover:visible">
        {song.instrumental && (
          <InstrumentalDownloadButton
            songId={song.id}
            downloadable={song.instrumental.downloadable}
            hasLocalFile={!!song.instrumental.localFile}
            className="p-1.5"
            size={14}
          />
        )}
        <Tooltip content="تعديل" side="top" className="static">
          <button type="button" aria-label="تعديل" className={action} onClick={stop(onEdit)}>
            <Pencil size={14} />
          </button>
        </Tooltip>
        <Tooltip content="إضافة لقائمة" side="top" className="static">
          <button
            type="button"
            aria-label="إضافة لقائمة"
            data-playlist-anchor=""
            className={action}
            onClick={stop(onAddToPlaylist)}
          >
            <ListPlus size={14} />
          </button>
        </Tooltip>
        {song.isCustom && onDelete && (
          <Tooltip content={song.editedBuiltin ? "استرجاع الأصلية" : "حذف"} side="top" className="static">
            <button
              type="button"
              aria-label={song.editedBuiltin ? "استرجاع الأصلية" : "حذف"}
              className={mergeClassNames(action, "hover:text-red-500")}
              onClick={stop(onDelete)}
            >
              {song.editedBuiltin ? <RotateCcw size={14} /> : <Trash2 size={14} />}
            </button>
          </Tooltip>
        )}
      </div>
    </motion.div>
  );
}
