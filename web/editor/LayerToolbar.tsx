// The floating toolbar over the selection: the multi-selection row, or the selected layer's own
// controls with its popovers.
import type { ReactNode } from "react";
import {
  AlignCenter,
  AlignCenterHorizontal,
  AlignCenterVertical,
  AlignEndHorizontal,
  AlignHorizontalDistributeCenter,
  AlignLeft,
  AlignRight,
  AlignStartHorizontal,
  AlignStartVertical,
  AlignEndVertical,
  AlignVerticalDistributeCenter,
  AlignVerticalJustifyCenter,
  AlignVerticalJustifyEnd,
  AlignVerticalJustifyStart,
  ArrowDown,
  ArrowUp,
  Bold,
  Circle,
  Copy,
  Italic,
  Maximize,
  Repeat,
  Square,
  SquareDashed,
  Trash2,
  Volume2,
  VolumeX,
  Layers,
  Sparkles,
} from "lucide-react";
import type { TemplateLayer, TemplateLayerType } from "../content/model";
import { IMAGE_SHADOW_DEFAULT, TEXT_SHADOW_DEFAULT } from "../render/layerStyle";
import { ColorButton } from "./ColorPicker";
import { Divider, NumberStepper, OpacityControl, SegmentedControl, SelectPopover, ToolbarButton } from "./controls";
import { FontButton, FontSizeControl } from "./fonts";
import type { EditorOps } from "./operations";
import { EditorPopover } from "../ui/popover";
import { BACKGROUND_IMAGES, BACKGROUND_VIDEOS, SourcePopover } from "./sources";

export const DYNAMIC_SOURCE_LABELS = {
  current: "المحتوى",
  next: "المحتوى التالي",
  previous: "المحتوى السابق",
  reference: "موقع الآية",
} as const;

type Update = (p: Partial<TemplateLayer>) => void;

/** Where the toolbar sits over the canvas box, in screen pixels. */
export function toolbarPlace(
  layers: TemplateLayer[],
  z: number,
  sx: number,
  sy: number,
  canvasW: number,
): { top: number; centre: number } {
  if (layers.length > 0 && layers.every((l) => l.w != null && l.h != null)) {
    const top = Math.min(...layers.map((l) => l.y ?? 0)) * z * sy;
    const minX = Math.min(...layers.map((l) => l.x ?? 0));
    const maxX = Math.max(...layers.map((l) => (l.x ?? 0) + l.w!));
    return { top: Math.max(8, top - 46), centre: ((minX + maxX) / 2) * z * sx };
  }
  return { top: Math.max(8, 8 - 46), centre: (canvasW * z) / 2 };
}

/** Background type switch: the new type's defaults, colours kept. */
export function backgroundTypePatch(layer: TemplateLayer, type: NonNullable<TemplateLayer["bgType"]>) {
  const patch: Partial<TemplateLayer> = { bgType: type };
  if (type === "image") patch.bgUrl = BACKGROUND_IMAGES[0].url;
  else if (type === "video") patch.bgUrl = BACKGROUND_VIDEOS[0].url;
  else if (type === "gradient") {
    patch.bgGradientFrom = layer.bgGradientFrom ?? "#000000";
    patch.bgGradientTo = layer.bgGradientTo ?? "#333333";
  } else patch.bgColor = layer.bgColor ?? "#000000";
  return patch;
}

/** The shadow popover's write: all four fields at once, untouched ones at their shown values. */
export function shadowPatch(
  layer: TemplateLayer,
  kind: "text" | "image",
  change: Partial<{ color: string; x: number; y: number; blur: number }>,
): Partial<TemplateLayer> {
  // A field the layer leaves out shows the value the outputs draw for it.
  const d = kind === "text" ? TEXT_SHADOW_DEFAULT : IMAGE_SHADOW_DEFAULT;
  const shown =
    kind === "text"
      ? {
          color: layer.textShadowColor ?? d.colour,
          x: layer.textShadowOffsetX ?? d.x,
          y: layer.textShadowOffsetY ?? d.y,
          blur: layer.textShadowBlur ?? d.blur,
        }
      : {
          color: layer.imageShadowColor ?? d.colour,
          x: layer.imageShadowOffsetX ?? d.x,
          y: layer.imageShadowOffsetY ?? d.y,
          blur: layer.imageShadowBlur ?? d.blur,
        };
  const v = { ...shown, ...change };
  return kind === "text"
    ? { textShadowColor: v.color, textShadowOffsetX: v.x, textShadowOffsetY: v.y, textShadowBlur: v.blur }
    : { imageShadowColor: v.color, imageShadowOffsetX: v.x, imageShadowOffsetY: v.y, imageShadowBlur: v.blur };
}

