// One layer's box on the editor canvas: its content drawn by the output's renderers, the
// selection outline, the resize and rotation handles and the in-place text area.
import { useEffect, useRef, type CSSProperties, type PointerEvent as ReactPointerEvent } from "react";
import { ImageIcon } from "lucide-react";
import type { TemplateLayer } from "../content/model";
import { holdEditUntilFlush } from "../content/persistence/saver";
import { ShapeView, VideoPlaceholder, VideoView } from "../render/layers";
import { TEXT_LINE_HEIGHT } from "../render/fitText";
import { fontStackForLayer } from "../render/layerText";
import { imageLookStyle, planBoxStyle, textLookStyle } from "../render/layerStyle";
import type { PlannedLayer } from "../render/layerPlan";
import { editorLayerText, EMPTY_TEXT_HINT, type SampleTexts } from "./canvasModel";
import type { Handle } from "./editing";

/** A planned layer without the layer itself, which the editor holds beside it. */
type Planned = DistributiveOmit<PlannedLayer, "layer">;
type DistributiveOmit<T, K extends keyof T> = T extends unknown ? Omit<T, K> : never;

export interface EditorCanvasLayerProps {
  layer: TemplateLayer;
  /** What the layer draws: its box, look and size by the one plan. */
  planned: Planned;
  selected: boolean;
  zoom: number;
  sx: number;
  sy: number;
  samples: SampleTexts;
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
  const line = layer.type === "shape" && layer.shapeKind === "line";
  const handles = line ? (["l", "r"] as Handle[]) : CORNERS;

  const box: CSSProperties = {
    ...planBoxStyle(props.planned.box, sx, sy),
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
  const { planned: p, s } = props;
  switch (p.kind) {
    case "text":
      return <TextContent {...props} planned={p} />;
    case "image":
      return p.url ? (
        <div style={{ width: "100%", height: "100%", display: "flex", alignItems: "center", justifyContent: "center" }}>
          <img src={p.url} alt="" draggable={false} style={imageLookStyle(p.look, s)} />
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
    case "shape":
      return <ShapeView look={p.look} scale={s} />;
    case "video":
      return p.url ? <VideoView url={p.url} look={p.look} /> : <VideoPlaceholder />;
  }
}

function TextContent(props: EditorCanvasLayerProps & { s: number; planned: Extract<Planned, { kind: "text" }> }) {
  const { layer, s, editing, planned } = props;
  const text = editorLayerText(layer, props.samples);
  const style: CSSProperties = {
    ...textLookStyle(planned.look, planned.size, s),
    width: "100%",
    height: "100%",
    userSelect: "none",
  };
  if (editing && !layer.isDynamic) return <InPlaceText {...props} size={planned.size * s} />;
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
