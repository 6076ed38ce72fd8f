// The console's media section: images, videos, PDF files and presentations from the computer or
// the web, in folders, with multi-select for image slides and an automatic slideshow.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import {
  AlertTriangle,
  Check,
  ChevronLeft,
  FileText,
  Film,
  Folder,
  FolderOpen,
  FolderPlus,
  Image as ImageIcon,
  LayoutGrid,
  Link2,
  List,
  Pause,
  Pencil,
  Play,
  Presentation,
  RotateCw,
  Trash2,
  Upload,
  X,
} from "lucide-react";
import type { MediaFile, MediaFolder, Song } from "../content/model";
import { useAppStore } from "../content/store";
import { openContextMenu, type ContextMenuEntry } from "../ui/contextMenu";
import { useVideoStill } from "../render/videoStill";
import { showSnack } from "../notice/snack";
import {
  dismissFallbackNotice,
  ensurePagesRendered,
  preloadRenderModule,
  usePendingFallbackNotice,
  useRenderFailed,
} from "../media/ensurePages";
import { PptxFallbackNotice } from "../media/fallbackNotice";
import { detectType, makePages, pickMediaFiles } from "../content/persistence/mediaFiles";
import { checkPicture, largePictureText } from "../content/bitmapBound";
import { ThumbImage } from "../media/thumbs";
import { mergeClassNames } from "../ui/classNames";
import { NameForm } from "../ui/NameForm";
import { DeleteConfirmPopover } from "../ui/DeleteConfirmPopover";
import { useOutsidePress } from "../ui/outsidePress";
import { mediaFromLink } from "./mediaLinks";
import { AdmittedImage } from "../render/AdmittedImage";

type ViewMode = "grid" | "list";
const TYPE_ICONS = { image: ImageIcon, video: Film, pdf: FileText, ppt: Presentation } as const;
const ACCEPT = "image/*,video/*,.pdf,.pptx,.ppt";
const SLIDESHOW_SECONDS = [1, 2, 3, 5, 8, 10, 15, 20, 30];

/** A press outside the element closes what it holds. */
function useOutsidePressOf(ref: React.RefObject<HTMLElement | null>, onOutside: () => void) {
  useOutsidePress(true, (t) => !!ref.current && !ref.current.contains(t as Node), onOutside);
}

export function VideoThumb({ url, size }: { url: string; size: "sm" | "lg" }) {
  const still = useVideoStill(url);
  if (!still) return <Film size={size === "sm" ? 16 : 24} className="text-muted-foreground" />;
  return (
    <span className="relative block h-full w-full">
      <img src={still} alt="" className="h-full w-full object-cover" draggable={false} />
      <span className="absolute bottom-1 left-1 flex h-4 w-4 items-center justify-center rounded-full bg-black/60 text-white">
        <Play size={8} fill="currentColor" />
      </span>
    </span>
  );
}

export function AddLinkPopover({ onAdd, onClose }: { onAdd: (link: string) => void; onClose: () => void }) {
  const ref = useRef<HTMLFormElement>(null);
  const [text, setText] = useState("");
  useOutsidePressOf(ref, onClose);
  return (
    <form
      ref={ref}
      dir="rtl"
      data-testid="add-link-popover"
      className="absolute inset-x-0 top-full z-30 mt-1 rounded-xl border border-border bg-card p-3 text-card-foreground shadow-2xl"
      onSubmit={(e) => {
        e.preventDefault();
        const link = text.trim();
        if (!link) return;
        onAdd(link);
        onClose();
      }}
    >
      <div className="mb-2 flex items-center justify-between">
        <span className="text-[12px] font-semibold">أضف رابط</span>
        <button type="button" aria-label="إغلاق" onClick={onClose} className="rounded p-0.5 hover:bg-muted">
          <X size={12} />
        </button>
      </div>
      <div className="flex gap-1.5">
        <input
          autoFocus
          dir="ltr"
          value={text}
          onChange={(e) => setText(e.target.value)}
          placeholder="https://..."
          className="min-w-0 flex-1 rounded-md border border-border bg-background px-2 py-1 text-[12px] outline-none focus:border-primary"
        />
        <button type="submit" className="rounded-md bg-primary px-2 text-[12px] font-medium text-primary-foreground">
          {" إضافة"}
        </button>
      </div>
    </form>
  );
}

