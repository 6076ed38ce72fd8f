// Where an image, video or background layer takes its file: the device (through the host's
// picker, else a hidden file chooser), a typed address, or the built-in gallery.
import { useRef, useState } from "react";
import { Film, ImageIcon, Loader2, Upload } from "lucide-react";
import type { TemplateLayer } from "../content/model";
import { mergeClassNames } from "../ui/classNames";
import { SegmentedControl } from "./controls";
import { EditorPopover } from "../ui/popover";
import { fileForTemplate, pickTemplateMedia, usesNativePicker, type TemplateMediaKind } from "./templateMedia";
import { useVideoStill } from "../render/videoStill";
import { AdmittedImage } from "../render/AdmittedImage";

export const BACKGROUND_VIDEOS = [1, 2, 3, 4].map((n) => ({
  url: `/assets/background-videos/loop${n}.mp4`,
  label: `Loop ${n}`,
}));
export const BACKGROUND_IMAGES = [
  { url: "/assets/background-images/Loop2.png", label: "صورة 1" },
  { url: "/assets/background-images/Loop4.png", label: "صورة 2" },
  { url: "/assets/background-images/bg3.jpg", label: "صورة 3" },
  { url: "/assets/background-images/bg4.jpg", label: "صورة 4" },
];

/** "اختيار من الجهاز": the host's picker when there is one, else a hidden file chooser. */
export function PickFileButton({
  kind,
  onPicked,
  label = "اختيار من الجهاز",
}: {
  kind: TemplateMediaKind;
  onPicked: (url: string) => void;
  label?: string;
}) {
  const input = useRef<HTMLInputElement>(null);
  const accept = kind === "image" ? "image/*" : kind === "video" ? "video/*" : "image/*,video/*";
  return (
    <>
      <button
        type="button"
        onClick={() => {
          if (usesNativePicker()) {
            void pickTemplateMedia(kind).then((url) => url && onPicked(url));
          } else input.current?.click();
        }}
        className="flex h-8 w-full items-center justify-center gap-1.5 rounded-md border border-dashed border-border text-[11.5px] hover:bg-muted"
      >
        <Upload size={13} />
        {label}
      </button>
      <input
        ref={input}
        type="file"
        accept={accept}
        hidden
        data-template-file-input=""
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file) void fileForTemplate(file).then(onPicked, () => {});
        }}
      />
    </>
  );
}

function LinkField({
  value,
  onChange,
  placeholder = "https://...",
}: {
  value: string;
  onChange: (v: string) => void;
  placeholder?: string;
}) {
  return (
    <input
      type="text"
      dir="ltr"
      value={value}
      placeholder={placeholder}
      onChange={(e) => onChange(e.target.value)}
      className="h-8 w-full rounded-md border border-border bg-background px-2 text-[11.5px]"
    />
  );
}

function VideoTile({
  url,
  label,
  selected,
  onPick,
}: {
  url: string;
  label: string;
  selected: boolean;
  onPick: () => void;
}) {
  const still = useVideoStill(url);
  return (
    <Tile label={label} selected={selected} onPick={onPick}>
      {still ? (
        <img src={still} alt="" className="h-full w-full object-cover" draggable={false} />
      ) : (
        <Loader2 size={14} className="animate-spin text-white/60" />
      )}
    </Tile>
  );
}

function Tile({
  label,
  selected,
  onPick,
  children,
}: {
  label: string;
  selected: boolean;
  onPick: () => void;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      title={label}
      onClick={onPick}
      className={mergeClassNames(
        "relative flex aspect-video items-center justify-center overflow-hidden rounded-md border-2 bg-black",
        selected ? "border-primary" : "border-transparent",
      )}
    >
      {children}
      <span className="absolute inset-x-0 bottom-0 bg-black/60 text-[8px] leading-3 text-white">{label}</span>
    </button>
  );
}

