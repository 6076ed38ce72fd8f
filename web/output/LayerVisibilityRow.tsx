// One row of the live panel's layer list: the eye toggle, the layer's kind and its name.
import { Circle, Eye, EyeOff, Image, Minus, Square, Triangle, Type, Video, type LucideIcon } from "lucide-react";
import type { TemplateLayer } from "../content/model";
import { mergeClassNames } from "../ui/classNames";

export interface LayerVisibilityRowProps {
  layer: TemplateLayer;
  isVisible: boolean;
  onToggle: () => void;
  onHover?: (layerId: string | null) => void;
}

/** Icon, colour and small label of a layer's kind. */
export function layerKindOf(layer: TemplateLayer): { icon: LucideIcon; color: string; label: string } {
  switch (layer.type) {
    case "background":
      return { icon: Square, color: "text-sky-400", label: "خلفية" };
    case "text":
      return { icon: Type, color: "text-amber-400", label: "نص" };
    case "video":
      return { icon: Video, color: "text-violet-400", label: "فيديو" };
    case "shape":
      if (layer.shapeKind === "triangle") return { icon: Triangle, color: "text-emerald-400", label: "مثلث" };
      if (layer.shapeKind === "line") return { icon: Minus, color: "text-emerald-400", label: "خط" };
      return { icon: Circle, color: "text-emerald-400", label: "دائرة" };
    default:
      return { icon: Image, color: "text-pink-400", label: "صورة" };
  }
}

export function LayerVisibilityRow({ layer, isVisible, onToggle, onHover }: LayerVisibilityRowProps) {
  const kind = layerKindOf(layer);
  const Icon = kind.icon;
  return (
    <div
      dir="rtl"
      data-layer-row={layer.id}
      onMouseEnter={() => onHover?.(layer.id)}
      onMouseLeave={() => onHover?.(null)}
      className={mergeClassNames(
        "flex h-8 items-center gap-2 rounded-md px-2 transition-opacity hover:bg-muted",
        !isVisible && "opacity-40",
      )}
    >
      <button
        type="button"
        aria-label={isVisible ? "إخفاء الطبقة" : "إظهار الطبقة"}
        aria-pressed={isVisible}
        onClick={onToggle}
        className="flex h-6 w-6 shrink-0 items-center justify-center rounded text-muted-foreground hover:text-foreground"
      >
        {isVisible ? <Eye size={14} /> : <EyeOff size={14} />}
      </button>
      <Icon size={13} className={mergeClassNames("shrink-0", kind.color)} />
      <span className="min-w-0 flex-1 truncate text-[12.5px]">{layer.name}</span>
      <span className="shrink-0 text-[10px] text-muted-foreground">{kind.label}</span>
    </div>
  );
}
