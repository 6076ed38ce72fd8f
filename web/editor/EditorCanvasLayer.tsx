// One layer's box on the editor canvas: its content drawn by the output's renderers, the
// selection outline, the resize and rotation handles and the in-place text area.
import { useEffect, useRef, type CSSProperties, type PointerEvent as ReactPointerEvent } from "react";
import { ImageIcon } from "lucide-react";
import type { LayerFontSizes, TemplateLayer } from "../content/model";
import { holdEditUntilFlush } from "../content/persistence/saver";
import { ShapeLayer, VideoLayer, VideoPlaceholder } from "../render/layers";
import { TEXT_LINE_HEIGHT } from "../render/fitText";
import { fontStackForLayer } from "../render/layerText";
import { imageElementStyle, textLayerStyle } from "../render/layerStyle";
import { editorFontSize, editorLayerText, EMPTY_TEXT_HINT, type SampleTexts } from "./canvasModel";
import { DEFAULT_BOX, type Handle } from "./editing";

const meaningful = (...values: unknown[]) => values.some((v) => v !== undefined && v !== null && v !== "" && v !== 0);

export interface EditorCanvasLayerProps {
  layer: TemplateLayer;
  selected: boolean;
  zoom: number;
  sx: number;
  sy: number;
  samples: SampleTexts;
  measured: LayerFontSizes;
  autoFit: boolean;
  fontDelta: number;
  editing: boolean;
  onStartDrag(e: ReactPointerEvent, mods: { additive: boolean; alt: boolean }): void;
  onStartResize(e: ReactPointerEvent, handle: Handle): void;
  onStartRotate(e: ReactPointerEvent): void;
  onRequestEdit(): void;
  onCommitText(text: string): void;
}

const CORNERS: Handle[] = ["tl", "tr", "bl", "br"];

function handlePlace(h: Handle, z: number): CSSProperties {
  const off = -6 / z - 6 / z; // centred 6 px outside the edge
  const size = 12 / z;
  const style: CSSProperties = { position: "absolute", width: size, height: size };
  if (h === "l" || h === "r") {
    style.top = `calc(50% - ${size / 2}px)`;
    style[h === "l" ? "left" : "right"] = off;
    return style;
  }
  style[h[0] === "t" ? "top" : "bottom"] = off;
  style[h[1] === "l" ? "left" : "right"] = off;
  return style;
}

function rotatePlace(h: Handle, z: number): CSSProperties {
  const size = 20 / z;
  const off = -18 / z - size / 2;
  const style: CSSProperties = { position: "absolute", width: size, height: size };
  if (h === "l" || h === "r") {
    style.top = `calc(50% - ${size / 2}px)`;
    style[h === "l" ? "left" : "right"] = off - 12 / z;
    return style;
  }
  style[h[0] === "t" ? "top" : "bottom"] = off;
  style[h[1] === "l" ? "left" : "right"] = off;
  return style;
}

const RESIZE_CURSOR: Record<Handle, string> = {
  tl: "nwse-resize",
  br: "nwse-resize",
  tr: "nesw-resize",
  bl: "nesw-resize",
  l: "ew-resize",
  r: "ew-resize",
};

export function EditorCanvasLayer(props: EditorCanvasLayerProps) {
  const { layer, selected, zoom: z, sx, sy } = props;
  const s = Math.min(sx, sy);
  const x = layer.x ?? DEFAULT_BOX.x;
  const y = layer.y ?? DEFAULT_BOX.y;
  const w = layer.w ?? DEFAULT_BOX.w;
  const h = layer.h ?? DEFAULT_BOX.h;
  const line = layer.type === "shape" && layer.shapeKind === "line";
  const handles = line ? (["l", "r"] as Handle[]) : CORNERS;

  const box: CSSProperties = {
    position: "absolute",
    left: x * sx,
    top: y * sy,
    width: w * sx,
    height: h * sy,
    transform: layer.rotation ? `rotate(${layer.rotation}deg)` : undefined,
    outline: selected ? `${2 / z}px solid hsl(var(--primary))` : undefined,
    cursor: layer.locked ? "default" : "move",
    pointerEvents: layer.locked ? "none" : undefined,
  };

  return (
    <div
      data-editor-layer={layer.id}
      data-selected={selected ? "" : undefined}
      style={box}
      onPointerDown={(e) => {
        if (layer.locked || e.button !== 0) return;
        e.stopPropagation();
        props.onStartDrag(e, { additive: e.shiftKey || e.ctrlKey || e.metaKey, alt: e.altKey });
      }}
      onDoubleClick={(e) => {
        if (layer.type !== "text" || layer.locked) return;
        e.stopPropagation();
        props.onRequestEdit();
      }}
    >
      <LayerContent {...props} s={s} />
      {selected &&
        !layer.locked &&
        handles.map((hd) => (
          <span key={`rot-${hd}`}>
            <span
              data-rotate-handle={hd}
              style={{ ...rotatePlace(hd, z), cursor: "grab" }}
              onPointerDown={(e) => {
                e.stopPropagation();
                props.onStartRotate(e);
              }}
            />
            <span
              data-resize-handle={hd}
              style={{
                ...handlePlace(hd, z),
                borderRadius: "50%",
                background: "#fff",
                border: `${1.5 / z}px solid hsl(var(--primary))`,
                boxSizing: "border-box",
                cursor: RESIZE_CURSOR[hd],
              }}
              onPointerDown={(e) => {
                e.stopPropagation();
                props.onStartResize(e, hd);
              }}
            />
          </span>
        ))}
    </div>
  );
}