/** Where a confirmation opens: 4 px under the control, at its left edge. */
function belowOf(el: Element): { top: number; left: number } {
  const r = el.getBoundingClientRect();
  return { top: r.bottom + 4, left: r.left };
}

export function MediaFolderActions({
  folder,
  onRename,
  onDelete,
}: {
  folder: MediaFolder;
  onRename: (name: string) => void;
  onDelete: () => void;
}) {
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(folder.name);
  const [confirmAt, setConfirmAt] = useState<{ top: number; left: number } | null>(null);
  if (editing) {
    return (
      <form
        className="flex items-center gap-1"
        onClick={(e) => e.stopPropagation()}
        onSubmit={(e) => {
          e.preventDefault();
          const n = name.trim();
          if (n) onRename(n);
          setEditing(false);
        }}
      >
        <input
          autoFocus
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.stopPropagation();
              setName(folder.name);
              setEditing(false);
            }
          }}
          className="w-24 rounded border border-border bg-background px-1 text-[11px] outline-none"
        />
        <button type="submit" aria-label="حفظ" className="rounded p-0.5 hover:bg-muted">
          <Check size={11} />
        </button>
        <button
          type="button"
          aria-label="إلغاء"
          onClick={() => {
            setName(folder.name);
            setEditing(false);
          }}
          className="rounded p-0.5 hover:bg-muted"
        >
          <X size={11} />
        </button>
      </form>
    );
  }
  return (
    <span className="flex items-center gap-0.5 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100">
      <button
        type="button"
        title="تسمية"
        aria-label="تسمية"
        onClick={(e) => {
          e.stopPropagation();
          setName(folder.name);
          setEditing(true);
        }}
        className="rounded p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
      >
        <Pencil size={11} />
      </button>
      <button
        type="button"
        title="حذف"
        aria-label="حذف"
        onClick={(e) => {
          e.stopPropagation();
          setConfirmAt(belowOf(e.currentTarget));
        }}
        className="rounded p-1 text-muted-foreground hover:bg-muted hover:text-red-500"
      >
        <Trash2 size={11} />
      </button>
      {confirmAt && (
        <DeleteConfirmPopover
          question={`حذف "${folder.name}"؟`}
          pos={confirmAt}
          onConfirm={onDelete}
          onClose={() => setConfirmAt(null)}
        />
      )}
    </span>
  );
}

function Preview({ file, slideImages, size }: { file: MediaFile; slideImages?: string[]; size: "sm" | "lg" }) {
  const Icon = TYPE_ICONS[file.type] ?? FileText;
  if (file.type === "image" && file.url)
    return <AdmittedImage src={file.url} className="h-full w-full object-cover" draggable={false} />;
  if (file.type === "video" && file.url) return <VideoThumb url={file.url} size={size} />;
  const first = slideImages?.[0];
  if (first) return <ThumbImage src={first} className="h-full w-full object-contain" />;
  return <Icon size={size === "sm" ? 16 : 24} className="text-muted-foreground" />;
}

export interface MediaTileProps {
  file: MediaFile;
  isSelected: boolean;
  isMultiSelected: boolean;
  multiMode: boolean;
  viewMode: ViewMode;
  renderDone?: number;
  renderTotal?: number;
  slideImages?: string[];
  onSelect: () => void;
  onMultiToggle: () => void;
  onDelete: () => void;
  onContextMenu?: (e: React.MouseEvent) => void;
}

