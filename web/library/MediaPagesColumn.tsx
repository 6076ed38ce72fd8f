// The pages of the selected media file in the middle column; a click or an arrow key puts a
// page on air.
import { useEffect, useRef, useState } from "react";
import { FileText, Image as ImageIcon, LayoutGrid, List, Play, Presentation, Video } from "lucide-react";
import type { MediaFile } from "../content/model";
import { useAppStore } from "../content/store";
import { useVideoStill } from "../render/videoStill";
import { ThumbImage } from "../media/thumbs";
import { mergeClassNames } from "../ui/classNames";
import { ignoresPageKey, pageForKey, toArabicDigits } from "./mediaPageKeys";
import { AdmittedImage } from "../render/AdmittedImage";

export { toArabicDigits };

/** About a screenful of rows: their thumbnails are asked for at once, the rest when scrolled near. */
const EAGER_ROWS = 16;

const TYPE_ICONS = { image: ImageIcon, video: Video, pdf: FileText, ppt: Presentation } as const;

/** A video's still with a play mark; a muted box with a play icon until the still exists. */
export function VideoPageThumb({ url, className }: { url: string; className?: string }) {
  const still = useVideoStill(url);
  if (!still) {
    return (
      <div className={mergeClassNames("flex items-center justify-center bg-muted text-muted-foreground", className)}>
        <Play size={14} />
      </div>
    );
  }
  return (
    <div className={mergeClassNames("relative overflow-hidden bg-black", className)}>
      <img src={still} alt="" className="h-full w-full object-cover" draggable={false} />
      <span className="absolute inset-0 flex items-center justify-center bg-black/25 text-white">
        <Play size={14} fill="currentColor" />
      </span>
    </div>
  );
}

export interface MediaPagesInfo {
  loading: boolean;
  count: number;
  images: string[] | undefined;
}

/** Page count and state of a file: a document counts as loading until its page list exists. */
export function mediaPagesInfo(file: MediaFile, slideImages: Record<string, string[]>): MediaPagesInfo {
  const isDoc = (file.type === "ppt" || file.type === "pdf") && !!file.url;
  const images = isDoc ? slideImages[file.id] : undefined;
  const loading = isDoc && images === undefined;
  return { loading, count: isDoc && images ? images.length : file.pages.length, images };
}

export function pageLabel(file: MediaFile, index: number): string {
  return file.pages[index]?.label ?? `شريحة ${index + 1}`;
}

function PagePicture({
  file,
  index,
  images,
  loading,
}: {
  file: MediaFile;
  index: number;
  images?: string[];
  loading: boolean;
}) {
  if (file.type === "image")
    return <AdmittedImage src={file.url} className="h-full w-full object-cover" draggable={false} />;
  if (file.type === "video" && file.url) return <VideoPageThumb url={file.url} className="h-full w-full" />;
  const src = images?.[index];
  if (src) return <ThumbImage src={src} className="h-full w-full object-contain" eager={index < EAGER_ROWS} />;
  return (
    <span className="flex h-full w-full items-center justify-center bg-muted text-[11px] text-muted-foreground">
      {loading ? "…" : index + 1}
    </span>
  );
}