const Row = ({ label, children }: { label: string; children: ReactNode }) => (
  <div className="flex items-center justify-between gap-2 py-1 text-[11px]">
    <span className="text-muted-foreground">{label}</span>
    {children}
  </div>
);

export interface LayerToolbarProps {
  layer: TemplateLayer | null;
  count: number;
  top: number;
  centre: number;
  ops: EditorOps;
  measured: number | undefined;
}

export function LayerToolbar({ layer, count, top, centre, ops, measured }: LayerToolbarProps) {
  const update: Update = (p) => ops.update(p);
  return (
    <div
      data-layer-toolbar=""
      dir="rtl"
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
      className="pointer-events-auto absolute flex h-10 -translate-x-1/2 items-center gap-0.5 whitespace-nowrap rounded-lg border border-border bg-card px-1.5 text-card-foreground shadow-xl"
      style={{ top, left: centre, zIndex: 30 }}
    >
      {count > 1 || !layer ? (
        <>
          <span className="px-1 text-[11px] font-semibold">{count} عناصر</span>
          <Divider />
          <ToolbarButton title="محاذاة لليسار" onClick={() => ops.align("left")}>
            <AlignStartVertical size={14} />
          </ToolbarButton>
          <ToolbarButton title="توسيط أفقي" onClick={() => ops.align("hcenter")}>
            <AlignCenterVertical size={14} />
          </ToolbarButton>
          <ToolbarButton title="محاذاة لليمين" onClick={() => ops.align("right")}>
            <AlignEndVertical size={14} />
          </ToolbarButton>
          <ToolbarButton title="محاذاة لأعلى" onClick={() => ops.align("top")}>
            <AlignStartHorizontal size={14} />
          </ToolbarButton>
          <ToolbarButton title="توسيط عمودي" onClick={() => ops.align("vcenter")}>
            <AlignCenterHorizontal size={14} />
          </ToolbarButton>
          <ToolbarButton title="محاذاة لأسفل" onClick={() => ops.align("bottom")}>
            <AlignEndHorizontal size={14} />
          </ToolbarButton>
          {count > 2 && (
            <>
              <Divider />
              <ToolbarButton title="توزيع أفقي" onClick={() => ops.distribute("h")}>
                <AlignHorizontalDistributeCenter size={14} />
              </ToolbarButton>
              <ToolbarButton title="توزيع عمودي" onClick={() => ops.distribute("v")}>
                <AlignVerticalDistributeCenter size={14} />
              </ToolbarButton>
            </>
          )}
          <Divider />
          <OrderButtons ops={ops} removeTitle="حذف الكل" />
        </>
      ) : (
        <>
          <KindControls layer={layer} update={update} measured={measured} />
          {(layer.type === "text" || layer.type === "image" || layer.type === "video") && (
            <>
              <Divider />
              <OutlinePopover layer={layer} update={update} />
              <ShadowPopover layer={layer} update={update} />
            </>
          )}
          <Divider />
          <OrderButtons ops={ops} removeTitle="حذف" />
        </>
      )}
    </div>
  );
}

function OrderButtons({ ops, removeTitle }: { ops: EditorOps; removeTitle: string }) {
  return (
    <>
      <ToolbarButton title="تحريك لأعلى" onClick={ops.bringForward}>
        <ArrowUp size={14} />
      </ToolbarButton>
      <ToolbarButton title="تحريك لأسفل" onClick={ops.sendBackward}>
        <ArrowDown size={14} />
      </ToolbarButton>
      <ToolbarButton title="تكرار" onClick={ops.duplicate}>
        <Copy size={14} />
      </ToolbarButton>
      <ToolbarButton title={removeTitle} onClick={ops.remove} danger>
        <Trash2 size={14} />
      </ToolbarButton>
    </>
  );
}

const BG_TYPE_LABELS = { color: "لون", gradient: "تدرّج", image: "صورة", video: "فيديو" } as const;

interface KindProps {
  layer: TemplateLayer;
  update: Update;
  /** The size the output measured for a text layer that fits itself. */
  measured?: number;
}