export function MediaTile({
  file,
  isSelected,
  isMultiSelected,
  multiMode,
  viewMode,
  renderDone = 0,
  renderTotal = 0,
  slideImages,
  onSelect,
  onMultiToggle,
  onDelete,
  onContextMenu,
}: MediaTileProps) {
  const [confirmAt, setConfirmAt] = useState<{ top: number; left: number } | null>(null);
  const failed = useRenderFailed(file.id);
  const rendering = renderTotal > 0 && renderDone < renderTotal;
  const pct = rendering ? Math.round((renderDone / renderTotal) * 100) : 0;
  const highlighted = multiMode ? isMultiSelected : isSelected;
  const click = () => {
    if (rendering) return;
    if (multiMode) onMultiToggle();
    else onSelect();
  };

  const overlay = (
    <>
      {file.missing && (
        <span
          className="absolute inset-0 flex items-center justify-center bg-black/70 text-amber-400"
          title="الملف غير موجود في مكانه — نُقل أو حُذف"
        >
          <AlertTriangle size={viewMode === "grid" ? 18 : 14} />
        </span>
      )}
      {rendering && (
        <span className="absolute inset-0 flex flex-col items-center justify-center gap-1 bg-black/60 text-[11px] font-semibold text-white">
          {pct}%
          <span className="h-1 w-3/4 overflow-hidden rounded-full bg-white/20">
            <span className="block h-full bg-primary" style={{ width: `${pct}%` }} />
          </span>
        </span>
      )}
      {multiMode && (
        <span
          className={mergeClassNames(
            "absolute right-1 top-1 flex h-4 w-4 items-center justify-center rounded border border-white/70 bg-black/40",
            isMultiSelected && "border-primary bg-primary text-primary-foreground",
          )}
        >
          {isMultiSelected && <Check size={10} />}
        </span>
      )}
    </>
  );

  const deleteButton = !multiMode && (
    <button
      type="button"
      title="حذف"
      aria-label="حذف"
      onClick={(e) => {
        e.stopPropagation();
        setConfirmAt(belowOf(e.currentTarget));
      }}
      className="rounded-md bg-black/50 p-1 text-white opacity-0 transition-opacity hover:bg-red-500 group-hover:opacity-100"
    >
      <Trash2 size={11} />
    </button>
  );

  const failure = failed && (
    <span className="flex items-center gap-1 text-[10px] text-red-400" data-testid="media-render-failed">
      تعذّر تحضير صفحات الملف
      <button
        type="button"
        onClick={(e) => {
          e.stopPropagation();
          void ensurePagesRendered(file);
        }}
        className="inline-flex items-center gap-0.5 rounded bg-red-500/15 px-1 hover:bg-red-500/25"
      >
        <RotateCw size={9} />
        إعادة المحاولة
      </button>
    </span>
  );

  return (
    <div
      role="button"
      tabIndex={0}
      data-media-tile={file.id}
      data-testid="media-tile"
      aria-busy={rendering || undefined}
      onClick={click}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          click();
        }
      }}
      onContextMenu={onContextMenu}
      className={mergeClassNames(
        "group relative cursor-pointer rounded-lg border border-transparent outline-none hover:bg-muted/50 focus-visible:border-primary",
        viewMode === "list" && "flex items-center gap-2 p-1.5",
        viewMode === "grid" && "p-1",
        highlighted && "border-primary bg-primary/10",
        rendering && "cursor-progress",
      )}
    >
      {viewMode === "grid" ? (
        <>
          <div className="relative flex aspect-video items-center justify-center overflow-hidden rounded-md bg-muted">
            <Preview file={file} slideImages={slideImages} size="lg" />
            {overlay}
            <span className="absolute left-1 top-1">{deleteButton}</span>
          </div>
          <p className="mt-1 truncate px-0.5 text-[11px]">{file.name}</p>
          {failure}
        </>
      ) : (
        <>
          <div className="relative flex h-11 w-11 shrink-0 items-center justify-center overflow-hidden rounded-md bg-muted">
            <Preview file={file} slideImages={slideImages} size="sm" />
            {overlay}
          </div>
          <div className="min-w-0 flex-1">
            <p className="truncate text-[12px] font-medium">{file.name}</p>
            <p className="text-[10px] uppercase text-muted-foreground">{rendering ? `${pct}%` : file.type}</p>
            {failure}
          </div>
          {deleteButton}
        </>
      )}
      {confirmAt && (
        <DeleteConfirmPopover
          question={`حذف "${file.name}"؟`}
          pos={confirmAt}
          onConfirm={onDelete}
          onClose={() => setConfirmAt(null)}
        />
      )}
    </div>
  );
}

