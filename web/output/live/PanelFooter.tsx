// The live panel's footer: previous and next slide, and where the selection is in the song.
import { memo } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { getVirtualSlides } from "../../content/songs";
import { Tooltip } from "../../ui/Tooltip";
import { usePanelState } from "./panelParts";

const FIELDS = ["selectedSongId", "songs", "ephemeralSong", "slideChunkSize", "selectedVirtualIndex"] as const;

export const PanelFooter = memo(function PanelFooter() {
  const s = usePanelState(FIELDS);
  const song = s.getSelectedSong();
  const count = song ? getVirtualSlides(song, s.slideChunkSize).length : 0;
  const atIndex = s.selectedVirtualIndex;
  const hasSlides = Boolean(song) && count > 0;
  return (
    <div className="flex h-[33px] shrink-0 items-center justify-between border-t border-border px-3">
      <div className="flex items-center gap-1">
        <Tooltip content="الشريحة السابقة" side="top">
          <button
            type="button"
            aria-label="الشريحة السابقة"
            disabled={!song || atIndex <= 0}
            onClick={() => s.prevSlide()}
            className="flex h-6 w-6 items-center justify-center rounded text-muted-foreground hover:bg-muted disabled:opacity-30"
          >
            <ChevronRight size={15} />
          </button>
        </Tooltip>
        <Tooltip content="الشريحة التالية" side="top">
          <button
            type="button"
            aria-label="الشريحة التالية"
            disabled={!song || atIndex >= count - 1}
            onClick={() => s.nextSlide()}
            className="flex h-6 w-6 items-center justify-center rounded text-muted-foreground hover:bg-muted disabled:opacity-30"
          >
            <ChevronLeft size={15} />
          </button>
        </Tooltip>
      </div>
      <span data-testid="slide-counter" className="text-[11px] text-muted-foreground tabular-nums">
        الشريحة {hasSlides ? atIndex + 1 : "—"} / {hasSlides ? count : "—"}
      </span>
    </div>
  );
});