/** The controls of each layer kind, after the ones every layer has. */
const KIND_CONTROLS: Record<TemplateLayerType, (p: KindProps) => ReactNode> = {
  text: TextControls,
  background: BackgroundControls,
  shape: ShapeControls,
  image: ImageControls,
  video: VideoControls,
};

function KindControls(props: KindProps) {
  // a stored layer of a kind this build does not know shows only the common controls
  if (!Object.hasOwn(KIND_CONTROLS, props.layer.type)) return null;
  const Controls = KIND_CONTROLS[props.layer.type];
  return <Controls {...props} />;
}

/** A text layer: dynamic source, font, size, colour, weight, slant and alignment. */
function TextControls({ layer, update, measured }: KindProps) {
  return (
    <>
      {layer.isDynamic && <DynamicPopover layer={layer} update={update} />}
      <FontButton layer={layer} update={update} />
      <FontSizeControl layer={layer} update={update} measured={measured} />
      <Divider />
      <ColorButton title="اللون" value={layer.color ?? "#ffffff"} onChange={(c) => update({ color: c })} />
      <ToolbarButton
        title="غامق"
        active={(layer.fontWeight ?? "bold") === "bold"}
        onClick={() => update({ fontWeight: (layer.fontWeight ?? "bold") === "bold" ? "normal" : "bold" })}
      >
        <Bold size={14} />
      </ToolbarButton>
      <ToolbarButton
        title="مائل"
        active={layer.fontStyle === "italic"}
        onClick={() => update({ fontStyle: layer.fontStyle === "italic" ? "normal" : "italic" })}
      >
        <Italic size={14} />
      </ToolbarButton>
      <AlignPopover layer={layer} update={update} />
    </>
  );
}

/** The background: its kind (colour, gradient, image, video) and that kind's controls. */
function BackgroundControls({ layer, update }: KindProps) {
  const type = layer.bgType ?? "color";
  return (
    <>
      <EditorPopover title="نوع الخلفية" label={BG_TYPE_LABELS[type]} icon={<Layers size={13} />} width={200}>
        {(close) => (
          <div className="grid grid-cols-2 gap-1">
            {(["color", "gradient", "image", "video"] as const).map((t) => (
              <button
                key={t}
                type="button"
                onClick={() => {
                  if (t !== type) update(backgroundTypePatch(layer, t));
                  close();
                }}
                className={
                  t === type
                    ? "h-8 rounded-md bg-primary/15 text-[12px] text-primary"
                    : "h-8 rounded-md text-[12px] hover:bg-muted"
                }
              >
                {BG_TYPE_LABELS[t]}
              </button>
            ))}
          </div>
        )}
      </EditorPopover>
      {type === "color" && (
        <ColorButton
          title="اللون"
          value={layer.bgColor ?? "#000000"}
          onChange={(c) => update({ bgColor: c })}
          allowGradient
        />
      )}
      {type === "gradient" && (
        <>
          <ColorButton
            title="من"
            value={layer.bgGradientFrom ?? "#000000"}
            onChange={(c) => update({ bgGradientFrom: c })}
          />
          <ColorButton
            title="إلى"
            value={layer.bgGradientTo ?? "#333333"}
            onChange={(c) => update({ bgGradientTo: c })}
          />
        </>
      )}
      {(type === "image" || type === "video") && <SourcePopover kind="background" layer={layer} update={update} />}
    </>
  );
}

/** A shape: fill, then a line's thickness or another shape's border, and opacity. */
function ShapeControls({ layer, update }: KindProps) {
  const line = layer.shapeKind === "line";
  const b = layer.strokeWidth ?? 0;
  return (
    <>
      <ColorButton
        title="التعبئة"
        value={layer.fill ?? "#ffffff"}
        onChange={(c) => update({ fill: c })}
        allowGradient
      />
      {line ? (
        <span title="سماكة الخط">
          <NumberStepper
            value={layer.h ?? 8}
            min={1}
            max={200}
            suffix="px"
            onChange={(v) => update({ h: v })}
            label="سماكة الخط"
          />
        </span>
      ) : (
        <EditorPopover
          title="الحدود"
          active={b > 0}
          icon={<Circle size={14} style={{ color: layer.strokeColor ?? "#000000" }} />}
          width={220}
        >
          <Row label="اللون">
            <ColorButton value={layer.strokeColor ?? "#000000"} onChange={(c) => update({ strokeColor: c })} />
          </Row>
          <Row label="السماكة">
            <NumberStepper
              value={b}
              min={0}
              max={60}
              suffix="px"
              onChange={(v) => update({ strokeWidth: v })}
              label="السماكة"
            />
          </Row>
        </EditorPopover>
      )}
      <OpacityControl value={layer.opacity ?? 100} onChange={(v) => update({ opacity: v })} />
    </>
  );
}