export function MediaSlideshowBar({ images, onClose }: { images: MediaFile[]; onClose: () => void }) {
  const [position, setPosition] = useState(0);
  const [running, setRunning] = useState(false);
  const [seconds, setSeconds] = useState(3);
  const count = images.length;
  const imagesRef = useRef(images);
  imagesRef.current = images;

  const show = (p: number) => {
    setPosition(p);
    const img = imagesRef.current[p];
    if (img) useAppStore.getState().selectMediaFile(img.id);
  };
  useEffect(() => {
    show(0);
  }, []);
  useEffect(() => {
    if (!running || count === 0) return;
    const t = setInterval(() => {
      setPosition((p) => {
        const next = (p + 1) % imagesRef.current.length;
        const img = imagesRef.current[next];
        if (img) useAppStore.getState().selectMediaFile(img.id);
        return next;
      });
    }, seconds * 1000);
    return () => clearInterval(t);
  }, [running, seconds, count]);

  return (
    <div className="mx-3 mb-2 rounded-xl border border-border bg-card p-2.5" data-testid="media-slideshow">
      <div className="flex items-center justify-between">
        <span className="text-[12px] font-semibold">{`عرض تلقائي · ${count} صورة`}</span>
        <button type="button" aria-label="إغلاق" onClick={onClose} className="rounded p-0.5 hover:bg-muted">
          <X size={12} />
        </button>
      </div>
      <div className="mt-2 flex items-center gap-1.5">
        <button
          type="button"
          onClick={() => show((position - 1 + count) % count)}
          className="rounded-md bg-muted px-2 py-1 text-[13px]"
        >
          ›
        </button>
        <button
          type="button"
          onClick={() => setRunning((r) => !r)}
          className="flex items-center gap-1 rounded-md bg-primary px-2.5 py-1 text-[12px] font-medium text-primary-foreground"
        >
          {running ? <Pause size={11} /> : <Play size={11} />}
          {running ? "إيقاف" : "تشغيل"}
        </button>
        <button
          type="button"
          onClick={() => show((position + 1) % count)}
          className="rounded-md bg-muted px-2 py-1 text-[13px]"
        >
          ‹
        </button>
        <select
          value={seconds}
          onChange={(e) => setSeconds(Number(e.target.value))}
          className="ms-auto rounded-md border border-border bg-background px-1 py-0.5 text-[11px]"
        >
          {SLIDESHOW_SECONDS.map((n) => (
            <option key={n} value={n}>{`${n}ث`}</option>
          ))}
        </select>
      </div>
      <div className="mt-2 flex items-center gap-2 text-[10px] tabular-nums text-muted-foreground">
        <span>{`${position + 1}/${count}`}</span>
        <span className="h-1 flex-1 overflow-hidden rounded-full bg-muted">
          <span
            className="block h-full bg-primary"
            style={{ width: `${((position + 1) / Math.max(1, count)) * 100}%` }}
          />
        </span>
      </div>
    </div>
  );
}

/** The song of image slides made from the chosen images, in library order. */
export function imageSlidesSong(images: MediaFile[], now = Date.now()): Song {
  const id = `custom-slides-${now}`;
  return {
    id,
    title: "شرائح مخصصة",
    tags: [],
    isCustom: true,
    slides: images.map((img, i) => ({ id: `${id}-slide-${i}`, content: "", background: img.url })),
  };
}

