// The per-song control of the offline cache: download, progress, or the offline mark.
import { CheckCircle2, Download, Loader2 } from "lucide-react";
import { mergeClassNames } from "../ui/classNames";
import { offlineTracks, useCachedSongIds, useDownloadProgress } from "./instrumentals";

export function InstrumentalDownloadButton({
  songId,
  downloadable,
  hasLocalFile,
  className,
  size = 11,
}: {
  songId: string;
  downloadable?: boolean;
  hasLocalFile?: boolean;
  className?: string;
  size?: number;
}) {
  const cached = useCachedSongIds();
  const progress = useDownloadProgress();
  if (downloadable !== true || hasLocalFile) return null;
  if (cached.has(songId)) {
    return (
      <span
        title="متاح بدون إنترنت"
        data-testid="instrumental-offline"
        className={mergeClassNames("inline-flex p-1 text-emerald-500", className)}
      >
        <CheckCircle2 size={size} />
      </span>
    );
  }
  const pct = progress.get(songId);
  if (pct !== undefined) {
    const shown = Math.round(pct);
    return (
      <span
        title={`جارٍ التحميل… ${shown}%`}
        data-testid="instrumental-downloading"
        className={mergeClassNames("inline-flex items-center p-1 text-[10px] tabular-nums text-primary", className)}
      >
        {shown > 0 ? `${shown}%` : <Loader2 size={size} className="animate-spin" />}
      </span>
    );
  }
  return (
    <button
      type="button"
      title="تحميل للاستماع بدون إنترنت"
      aria-label="تحميل للاستماع بدون إنترنت"
      data-testid="instrumental-download"
      onClick={(e) => {
        e.stopPropagation();
        void offlineTracks.downloadInstrumental(songId);
      }}
      className={mergeClassNames(
        "rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground",
        className,
      )}
    >
      <Download size={size} />
    </button>
  );
}
