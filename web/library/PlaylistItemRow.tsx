// One item of a playlist, dragged by its grip only; and the Arabic count under a playlist's name.
import { Reorder, useDragControls } from "framer-motion";
import { BookOpen, GripVertical, Music, Star, X } from "lucide-react";
import { mergeClassNames } from "../ui/classNames";
import { NAV_INDEX_ATTR } from "../ui/listNav";
import { BIBLE_SONG_PREFIX, LITURGY_SONG_PREFIX, type PlaylistItem } from "../content/model";
import { findSong, useAppStore } from "../content/store";

/** "فارغة", "ترنيمة واحدة", "ترنيمتان", "<n> ترانيم" up to 10, then "<n> ترنيمة". */
export function songCountLabel(n: number): string {
  if (n === 0) return "فارغة";
  if (n === 1) return "ترنيمة واحدة";
  if (n === 2) return "ترنيمتان";
  if (n <= 10) return `${n} ترانيم`;
  return `${n} ترنيمة`;
}

export interface PlaylistItemRowProps {
  item: PlaylistItem;
  index: number;
  isActive: boolean;
  onSelect: () => void;
  onRemove: () => void;
}

const KINDS = {
  bible: { Icon: BookOpen, idle: "bg-blue-500/10 text-blue-400", active: "bg-blue-500/25 text-blue-300" },
  liturgy: { Icon: Star, idle: "bg-amber-500/10 text-amber-400", active: "bg-amber-500/25 text-amber-300" },
  song: { Icon: Music, idle: "bg-primary/10 text-primary", active: "bg-primary/25 text-primary" },
} as const;

function kindOf(songId: string): keyof typeof KINDS {
  if (songId.startsWith(BIBLE_SONG_PREFIX)) return "bible";
  if (songId.startsWith(LITURGY_SONG_PREFIX)) return "liturgy";
  return "song";
}

export function PlaylistItemRow({ item, index, isActive, onSelect, onRemove }: PlaylistItemRowProps) {
  const song = useAppStore((s) => findSong(s.songs, item.songId));
  const controls = useDragControls();
  const kind = KINDS[kindOf(item.songId)];
  const subtitle = (song?.slides[0]?.content ?? "").split("\n")[0];
  const navAttr = { [NAV_INDEX_ATTR]: index };
  return (
    <Reorder.Item
      value={item}
      dragListener={false}
      dragControls={controls}
      {...navAttr}
      dir="rtl"
      className={mergeClassNames(
        "group relative flex items-center gap-1 border-b border-border border-r-2 border-r-transparent bg-background pe-1 hover:bg-muted/50",
        isActive && "border-r-primary bg-primary/10 hover:bg-primary/10",
      )}
    >
      <button
        type="button"
        aria-label="اسحب لإعادة الترتيب"
        className="cursor-grab touch-none px-1 py-3 text-muted-foreground active:cursor-grabbing"
        onPointerDown={(e) => controls.start(e)}
      >
        <GripVertical size={14} />
      </button>
      <button type="button" className="flex min-w-0 flex-1 items-center gap-2 py-2 text-right" onClick={onSelect}>
        <span
          className={mergeClassNames(
            "flex h-8 w-8 shrink-0 items-center justify-center rounded-lg",
            isActive ? kind.active : kind.idle,
          )}
        >
          <kind.Icon size={15} />
        </span>
        <span className="min-w-0 flex-1">
          <span className="flex items-center gap-1.5">
            <span className={mergeClassNames("truncate text-[13px] font-medium", isActive && "text-primary")}>
              {item.title}
            </span>
            {song?.instrumental && (
              <span className="inline-flex shrink-0 items-center gap-0.5 rounded-full bg-violet-500/15 px-1.5 text-[10px] text-violet-400">
                <Music size={9} />
                موسيقى
              </span>
            )}
            {song?.isCustom && (
              <span className="shrink-0 rounded-full bg-muted px-1.5 text-[10px] text-muted-foreground">مخصص</span>
            )}
          </span>
          {subtitle && <span className="block truncate text-[11px] text-muted-foreground">{subtitle}</span>}
        </span>
      </button>
      <button
        type="button"
        aria-label="إزالة"
        className="rounded-md p-1 text-muted-foreground opacity-0 transition-opacity hover:text-red-500 group-hover:opacity-100"
        onClick={(e) => {
          e.stopPropagation();
          onRemove();
        }}
      >
        <X size={14} />
      </button>
    </Reorder.Item>
  );
}