/** A tile with its own file's rendering progress: a progress step re-renders that tile alone. */
function ProgressTile(props: Omit<Parameters<typeof MediaTile>[0], "renderDone" | "renderTotal">) {
  const id = props.file.id;
  const mine = useAppStore((s) => (s.renderingProgress?.fileId === id ? s.renderingProgress : null));
  return <MediaTile {...props} renderDone={mine?.done} renderTotal={mine?.total} />;
}

/** A bitmap is told by its header before it joins the library; one past the bound is refused, named. */
async function pictureAdmittedToLibrary(name: string, type: MediaFile["type"], url: string): Promise<boolean> {
  const refusal = type === "image" ? await checkPicture(url) : null;
  if (refusal) showSnack(largePictureText(name, refusal), "error");
  return !refusal;
}

function addAndRender(file: MediaFile): void {
  useAppStore.getState().addMediaFile(file);
  void ensurePagesRendered(file);
}

/** Adding media: from the host's file dialog (the page's own file input where it has none), and from a link. */
function useMediaAdd() {
  const inputRef = useRef<HTMLInputElement>(null);
  const addFromDevice = async () => {
    let files: MediaFile[] | null;
    try {
      files = await pickMediaFiles();
    } catch {
      files = [];
    }
    if (files === null) {
      inputRef.current?.click();
      return;
    }
    files.forEach(addAndRender);
  };

  const fromBrowserInput = async (list: FileList | null) => {
    const now = Date.now();
    const files = Array.from(list ?? []);
    if (inputRef.current) inputRef.current.value = "";
    for (const f of files) {
      const type = detectType(f.name);
      const url = URL.createObjectURL(f);
      if (!(await pictureAdmittedToLibrary(f.name, type, url))) {
        URL.revokeObjectURL(url);
        continue;
      }
      addAndRender({
        id: `media-${now}-${Math.random().toString(36).slice(2)}`,
        name: f.name,
        type,
        url,
        pages: makePages(type),
      });
    }
  };

  const addLink = async (link: string) => {
    const made = mediaFromLink(link);
    if ("refused" in made) {
      showSnack(made.refused, "error");
      return;
    }
    if (await pictureAdmittedToLibrary(made.name, made.type, made.url)) addAndRender(made);
  };

  return { inputRef, addFromDevice, fromBrowserInput, addLink };
}

/** Picking several images: a song of their slides, or a slideshow of them. */
function useMultiPick(images: MediaFile[]) {
  const [multiMode, setMultiMode] = useState(false);
  const [picked, setPicked] = useState<Set<string>>(new Set());
  const [slideshow, setSlideshow] = useState(false);
  const pickedImages = useMemo(() => images.filter((f) => picked.has(f.id)), [images, picked]);

  const toggleMulti = () => {
    setMultiMode((m) => !m);
    setPicked(new Set());
    setSlideshow(false);
  };

  const makeSlides = () => {
    if (pickedImages.length === 0) return;
    const song = imageSlidesSong(pickedImages);
    useAppStore.getState().addGeneratedSong(song);
    useAppStore.getState().selectSong(song.id);
    setMultiMode(false);
    setPicked(new Set());
    setSlideshow(false);
  };

  return { multiMode, picked, setPicked, pickedImages, slideshow, setSlideshow, toggleMulti, makeSlides };
}

/**
 * One component because the folders, the loose files and the multi-pick mode draw through one tile
 * builder that reads the picked set, the view mode and the selection; its bars, add row and folder
 * blocks are parts of their own.
 */
