// The layer column ("الطبقات" with its rows and the default-screen section) and the element
// palette with the template's merge setting.
import { useRef, type ReactNode } from "react";
import {
  Circle,
  Eye,
  EyeOff,
  Film,
  GripVertical,
  ImageIcon,
  Layers,
  Lock,
  Minus,
  Trash2,
  Triangle,
  Type,
  X,
  Sparkles,
} from "lucide-react";
import type { Template, TemplateLayer } from "../content/model";
import { mergesMissingLanguage } from "../render/layerText";
import { TieredVideo } from "../render/TieredVideo";
import { isVideoAddress } from "../render/layerStyle";
import { Tooltip } from "../ui/Tooltip";
import { mergeClassNames } from "../ui/classNames";
import { SettingSwitch } from "./controls";
import { ELEMENT_MIME, type ElementPayload } from "./editing";
import { PickFileButton } from "./sources";
import { AdmittedImage } from "../render/AdmittedImage";

export function layerKindIcon(layer: TemplateLayer, size = 13): ReactNode {
  switch (layer.type) {
    case "background":
      return <Layers size={size} />;
    case "text":
      return <Type size={size} />;
    case "video":
      return <Film size={size} />;
    case "shape":
      return layer.shapeKind === "triangle" ? (
        <Triangle size={size} />
      ) : layer.shapeKind === "line" ? (
        <Minus size={size} />
      ) : (
        <Circle size={size} />
      );
    default:
      return <ImageIcon size={size} />;
  }
}

/** The list with `moving` taken from `from` and put at `to`. */
export function moveLayer(layers: TemplateLayer[], from: number, to: number): TemplateLayer[] {
  if (from === to || from < 0 || to < 0 || from >= layers.length || to >= layers.length) return layers;
  const out = layers.slice();
  const [m] = out.splice(from, 1);
  out.splice(to, 0, m);
  return out;
}

export function LayerListRow({
  layer,
  selected,
  onSelect,
  onToggleVisible,
  onDelete,
  onGrip,
}: {
  layer: TemplateLayer;
  selected: boolean;
  onSelect: (mods: { shift: boolean; toggle: boolean }) => void;
  onToggleVisible: () => void;
  onDelete: () => void;
  onGrip: (e: React.PointerEvent) => void;
}) {
  return (
    <div
      data-layer-row={layer.id}
      data-selected={selected ? "" : undefined}
      onClick={(e) => onSelect({ shift: e.shiftKey, toggle: e.ctrlKey || e.metaKey })}
      className={mergeClassNames(
        "group flex h-8 cursor-pointer items-center gap-1 rounded-md px-1 text-[11.5px]",
        selected ? "bg-primary/15 text-primary" : "hover:bg-muted",
      )}
    >
      <span
        data-layer-grip=""
        onPointerDown={(e) => {
          e.stopPropagation();
          onGrip(e);
        }}
        onClick={(e) => e.stopPropagation()}
        className="cursor-grab text-muted-foreground"
      >
        <GripVertical size={13} />
      </span>
      <button
        type="button"
        aria-label={layer.visible ? "إخفاء" : "إظهار"}
        onClick={(e) => {
          e.stopPropagation();
          onToggleVisible();
        }}
        className={mergeClassNames("flex h-6 w-6 items-center justify-center rounded", !layer.visible && "opacity-40")}
      >
        {layer.visible ? <Eye size={13} /> : <EyeOff size={13} />}
      </button>
      <span className="text-muted-foreground">{layerKindIcon(layer)}</span>
      <span className="min-w-0 flex-1 truncate">{layer.name}</span>
      {layer.locked && <Lock size={11} className="text-muted-foreground" />}
      <button
        type="button"
        aria-label="حذف"
        title="حذف"
        onClick={(e) => {
          e.stopPropagation();
          onDelete();
        }}
        className="hidden h-6 w-6 items-center justify-center rounded text-red-500 hover:bg-red-500/15 group-hover:flex"
      >
        <Trash2 size={12} />
      </button>
    </div>
  );
}