function LayerContent(props: EditorCanvasLayerProps & { s: number }) {
  const { layer, s } = props;
  switch (layer.type) {
    case "text":
      return <TextContent {...props} />;
    case "image": {
      const shadowed = meaningful(
        layer.imageShadowColor,
        layer.imageShadowOffsetX,
        layer.imageShadowOffsetY,
        layer.imageShadowBlur,
      );
      const outlined = (layer.imageOutlineWidth ?? 0) > 0;
      return layer.imageUrl ? (
        <div style={{ width: "100%", height: "100%", display: "flex", alignItems: "center", justifyContent: "center" }}>
          <img src={layer.imageUrl} alt="" draggable={false} style={imageElementStyle(layer, s, shadowed, outlined)} />
        </div>
      ) : (
        <div
          data-image-placeholder=""
          style={{
            width: "100%",
            height: "100%",
            border: "2px dashed rgba(255,255,255,0.3)",
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            color: "rgba(255,255,255,0.4)",
            boxSizing: "border-box",
          }}
        >
          <ImageIcon size={Math.max(24, 64 * s)} />
        </div>
      );
    }
    case "shape":
      return <ShapeLayer layer={layer} scale={s} />;
    case "video":
      return layer.videoUrl ? <VideoLayer layer={layer} /> : <VideoPlaceholder />;
    default:
      return null;
  }
}

function TextContent(props: EditorCanvasLayerProps & { s: number }) {
  const { layer, s, editing } = props;
  const size = editorFontSize(layer, props.measured, props.autoFit, props.fontDelta);
  const shadowed = meaningful(
    layer.textShadowColor,
    layer.textShadowOffsetX,
    layer.textShadowOffsetY,
    layer.textShadowBlur,
  );
  const text = editorLayerText(layer, props.samples);
  const style: CSSProperties = {
    ...textLayerStyle(layer, size, s, shadowed),
    width: "100%",
    height: "100%",
    userSelect: "none",
  };
  if (editing && !layer.isDynamic) return <InPlaceText {...props} size={size * s} />;
  return (
    <div style={style}>
      <div style={text ? undefined : { opacity: 0.3 }}>{text || EMPTY_TEXT_HINT}</div>
    </div>
  );
}

function InPlaceText(props: EditorCanvasLayerProps & { size: number }) {
  const { layer, size, onCommitText } = props;
  const ref = useRef<HTMLTextAreaElement>(null);
  const committed = useRef(false);
  const commit = useRef(() => {});
  commit.current = () => {
    if (committed.current || !ref.current) return;
    committed.current = true;
    onCommitText(ref.current.value);
  };
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
    // A close of the program while typing must keep the text: commit before the save flush.
    return holdEditUntilFlush(() => commit.current());
  }, []);
  return (
    <textarea
      ref={ref}
      data-inplace-editor=""
      defaultValue={layer.staticText ?? ""}
      dir="rtl"
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === "Escape") ref.current?.blur();
      }}
      onBlur={() => commit.current()}
      style={{
        width: "100%",
        height: "100%",
        background: "transparent",
        border: "2px dashed hsl(var(--primary))",
        outline: "none",
        padding: 0,
        resize: "none",
        fontFamily: fontStackForLayer(layer),
        fontWeight: layer.fontWeight ?? "bold",
        fontStyle: layer.fontStyle ?? "normal",
        color: layer.color ?? "#ffffff",
        textAlign: layer.textAlign ?? "center",
        lineHeight: TEXT_LINE_HEIGHT,
        fontSize: size,
        boxSizing: "border-box",
      }}
    />
  );
}