export function MediaLibraryPanel() {
  const mediaFiles = useAppStore((s) => s.mediaFiles);
  const mediaFolders = useAppStore((s) => s.mediaFolders);
  const selectedId = useAppStore((s) => s.selectedMediaFileId);
  const slideImages = useAppStore((s) => s.slideImages);
  const noticeName = usePendingFallbackNotice();

  const [folderForm, setFolderForm] = useState(false);
  const [viewMode, setViewMode] = useState<ViewMode>("grid");
  useEffect(preloadRenderModule, []);

  const images = useMemo(() => mediaFiles.filter((f) => f.type === "image"), [mediaFiles]);
  const { multiMode, picked, setPicked, pickedImages, slideshow, setSlideshow, toggleMulti, makeSlides } =
    useMultiPick(images);
  const loose = mediaFiles.filter((f) => !f.folderId || !mediaFolders.some((d) => d.id === f.folderId));

  const tileMenu = (file: MediaFile) => (e: React.MouseEvent) => {
    const move = useAppStore.getState().moveMediaFileToFolder;
    const items: ContextMenuEntry[] = mediaFolders
      .filter((d) => d.id !== file.folderId)
      .map((d) => ({ label: `نقل إلى مجلد: ${d.name}`, icon: Folder, onSelect: () => move(file.id, d.id) }));
    if (file.folderId) items.push({ label: "نقل إلى خارج المجلدات", onSelect: () => move(file.id, null) });
    openContextMenu(e, items);
  };

  const tile = (file: MediaFile) => {
    return (
      <ProgressTile
        key={file.id}
        file={file}
        isSelected={selectedId === file.id}
        isMultiSelected={picked.has(file.id)}
        multiMode={multiMode}
        viewMode={viewMode}
        slideImages={slideImages[file.id]}
        onSelect={() => {
          // the host is asked for the pages before the column renders the selection
          void ensurePagesRendered(file);
          useAppStore.getState().selectMediaFile(file.id);
        }}
        onMultiToggle={() =>
          setPicked((p) => {
            const next = new Set(p);
            if (next.has(file.id)) next.delete(file.id);
            else next.add(file.id);
            return next;
          })
        }
        onDelete={() => useAppStore.getState().removeMediaFile(file.id)}
        onContextMenu={multiMode ? undefined : tileMenu(file)}
      />
    );
  };

  const tiles = (files: MediaFile[]): ReactNode =>
    viewMode === "grid" ? (
      <div className="grid grid-cols-3 gap-1.5">{files.map(tile)}</div>
    ) : (
      <div className="flex flex-col gap-0.5">{files.map(tile)}</div>
    );

  return (
    <div dir="rtl" data-testid="media-library" className="flex h-full min-h-0 flex-col">
      <div className="flex h-[60px] shrink-0 items-center gap-2 border-b border-border px-3">
        <ImageIcon size={18} className="text-primary" />
        <h2 className="text-[15px] font-bold">الوسائط</h2>
      </div>

      <MediaAddRow />

      {slideshow && pickedImages.length > 1 && (
        <MediaSlideshowBar images={pickedImages} onClose={() => setSlideshow(false)} />
      )}

      {multiMode && (
        <div className="mx-3 mb-2 flex items-center gap-1.5 rounded-lg bg-primary/10 px-2 py-1.5 text-[12px]">
          <span className="flex-1">{`محدد: ${picked.size} صورة`}</span>
          <button
            type="button"
            disabled={pickedImages.length === 0}
            onClick={makeSlides}
            className="rounded-md bg-primary px-2 py-1 text-[11px] font-medium text-primary-foreground disabled:opacity-40"
          >
            {" إنشاء شرائح"}
          </button>
          <button
            type="button"
            disabled={pickedImages.length < 2}
            onClick={() => setSlideshow((v) => !v)}
            className="rounded-md bg-muted px-2 py-1 text-[11px] disabled:opacity-40"
          >
            {" عرض تلقائي"}
          </button>
        </div>
      )}

      <MediaListBar
        multiMode={multiMode}
        toggleMulti={toggleMulti}
        viewMode={viewMode}
        setViewMode={setViewMode}
        onNewFolder={() => setFolderForm(true)}
      />

      {folderForm && !multiMode && (
        <NameForm
          placeholder="اسم المجلد..."
          onSave={(name) => {
            useAppStore.getState().addMediaFolder(name);
            setFolderForm(false);
          }}
          onCancel={() => setFolderForm(false)}
          className="mx-3 mb-1.5 flex gap-1"
          inputClassName="min-w-0 flex-1 rounded-md border border-border bg-background px-2 py-1 text-[12px] outline-none focus:border-primary"
          saveClassName="rounded-md bg-primary px-2 text-primary-foreground"
          cancelClassName="rounded-md bg-muted px-2"
        />
      )}

      <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-2">
        {multiMode ? (
          images.length > 0 ? (
            tiles(images)
          ) : (
            <p className="py-8 text-center text-[12px] text-muted-foreground">لا توجد صور</p>
          )
        ) : mediaFolders.length === 0 && loose.length === 0 ? (
          <p className="py-8 text-center text-[12px] text-muted-foreground">لا توجد ملفات</p>
        ) : (
          <div className="flex flex-col gap-1.5">
            {mediaFolders.length > 0 && (
              <div className={viewMode === "grid" ? "grid grid-cols-3 gap-1.5" : "flex flex-col gap-0.5"}>
                {mediaFolders.map((folder) => (
                  <MediaFolderBlock
                    key={folder.id}
                    folder={folder}
                    files={mediaFiles.filter((f) => f.folderId === folder.id)}
                    viewMode={viewMode}
                    tiles={tiles}
                  />
                ))}
              </div>
            )}
            {tiles(loose)}
          </div>
        )}
      </div>

      <div className="shrink-0 border-t border-border px-3 py-1.5 text-[10px] text-muted-foreground">
        {`${mediaFiles.length} ملف · اختيار PPT/PDF يُظهر شرائحه في العمود`}
      </div>

      {noticeName !== null && <PptxFallbackNotice fileName={noticeName} onClose={dismissFallbackNotice} />}
    </div>
  );
}