/** An image layer: source, fit and opacity. */
function ImageControls({ layer, update }: KindProps) {
  const fit = layer.imageFit ?? "contain";
  return (
    <>
      <SourcePopover kind="image" layer={layer} update={update} />
      <button
        type="button"
        title="طريقة العرض"
        onClick={() => update({ imageFit: fit === "cover" ? "contain" : "cover" })}
        className="flex h-7 items-center gap-1 rounded-md px-2 text-[11px] hover:bg-muted"
      >
        <Maximize size={13} />
        {fit === "cover" ? "ملء" : "احتواء"}
      </button>
      <OpacityControl value={layer.imageOpacity ?? 100} onChange={(v) => update({ imageOpacity: v })} />
    </>
  );
}

/** A video layer: source, fit, loop, sound and opacity. */
function VideoControls({ layer, update }: KindProps) {
  const fit = layer.videoFit ?? "cover";
  const nextFit = fit === "contain" ? "cover" : fit === "cover" ? "fill" : "contain";
  const loop = layer.videoLoop !== false;
  const muted = layer.videoMuted !== false;
  return (
    <>
      <SourcePopover kind="video" layer={layer} update={update} />
      <button
        type="button"
        title="طريقة العرض"
        onClick={() => update({ videoFit: nextFit })}
        className="flex h-7 items-center gap-1 rounded-md px-2 text-[11px] hover:bg-muted"
      >
        <Maximize size={13} />
        {fit === "contain" ? "احتواء" : fit === "fill" ? "تمديد" : "ملء"}
      </button>
      <ToolbarButton
        title={loop ? "التكرار مفعّل" : "بدون تكرار"}
        active={loop}
        onClick={() => update({ videoLoop: !loop })}
      >
        <Repeat size={14} />
      </ToolbarButton>
      <ToolbarButton
        title={muted ? "الصوت مكتوم" : "الصوت مفعّل"}
        active={muted}
        onClick={() => update({ videoMuted: !muted })}
      >
        {muted ? <VolumeX size={14} /> : <Volume2 size={14} />}
      </ToolbarButton>
      <OpacityControl value={layer.videoOpacity ?? 100} onChange={(v) => update({ videoOpacity: v })} />
    </>
  );
}

function DynamicPopover({ layer, update }: { layer: TemplateLayer; update: Update }) {
  const source = layer.dynamicSource ?? "current";
  return (
    <EditorPopover
      title="المحتوى الديناميكي"
      label={DYNAMIC_SOURCE_LABELS[source]}
      icon={<Sparkles size={13} />}
      width={224}
    >
      <Row label="العدد">
        <SelectPopover
          title="العدد"
          value={source}
          options={[
            { value: "current", label: "الحالية" },
            { value: "next", label: "التالية" },
            { value: "previous", label: "السابقة" },
            { value: "reference", label: "موقع الآية" },
          ]}
          onChange={(v) => update({ dynamicSource: v })}
        />
      </Row>
      {source === "reference" ? (
        <p className="mt-1 text-[10.5px] leading-snug text-muted-foreground">
          يظهر مثل «متى 11:1» عند عرض آية من الكتاب المقدس فقط، سواء كان «اظهر موقع الآية» مفعّلاً أم لا.
        </p>
      ) : (
        <div className="mt-1">
          <div className="mb-1 flex items-center gap-1.5 text-[11px] text-muted-foreground">
            اللغة
            <span className="rounded bg-amber-500/15 px-1 text-[9.5px] text-amber-500">قداس / لحن</span>
          </div>
          <SelectPopover
            title="اللغة"
            fullWidth
            value={layer.liturgyLanguage ?? "arabic"}
            options={[
              { value: "arabic", label: "العربية" },
              { value: "coptic", label: "القبطية" },
              { value: "copticArabic", label: "القبطية المعربة" },
              { value: "english", label: "الإنجليزية" },
            ]}
            onChange={(v) => update({ liturgyLanguage: v })}
          />
        </div>
      )}
    </EditorPopover>
  );
}

