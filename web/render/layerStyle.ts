// The layer decisions every canvas shares: visibility, the language merge, auto-fit sizes and
// the text and image looks. The output canvas, the console's preview, the drawing stage and the
// template editor draw their layers through them.
import { useEffect, useState, type CSSProperties } from "react";
import { VIDEO_EXTENSIONS, type LayerFontSizes, type Template, type TemplateLayer } from "../content/model";
import { isAutoFitLayer, measureAutoFitSize, TEXT_LINE_HEIGHT, verticalAlignToJustify } from "./fitText";
import { applyLanguageMerge, fontStackForLayer, layerTextOf } from "./layerText";
import type { CanvasContent } from "./payload";
import { textOutlineStyle } from "./transitions";

// The extension ends the path: the end of the text, a query or a fragment follows it.
const VIDEO_EXT = new RegExp(`\\.(${VIDEO_EXTENSIONS.join("|")})([?#].*)?$`, "i");
export const isVideoAddress = (url: string) => VIDEO_EXT.test(url);

/** The layer's visibility: the preset's entry for it when there is one, else its own flag. */
export function layerVisibleIn(visibility: Record<string, boolean> | undefined) {
  return (layer: TemplateLayer) => {
    const own = visibility?.[layer.id];
    return typeof own === "boolean" ? own : layer.visible;
  };
}

/** The template as drawn: the language merge applied with the preset's visibility. */
export function prepareTemplate(
  content: Pick<CanvasContent, "template" | "liturgyContents" | "content"> & {
    layerVisibility?: Record<string, boolean>;
  },
) {
  if (!content.template) return null;
  return applyLanguageMerge(
    content.template,
    content.liturgyContents,
    layerVisibleIn(content.layerVisibility),
    content.content,
  );
}

/** Auto-fit sizes of the template's auto-fit text layers that have text. */
export function measureTemplateSizes(template: Template | null, c: CanvasContent): LayerFontSizes {
  const sizes: LayerFontSizes = {};
  if (!template || c.fontAutoScale === false) return sizes;
  const visible = layerVisibleIn(c.layerVisibility);
  for (const layer of template.layers) {
    if (!visible(layer) || !isAutoFitLayer(layer)) continue;
    const text = layerTextOf(layer, c);
    if (!text) continue;
    sizes[layer.id] = measureAutoFitSize(text, layer);
  }
  return sizes;
}

/** Re-measures once web fonts finish loading (the first measure may have used a fallback font). */
export function useFontsGeneration(): number {
  const [gen, setGen] = useState(0);
  useEffect(() => {
    const fonts = typeof document !== "undefined" ? document.fonts : undefined;
    if (!fonts?.addEventListener) return;
    const bump = () => setGen((g) => g + 1);
    fonts.addEventListener("loadingdone", bump);
    return () => fonts.removeEventListener("loadingdone", bump);
  }, []);
  return gen;
}

/** The text box's look (everything but its place): shared by every canvas that draws a text layer. */
export function textLayerStyle(layer: TemplateLayer, fontSize: number, s: number, shadowed: boolean): CSSProperties {
  return {
    display: "flex",
    flexDirection: "column",
    justifyContent: verticalAlignToJustify(layer.textVerticalAlign),
    fontFamily: fontStackForLayer(layer),
    fontWeight: layer.fontWeight ?? "bold",
    fontStyle: layer.fontStyle ?? "normal",
    color: layer.color ?? "#ffffff",
    textAlign: layer.textAlign ?? "center",
    direction: "rtl",
    whiteSpace: "pre-line",
    lineHeight: TEXT_LINE_HEIGHT,
    fontSize: fontSize * s,
    ...textOutlineStyle(layer.textOutlineWidth, layer.textOutlineColor, layer.textOutlinePosition, s),
    textShadow: shadowed
      ? `${(layer.textShadowOffsetX ?? 0) * s}px ${(layer.textShadowOffsetY ?? 2) * s}px ${(layer.textShadowBlur ?? 4) * s}px ${layer.textShadowColor || "rgba(0,0,0,0.8)"}`
      : undefined,
  };
}

/** An image layer's picture: fit, opacity, drop shadow and outline at font scale s. */
export function imageElementStyle(
  layer: TemplateLayer,
  s: number,
  shadowed: boolean,
  outlined: boolean,
): CSSProperties {
  return {
    width: "100%",
    height: "100%",
    display: "block",
    objectFit: layer.imageFit ?? "contain",
    opacity: (layer.imageOpacity ?? 100) / 100,
    filter: shadowed
      ? `drop-shadow(${(layer.imageShadowOffsetX ?? 4) * s}px ${(layer.imageShadowOffsetY ?? 4) * s}px ${(layer.imageShadowBlur ?? 8) * s}px ${layer.imageShadowColor || "rgba(0,0,0,0.6)"})`
      : undefined,
    outline: outlined
      ? `${(layer.imageOutlineWidth ?? 0) * s}px solid ${layer.imageOutlineColor || "#ffffff"}`
      : undefined,
  };
}

/** A layer's default place and size, for a layer that leaves them out. */
export interface LayerBoxDefault {
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * A layer's box on a canvas scaled sx × sy from the design space: its place and size (the
 * default's where the layer has none) and its rotation unless `rotated` is false.
 */
export function layerBox(
  layer: TemplateLayer,
  d: LayerBoxDefault,
  sx = 1,
  sy = sx,
  { rotated = true }: { rotated?: boolean } = {},
): CSSProperties {
  const box: CSSProperties = {
    position: "absolute",
    left: (layer.x ?? d.x) * sx,
    top: (layer.y ?? d.y) * sy,
    width: (layer.w ?? d.w) * sx,
    height: (layer.h ?? d.h) * sy,
  };
  if (rotated) box.transform = layer.rotation ? `rotate(${layer.rotation}deg)` : undefined;
  return box;
}