/** A folder's row (list) or card (grid), with its files under it when open. */
function MediaFolderBlock({
  folder,
  files,
  viewMode,
  tiles,
}: {
  folder: MediaFolder;
  files: MediaFile[];
  viewMode: ViewMode;
  tiles: (files: MediaFile[]) => ReactNode;
}) {
  const s = useAppStore.getState();
  const actions = (
    <MediaFolderActions
      folder={folder}
      onRename={(name) => s.renameMediaFolder(folder.id, name)}
      onDelete={() => s.removeMediaFolder(folder.id)}
    />
  );
  const toggle = () => useAppStore.getState().toggleMediaFolder(folder.id);
  return (
    // in the grid the card is a cell of the folders' three columns and its files take a whole row
    <div data-media-folder={folder.id} className={viewMode === "grid" ? "contents" : undefined}>
      {viewMode === "list" ? (
        <div
          role="button"
          tabIndex={0}
          onClick={toggle}
          onKeyDown={(e) => e.key === "Enter" && toggle()}
          className="group flex cursor-pointer items-center gap-2 rounded-lg p-1.5 hover:bg-muted/50"
        >
          {folder.isOpen ? (
            <FolderOpen size={16} className="text-amber-400" />
          ) : (
            <Folder size={16} className="text-amber-400" />
          )}
          <span className="min-w-0 flex-1 truncate text-[12px] font-medium">{folder.name}</span>
          <span className="text-[10px] text-muted-foreground">{`${files.length} ملف`}</span>
          {actions}
          <ChevronLeft
            size={13}
            className={mergeClassNames("text-muted-foreground transition-transform", folder.isOpen && "-rotate-90")}
          />
        </div>
      ) : (
        <div
          role="button"
          tabIndex={0}
          onClick={toggle}
          onKeyDown={(e) => e.key === "Enter" && toggle()}
          className="group min-w-0 cursor-pointer rounded-lg p-1 hover:bg-muted/50"
        >
          <div className="relative flex aspect-video items-center justify-center rounded-md bg-amber-500/10">
            {folder.isOpen ? (
              <FolderOpen size={24} className="text-amber-400" />
            ) : (
              <Folder size={24} className="text-amber-400" />
            )}
            <span className="absolute left-1 top-1 rounded-full bg-black/60 px-1.5 text-[10px] text-white">
              {files.length}
            </span>
          </div>
          <div className="mt-1 flex items-center gap-1">
            <span className="min-w-0 flex-1 truncate text-[11px]">{folder.name}</span>
            {actions}
          </div>
        </div>
      )}
      {folder.isOpen && files.length > 0 && (
        <div className={viewMode === "list" ? "ps-4" : "col-span-3"}>{tiles(files)}</div>
      )}
    </div>
  );
}

