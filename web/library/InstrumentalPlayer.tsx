// The instrumental track of the selected song, from the offline cache when it is there, else
// streamed; below the pages and the media player in the content column.
import { useState } from "react";
import { Loader2, Music, Pause, Play, X } from "lucide-react";
import { openExternalLink } from "../content/links";
import { useAppStore } from "../content/store";
import { InstrumentalDownloadButton } from "../media/InstrumentalDownloadButton";
import { useTrackPlayer } from "../media/useTrackPlayer";
import { clockText } from "./MediaPlayer";

const THUMB = 14;

export function SeekBar({
  progress,
  duration,
  fmt,
  onSeek,
}: {
  progress: number;
  duration: number;
  fmt: (seconds: number) => string;
  onSeek: (seconds: number) => void;
}) {
  const [dragValue, setDragValue] = useState<number | null>(null);
  const [hoverAt, setHoverAt] = useState<{ share: number } | null>(null);
  const value = dragValue ?? (progress / 100) * duration;
  const pct = duration > 0 ? (value / duration) * 100 : 0;
  const commit = () => {
    if (dragValue === null) return;
    onSeek(dragValue);
    setDragValue(null);
  };
  const shareAt = (el: HTMLElement, clientX: number) => {
    const r = el.getBoundingClientRect();
    return Math.min(1, Math.max(0, (clientX - r.left - THUMB / 2) / Math.max(1, r.width - THUMB)));
  };
  return (
    <div className="relative flex-1" dir="ltr">
      {hoverAt && duration > 0 && (
        <span
          className="pointer-events-none absolute -top-6 -translate-x-1/2 rounded bg-black/80 px-1 text-[10px] text-white"
          style={{ left: `calc(${THUMB / 2}px + ${hoverAt.share} * (100% - ${THUMB}px))` }}
        >
          {fmt(hoverAt.share * duration)}
        </span>
      )}
      <input
        type="range"
        aria-label="موضع التشغيل"
        min={0}
        max={duration || 0}
        step={0.1}
        value={value}
        disabled={duration === 0}
        style={{ ["--seek-pct" as string]: `${pct}%` }}
        className="w-full accent-primary"
        onChange={(e) => setDragValue(Number(e.target.value))}
        onPointerUp={commit}
        onKeyUp={commit}
        onBlur={commit}
        onPointerMove={(e) => setHoverAt({ share: shareAt(e.currentTarget, e.clientX) })}
        onPointerLeave={() => setHoverAt(null)}
      />
    </div>
  );
}

export function InstrumentalPlayer() {
  const song = useAppStore((s) => s.getSelectedSong());
  const { loaded, visible, playing, busy, position, progress, duration, toggle, seek, close } = useTrackPlayer(song);

  if (!visible || !loaded?.instrumental) return null;
  const track = loaded.instrumental;
  return (
    <div dir="rtl" className="shrink-0 border-t border-border bg-card px-3 py-2" data-testid="instrumental-player">
      <div className="flex items-center gap-2">
        <button
          type="button"
          onClick={() => void toggle()}
          aria-label={busy ? "جارٍ التحضير" : playing ? "إيقاف مؤقت" : "تشغيل"}
          data-testid="instrumental-play"
          data-state={busy ? "busy" : playing ? "playing" : "stopped"}
          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-violet-500 text-white"
        >
          {busy ? <Loader2 size={14} className="animate-spin" /> : playing ? <Pause size={14} /> : <Play size={14} />}
        </button>
        <Music size={12} className="shrink-0 text-violet-400" />
        <span className="max-w-[55%] truncate text-[12px] font-medium">{loaded.title}</span>
        {track.distributor &&
          (track.distributorUrl ? (
            <button
              type="button"
              title="صفحة الناشر"
              onClick={() => openExternalLink(track.distributorUrl!)}
              className="truncate text-[10px] text-primary hover:underline"
            >
              {track.distributor}
            </button>
          ) : (
            <span className="truncate text-[10px] text-muted-foreground">{track.distributor}</span>
          ))}
        <span className="ms-auto" />
        <InstrumentalDownloadButton
          songId={loaded.id}
          downloadable={track.downloadable}
          hasLocalFile={!!track.localFile}
        />
        <button
          type="button"
          title="إغلاق"
          aria-label="إغلاق"
          onClick={close}
          className="flex h-7 w-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted"
        >
          <X size={14} />
        </button>
      </div>
      {/* The bar runs left to right: the position sits at its start, the duration at its end. */}
      <div dir="ltr" className="mt-1.5 flex items-center gap-2 text-[10px] tabular-nums text-muted-foreground">
        <span>{clockText(position)}</span>
        <SeekBar progress={progress} duration={duration} fmt={clockText} onSeek={seek} />
        <span>{clockText(duration)}</span>
      </div>
    </div>
  );
}