export function MediaPagesColumn({
  file,
  selectedIndex,
  onPageClick,
}: {
  file: MediaFile;
  selectedIndex: number;
  onPageClick: (index: number) => void;
}) {
  const slideImages = useAppStore((s) => s.slideImages);
  const [view, setView] = useState<"list" | "grid">("list");
  const listRef = useRef<HTMLDivElement>(null);
  const { loading, count, images } = mediaPagesInfo(file, slideImages);
  const Icon = TYPE_ICONS[file.type] ?? FileText;

  const latest = useRef({ selectedIndex, count, onPageClick });
  latest.current = { selectedIndex, count, onPageClick };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.key.startsWith("Arrow") || ignoresPageKey(e)) return;
      const { selectedIndex: sel, count: n, onPageClick: go } = latest.current;
      e.preventDefault();
      const next = pageForKey(e.key, sel, n);
      if (next !== null) go(next);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  useEffect(() => {
    if (selectedIndex < 0) return;
    listRef.current
      ?.querySelector<HTMLElement>(`[data-page-idx="${selectedIndex}"]`)
      ?.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
  }, [selectedIndex]);

  const indices = Array.from({ length: count }, (_, i) => i);
  return (
    <div dir="rtl" className="flex h-full min-h-0 flex-col" data-testid="media-pages">
      <div className="flex h-[60px] shrink-0 items-center gap-2 border-b border-border px-3">
        <Icon size={18} className="shrink-0 text-primary" />
        <h2 className="min-w-0 truncate text-[14px] font-bold">{file.name}</h2>
        {loading && <span className="shrink-0 animate-pulse text-[11px] text-muted-foreground">جار التحميل…</span>}
        <div className="ms-auto flex shrink-0 items-center gap-1">
          {(["list", "grid"] as const).map((v) => (
            <button
              key={v}
              type="button"
              title={v === "list" ? "عرض قائمة" : "عرض شبكة"}
              aria-label={v === "list" ? "عرض قائمة" : "عرض شبكة"}
              aria-pressed={view === v}
              onClick={() => setView(v)}
              className={mergeClassNames(
                "flex h-7 w-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted",
                view === v && "bg-primary/15 text-primary",
              )}
            >
              {v === "list" ? <List size={14} /> : <LayoutGrid size={14} />}
            </button>
          ))}
          <span className="ms-1 text-[12px] tabular-nums text-muted-foreground" data-testid="media-page-count">
            {toArabicDigits(count)}
          </span>
        </div>
      </div>

      {file.type === "image" && (
        <div className="flex h-[180px] shrink-0 items-center justify-center border-b border-border bg-black/40 p-1">
          <AdmittedImage src={file.url} className="max-h-[176px] max-w-full object-contain" draggable={false} />
        </div>
      )}
      {file.type === "video" && file.url && (
        <div className="flex h-[180px] shrink-0 items-center justify-center border-b border-border bg-black/40 p-1">
          <VideoPageThumb url={file.url} className="h-[176px] w-[313px] rounded" />
        </div>
      )}

      <div ref={listRef} className="min-h-0 flex-1 overflow-y-auto p-2">
        {view === "list" ? (
          <div className="flex flex-col gap-1">
            {indices.map((i) => (
              <button
                key={i}
                type="button"
                data-page-idx={i}
                onClick={() => onPageClick(i)}
                className={mergeClassNames(
                  "flex items-center gap-2 rounded-lg border border-transparent p-1.5 text-right hover:bg-muted/60",
                  i === selectedIndex && "border-primary bg-primary/15",
                )}
              >
                <span className="h-9 w-14 shrink-0 overflow-hidden rounded bg-black">
                  <PagePicture file={file} index={i} images={images} loading={loading} />
                </span>
                <span
                  className={mergeClassNames(
                    "truncate text-[12px]",
                    i === selectedIndex && "font-semibold text-primary",
                  )}
                >
                  {pageLabel(file, i)}
                </span>
              </button>
            ))}
          </div>
        ) : (
          <div className="grid grid-cols-2 gap-2">
            {indices.map((i) => (
              <button
                key={i}
                type="button"
                data-page-idx={i}
                onClick={() => onPageClick(i)}
                className={mergeClassNames(
                  "relative aspect-video overflow-hidden rounded-lg border-2 border-transparent bg-black",
                  i === selectedIndex && "border-primary",
                )}
              >
                {file.type === "video" ? (
                  <span className="flex h-full w-full items-center justify-center bg-muted text-[12px] text-muted-foreground">
                    {i + 1}
                  </span>
                ) : (
                  <PagePicture file={file} index={i} images={images} loading={loading} />
                )}
                <span className="absolute left-1 top-1 rounded bg-black/70 px-1 text-[10px] text-white">{i + 1}</span>
                <span className="absolute inset-x-0 bottom-0 truncate bg-black/60 px-1 text-[10px] text-white">
                  {pageLabel(file, i)}
                </span>
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