/** The two ways to add media: from the device, or a link. */
function MediaAddRow() {
  const [linkOpen, setLinkOpen] = useState(false);
  const { inputRef, addFromDevice, fromBrowserInput, addLink } = useMediaAdd();
  return (
    <div className="relative grid shrink-0 grid-cols-2 gap-2 p-3">
      <button
        type="button"
        data-testid="media-add-device"
        onClick={() => void addFromDevice()}
        className="flex h-[150px] flex-col items-center justify-center gap-1.5 rounded-xl border-2 border-dashed border-border text-muted-foreground hover:border-primary hover:text-primary"
      >
        <Upload size={20} />
        <span className="text-[13px] font-semibold">أضف من الجهاز</span>
        <span className="text-[10px]">صور · فيديو · PDF · PPTX</span>
      </button>
      <button
        type="button"
        onClick={() => setLinkOpen((o) => !o)}
        className="flex h-[150px] flex-col items-center justify-center gap-1.5 rounded-xl border-2 border-dashed border-border text-muted-foreground hover:border-primary hover:text-primary"
      >
        <Link2 size={20} />
        <span className="text-[13px] font-semibold">رابط</span>
      </button>
      {linkOpen && <AddLinkPopover onAdd={addLink} onClose={() => setLinkOpen(false)} />}
      <input
        ref={inputRef}
        type="file"
        multiple
        accept={ACCEPT}
        className="hidden"
        data-testid="media-file-input"
        onChange={(e) => fromBrowserInput(e.target.files)}
      />
    </div>
  );
}

/** The list's bar: picking images, the grid or list view, a new folder. */
function MediaListBar({
  multiMode,
  toggleMulti,
  viewMode,
  setViewMode,
  onNewFolder,
}: {
  multiMode: boolean;
  toggleMulti: () => void;
  viewMode: ViewMode;
  setViewMode: (v: ViewMode) => void;
  onNewFolder: () => void;
}) {
  return (
    <div className="flex shrink-0 items-center gap-1 px-3 pb-1.5">
      <span className="flex-1 text-[12px] font-semibold text-muted-foreground">الملفات والمجلدات</span>
      <button
        type="button"
        title="تحديد متعدد — يعمل على الصور فقط"
        onClick={toggleMulti}
        className={mergeClassNames(
          "rounded-md px-2 py-1 text-[11px] text-muted-foreground hover:bg-muted",
          multiMode && "bg-primary/15 text-primary",
        )}
      >
        {multiMode ? "إلغاء" : "اختيار صور"}
      </button>
      {!multiMode && (
        <>
          {(["grid", "list"] as const).map((v) => (
            <button
              key={v}
              type="button"
              title={v === "grid" ? "عرض شبكة" : "عرض قائمة"}
              aria-label={v === "grid" ? "عرض شبكة" : "عرض قائمة"}
              aria-pressed={viewMode === v}
              onClick={() => setViewMode(v)}
              className={mergeClassNames(
                "flex h-6 w-6 items-center justify-center rounded-md text-muted-foreground hover:bg-muted",
                viewMode === v && "bg-primary/15 text-primary",
              )}
            >
              {v === "grid" ? <LayoutGrid size={12} /> : <List size={12} />}
            </button>
          ))}
          <button
            type="button"
            onClick={onNewFolder}
            className="flex items-center gap-0.5 rounded-md px-1.5 py-1 text-[11px] text-muted-foreground hover:bg-muted"
          >
            <FolderPlus size={12} />
            {" مجلد"}
          </button>
        </>
      )}
    </div>
  );
}