function AlignPopover({ layer, update }: { layer: TemplateLayer; update: Update }) {
  const v = layer.textVerticalAlign ?? "middle";
  const icon =
    v === "top" ? (
      <AlignVerticalJustifyStart size={14} />
    ) : v === "bottom" ? (
      <AlignVerticalJustifyEnd size={14} />
    ) : (
      <AlignVerticalJustifyCenter size={14} />
    );
  return (
    <EditorPopover title="المحاذاة" icon={icon} width={200}>
      <Row label="أفقي">
        <div className="w-28">
          <SegmentedControl
            value={layer.textAlign ?? "center"}
            options={[
              { value: "right", label: <AlignRight size={13} />, title: "يمين" },
              { value: "center", label: <AlignCenter size={13} />, title: "وسط" },
              { value: "left", label: <AlignLeft size={13} />, title: "يسار" },
            ]}
            onChange={(a) => update({ textAlign: a })}
          />
        </div>
      </Row>
      <Row label="عمودي">
        <div className="w-28">
          <SegmentedControl
            value={v}
            options={[
              { value: "top", label: <AlignVerticalJustifyStart size={13} />, title: "أعلى" },
              { value: "middle", label: <AlignVerticalJustifyCenter size={13} />, title: "وسط" },
              { value: "bottom", label: <AlignVerticalJustifyEnd size={13} />, title: "أسفل" },
            ]}
            onChange={(a) => update({ textVerticalAlign: a })}
          />
        </div>
      </Row>
    </EditorPopover>
  );
}

function OutlinePopover({ layer, update }: { layer: TemplateLayer; update: Update }) {
  const text = layer.type === "text";
  const width = (text ? layer.textOutlineWidth : layer.imageOutlineWidth) ?? 0;
  const color = (text ? layer.textOutlineColor : layer.imageOutlineColor) ?? (text ? "#000000" : "#ffffff");
  return (
    <EditorPopover title="الإطار" active={width > 0} icon={<SquareDashed size={14} />} width={236}>
      <Row label="اللون">
        <ColorButton
          value={color}
          onChange={(c) => update(text ? { textOutlineColor: c } : { imageOutlineColor: c })}
        />
      </Row>
      <Row label="السماكة">
        <NumberStepper
          value={width}
          min={0}
          max={40}
          suffix="px"
          label="السماكة"
          onChange={(v) => update(text ? { textOutlineWidth: v } : { imageOutlineWidth: v })}
        />
      </Row>
      {text && width > 0 && (
        <Row label="الموضع">
          <div className="w-32">
            <SegmentedControl
              value={layer.textOutlinePosition ?? "outside"}
              options={[
                { value: "outside", label: "خارج" },
                { value: "center", label: "وسط" },
                { value: "inside", label: "داخل" },
              ]}
              onChange={(p) => update({ textOutlinePosition: p })}
            />
          </div>
        </Row>
      )}
    </EditorPopover>
  );
}

function ShadowPopover({ layer, update }: { layer: TemplateLayer; update: Update }) {
  const kind = layer.type === "text" ? "text" : "image";
  const p = shadowPatch(layer, kind, {});
  const [color, x, y, blur] =
    kind === "text"
      ? [p.textShadowColor!, p.textShadowOffsetX!, p.textShadowOffsetY!, p.textShadowBlur!]
      : [p.imageShadowColor!, p.imageShadowOffsetX!, p.imageShadowOffsetY!, p.imageShadowBlur!];
  const set = (change: Partial<{ color: string; x: number; y: number; blur: number }>) =>
    update(shadowPatch(layer, kind, change));
  return (
    <EditorPopover title="الظل" active={x !== 0 || y !== 0 || blur !== 0} icon={<Square size={14} />} width={236}>
      <Row label="اللون">
        <ColorButton value={color.startsWith("#") ? color : "#000000"} onChange={(c) => set({ color: c })} />
      </Row>
      <Row label="أفقي">
        <NumberStepper value={x} min={-100} max={100} suffix="px" label="أفقي" onChange={(v) => set({ x: v })} />
      </Row>
      <Row label="عمودي">
        <NumberStepper value={y} min={-100} max={100} suffix="px" label="عمودي" onChange={(v) => set({ y: v })} />
      </Row>
      <Row label="تمويه">
        <NumberStepper value={blur} min={0} max={100} suffix="px" label="تمويه" onChange={(v) => set({ blur: v })} />
      </Row>
    </EditorPopover>
  );
}