export function Gallery({
  kind,
  value,
  onPick,
}: {
  kind: "video" | "image";
  value: string;
  onPick: (url: string) => void;
}) {
  return (
    <div className="grid grid-cols-2 gap-1.5">
      {kind === "video"
        ? BACKGROUND_VIDEOS.map((v) => (
            <VideoTile
              key={v.url}
              url={v.url}
              label={v.label}
              selected={value === v.url}
              onPick={() => onPick(v.url)}
            />
          ))
        : BACKGROUND_IMAGES.map((v) => (
            <Tile key={v.url} label={v.label} selected={value === v.url} onPick={() => onPick(v.url)}>
              <img src={v.url} alt="" className="h-full w-full object-cover" draggable={false} />
            </Tile>
          ))}
    </div>
  );
}

export function SourcePopover({
  kind,
  layer,
  update,
}: {
  kind: "image" | "video" | "background";
  layer: TemplateLayer;
  update: (p: Partial<TemplateLayer>) => void;
}) {
  if (kind === "background") {
    const video = layer.bgType === "video";
    const value = layer.bgUrl ?? "";
    return (
      <EditorPopover
        title="مصدر الخلفية"
        label="مصدر"
        icon={video ? <Film size={13} /> : <ImageIcon size={13} />}
        width={248}
      >
        <div className="flex flex-col gap-2">
          <PickFileButton kind={video ? "video" : "image"} onPicked={(url) => update({ bgUrl: url })} />
          <LinkField value={value} onChange={(v) => update({ bgUrl: v })} />
          <Gallery kind={video ? "video" : "image"} value={value} onPick={(url) => update({ bgUrl: url })} />
        </div>
      </EditorPopover>
    );
  }
  return kind === "image" ? (
    <ImageSource layer={layer} update={update} />
  ) : (
    <VideoSource layer={layer} update={update} />
  );
}

function ImageSource({ layer, update }: { layer: TemplateLayer; update: (p: Partial<TemplateLayer>) => void }) {
  const url = layer.imageUrl ?? "";
  const [tab, setTab] = useState<"upload" | "link">(url.startsWith("blob:") ? "upload" : "link");
  return (
    <EditorPopover title="مصدر الصورة" label="مصدر" icon={<ImageIcon size={13} />} width={236}>
      <div className="flex flex-col gap-2">
        <SegmentedControl
          value={tab}
          options={[
            { value: "upload", label: "رفع" },
            { value: "link", label: "رابط" },
          ]}
          onChange={setTab}
        />
        {tab === "upload" ? (
          <PickFileButton kind="image" onPicked={(u) => update({ imageUrl: u })} />
        ) : (
          <LinkField value={url} onChange={(v) => update({ imageUrl: v })} />
        )}
        {url && <AdmittedImage src={url} className="h-16 w-full object-contain" draggable={false} />}
      </div>
    </EditorPopover>
  );
}

function VideoSource({ layer, update }: { layer: TemplateLayer; update: (p: Partial<TemplateLayer>) => void }) {
  const url = layer.videoUrl ?? "";
  const [tab, setTab] = useState<"upload" | "link" | "ready">("ready");
  return (
    <EditorPopover title="مصدر الفيديو" label="مصدر" icon={<Film size={13} />} width={248}>
      <div className="flex flex-col gap-2">
        <SegmentedControl
          value={tab}
          options={[
            { value: "upload", label: "رفع" },
            { value: "link", label: "رابط" },
            { value: "ready", label: "جاهز" },
          ]}
          onChange={setTab}
        />
        {tab === "upload" && <PickFileButton kind="video" onPicked={(u) => update({ videoUrl: u })} />}
        {tab === "link" && <LinkField value={url} onChange={(v) => update({ videoUrl: v })} />}
        {tab === "ready" && <Gallery kind="video" value={url} onPick={(u) => update({ videoUrl: u })} />}
      </div>
    </EditorPopover>
  );
}