export function LayerColumn({
  template,
  selection,
  onRowSelect,
  onToggleVisible,
  onDelete,
  onReorder,
  onDefaultImage,
}: {
  template: Template;
  selection: string[];
  onRowSelect: (id: string, mods: { shift: boolean; toggle: boolean }) => void;
  onToggleVisible: (layer: TemplateLayer) => void;
  onDelete: (layer: TemplateLayer) => void;
  onReorder: (layers: TemplateLayer[]) => void;
  onDefaultImage: (url: string) => void;
}) {
  const listRef = useRef<HTMLDivElement>(null);
  const latest = useRef(template);
  latest.current = template;

  const startReorder = (e: React.PointerEvent, id: string) => {
    const rows = listRef.current;
    if (!rows) return;
    const rowH = (rows.firstElementChild as HTMLElement | null)?.getBoundingClientRect().height || 32;
    const top = rows.getBoundingClientRect().top - rows.scrollTop;
    const move = (m: PointerEvent) => {
      const layers = latest.current.layers;
      const from = layers.findIndex((l) => l.id === id);
      const to = Math.max(0, Math.min(layers.length - 1, Math.floor((m.clientY - top) / (rowH + 2))));
      if (from < 0 || from === to) return;
      onReorder(moveLayer(layers, from, to));
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    void e;
  };

  return (
    <aside className="flex w-[208px] shrink-0 flex-col border-e border-border" dir="rtl">
      <p className="px-3 pb-1 pt-3 text-[11px] font-semibold text-muted-foreground">الطبقات</p>
      <div ref={listRef} className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto px-2" data-layer-list="">
        {template.layers.map((layer) => (
          <LayerListRow
            key={layer.id}
            layer={layer}
            selected={selection.includes(layer.id)}
            onSelect={(mods) => onRowSelect(layer.id, mods)}
            onToggleVisible={() => onToggleVisible(layer)}
            onDelete={() => onDelete(layer)}
            onGrip={(e) => startReorder(e, layer.id)}
          />
        ))}
      </div>
      <DefaultScreenSection url={template.defaultImageUrl ?? ""} onChange={onDefaultImage} />
    </aside>
  );
}

function DefaultScreenSection({ url, onChange }: { url: string; onChange: (url: string) => void }) {
  return (
    <div className="border-t border-border p-3" data-default-screen-section="">
      <p className="text-[11px] font-semibold">الشاشة الافتراضية</p>
      <p className="mb-2 mt-0.5 text-[10px] leading-snug text-muted-foreground">
        تُعرض للجمهور عند تفعيل وضع الشاشة الافتراضية (⌘2)
      </p>
      {url ? (
        <div className="relative aspect-video overflow-hidden rounded-md bg-black">
          {isVideoAddress(url) ? (
            <TieredVideo
              key={url}
              src={url}
              muted
              loop
              autoPlay
              playsInline
              data-default-preview="video"
              style={{ width: "100%", height: "100%", objectFit: "cover" }}
            />
          ) : (
            <AdmittedImage
              src={url}
              data-default-preview="image"
              className="h-full w-full object-cover"
              draggable={false}
            />
          )}
          <button
            type="button"
            title="إزالة"
            aria-label="إزالة"
            onClick={() => onChange("")}
            className="absolute left-1 top-1 flex h-5 w-5 items-center justify-center rounded-full bg-black/70 text-white"
          >
            <X size={11} />
          </button>
        </div>
      ) : (
        <div className="flex aspect-video items-center justify-center rounded-md border border-dashed border-border text-[11px] text-muted-foreground">
          لا يوجد محتوى
        </div>
      )}
      <input
        type="text"
        dir="ltr"
        value={url}
        placeholder="رابط صورة أو فيديو..."
        onChange={(e) => onChange(e.target.value)}
        className="mt-2 h-7 w-full rounded-md border border-border bg-background px-2 text-[11px]"
      />
      <div className="mt-1.5">
        <PickFileButton kind="any" label="رفع صورة أو فيديو" onPicked={onChange} />
      </div>
    </div>
  );
}

interface Tile {
  label: string;
  payload: ElementPayload;
  icon: ReactNode;
}

const BASIC: Tile[] = [
  { label: "نص", payload: { type: "text" }, icon: <Type size={16} /> },
  { label: "صورة", payload: { type: "image" }, icon: <ImageIcon size={16} /> },
  { label: "فيديو", payload: { type: "video" }, icon: <Film size={16} /> },
  { label: "خلفية", payload: { type: "background" }, icon: <Layers size={16} /> },
];
const SHAPES: Tile[] = [
  { label: "خط", payload: { type: "shape", shapeKind: "line" }, icon: <Minus size={16} /> },
  { label: "مثلث", payload: { type: "shape", shapeKind: "triangle" }, icon: <Triangle size={16} /> },
  { label: "دائرة", payload: { type: "shape", shapeKind: "circle" }, icon: <Circle size={16} /> },
];
export const DYNAMIC_TILE: Tile = {
  label: "نص ديناميكي",
  payload: { type: "text", isDynamic: true },
  icon: <Sparkles size={16} />,
};

function PaletteTile({ tile, onAdd, wide }: { tile: Tile; onAdd: (p: ElementPayload) => void; wide?: boolean }) {
  return (
    <Tooltip content={`إضافة ${tile.label}`} side="top">
      <button
        type="button"
        draggable
        data-palette-tile={tile.label}
        onClick={() => onAdd(tile.payload)}
        onDragStart={(e) => {
          const json = JSON.stringify(tile.payload);
          e.dataTransfer.setData(ELEMENT_MIME, json);
          e.dataTransfer.setData("text/plain", json);
          e.dataTransfer.effectAllowed = "copy";
        }}
        className={mergeClassNames(
          "flex w-full flex-col items-center justify-center gap-1 rounded-md border border-border bg-card py-2 text-[11px] hover:border-primary/60 hover:bg-muted",
          wide && "flex-row justify-start gap-2 px-3 text-start",
        )}
      >
        {tile.icon}
        {wide ? (
          <span>
            <span className="block font-semibold">{tile.label}</span>
            <span className="block text-[10px] text-muted-foreground">يعرض محتوى الشريحة مباشرة</span>
          </span>
        ) : (
          <span>{tile.label}</span>
        )}
      </button>
    </Tooltip>
  );
}

export function ElementPalette({
  onAdd,
  template,
  onSettingsChange,
}: {
  onAdd: (p: ElementPayload) => void;
  template: Template;
  onSettingsChange: (patch: Partial<Template>) => void;
}) {
  const group = (title: string) => (
    <p className="mb-1.5 mt-3 text-[10.5px] font-semibold text-muted-foreground">{title}</p>
  );
  return (
    <aside className="w-[208px] shrink-0 overflow-y-auto border-s border-border p-3" dir="rtl">
      <p className="mb-2 text-[11px] font-semibold text-muted-foreground">العناصر</p>
      <PaletteTile tile={DYNAMIC_TILE} onAdd={onAdd} wide />
      {group("أساسي")}
      <div className="grid grid-cols-2 gap-1.5">
        {BASIC.map((t) => (
          <PaletteTile key={t.label} tile={t} onAdd={onAdd} />
        ))}
      </div>
      {group("أشكال")}
      <div className="grid grid-cols-3 gap-1.5">
        {SHAPES.map((t) => (
          <PaletteTile key={t.label} tile={t} onAdd={onAdd} />
        ))}
      </div>
      {group("إعدادات القالب")}
      <SettingSwitch
        label="دمج الطبقات الديناميكية عند غياب لغة"
        hint="لطبقتين ديناميكيتين بلغتين مختلفتين: إذا كانت الشريحة بلغة واحدة فقط، يظهر نصها مرة واحدة في مساحة الطبقتين معاً"
        checked={mergesMissingLanguage(template)}
        onChange={(v) => onSettingsChange({ mergeMissingLanguage: v })}
      />
    </aside>
  );
}
