// The layer decisions every canvas shares: visibility, the language merge, auto-fit and font
// sizes, the text, image and video looks and the box defaults. The output canvas, the console's
// preview, the drawing stage, the template editor and the remote screen's markup draw their
// layers through them, each in its own units.
import { useEffect, useMemo, useState, type CSSProperties } from "react";
import { VIDEO_EXTENSIONS, type LayerFontSizes, type Template, type TemplateLayer } from "../content/model";
import { fitInputsKey, isAutoFitLayer, measureAutoFitSize, TEXT_LINE_HEIGHT, verticalAlignToJustify } from "./fitText";
import {
  applyLanguageMerge,
  DEFAULT_TEXT_BOX,
  fontStackForLayer,
  layerTextOf,
  mergesMissingLanguage,
  type LayerTexts,
} from "./layerText";
import { recordSpan } from "./timing";
import type { CanvasContent } from "./payload";
import { textOutline, type TextOutline } from "./transitions";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../content/store/defaults";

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

/**
 * The fitted size, in design pixels, of each auto-fit text layer that has text, measured for the
 * text the layer shows (`layerTextOf`: a "next" layer its own next text). Every drawing takes its
 * sizes from here (the output canvas and the console's preview through it, the drawing stage, the
 * remote screen's frames and the editor), so a layer is one size on every screen; only the library
 * tile keeps its thumbnail fit. Auto-fit off measures nothing.
 */
export function measureTemplateSizes(
  template: Pick<Template, "layers"> | null,
  c: LayerTexts & { fontAutoScale?: boolean; layerVisibility?: Record<string, boolean> },
  visible: (layer: TemplateLayer) => boolean = layerVisibleIn(c.layerVisibility),
): LayerFontSizes {
  const sizes: LayerFontSizes = {};
  if (!template || c.fontAutoScale === false) return sizes;
  for (const layer of template.layers) {
    if (!visible(layer) || !isAutoFitLayer(layer)) continue;
    const text = layerTextOf(layer, c);
    if (!text) continue;
    sizes[layer.id] = measureAutoFitSize(text, layer);
  }
  return sizes;
}

/**
 * `measureTemplateSizes` of a prepared template during render, so the first painted frame already
 * has the fitted sizes; measured again only when the texts' fitting inputs, the texts or the fonts
 * change (a moved layer or a timer tick measures nothing). `span` names a User Timing measure of
 * each measuring (read by the benchmarks).
 */
export function useTemplateSizes(
  prepared: Template | null,
  c: LayerTexts & { fontAutoScale?: boolean; layerVisibility?: Record<string, boolean> },
  { span }: { span?: string } = {},
): LayerFontSizes {
  const fontsGen = useFontsGeneration();
  const fitKey = prepared ? fitInputsKey(prepared.layers, mergesMissingLanguage(prepared)) : null;
  const liturgyKey = JSON.stringify(c.liturgyContents ?? null);
  const visibilityKey = JSON.stringify(c.layerVisibility ?? {});
  return useMemo(
    () => {
      const started = performance.now();
      const sizes = measureTemplateSizes(prepared, c);
      if (span) recordSpan(span, started);
      return sizes;
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed by the fitting inputs and the texts, compared by value
    [
      fitKey,
      c.content,
      c.nextContent,
      c.prevContent,
      c.verseReference,
      liturgyKey,
      visibilityKey,
      c.fontAutoScale,
      fontsGen,
      span,
    ],
  );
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

/** The design size of a text layer: its fitted size where fitting is on and it was measured, else
 *  its own size, a dynamic layer's moved by the preset's delta and never below 8. */
export function layerFontSize(
  layer: TemplateLayer,
  fitted: LayerFontSizes,
  autoFit: boolean,
  fontDelta: number,
): number {
  const m = fitted[layer.id];
  if (isAutoFitLayer(layer) && autoFit && m !== undefined) return m;
  return layer.isDynamic ? Math.max(8, (layer.fontSize ?? 72) + fontDelta) : (layer.fontSize ?? 72);
}

/** The output's rule for a text shadow: any of the layer's shadow fields is set. */
export function textShadowed(layer: TemplateLayer): boolean {
  return (
    layer.textShadowColor !== undefined ||
    layer.textShadowOffsetX !== undefined ||
    layer.textShadowOffsetY !== undefined ||
    layer.textShadowBlur !== undefined
  );
}

/** A drop shadow in design pixels. */
export interface Shadow {
  x: number;
  y: number;
  blur: number;
  colour: string;
}

/** A text layer's look in design pixels, for each drawing to write in its own units. */
export interface TextLook {
  justify: "flex-start" | "flex-end" | "center";
  fontFamily: string;
  fontWeight: string;
  fontStyle: string;
  color: string;
  textAlign: string;
  direction: "rtl" | "ltr";
  lineHeight: number;
  outline?: TextOutline;
  shadow?: Shadow;
}

/** What a text shadow takes for the fields a layer leaves out (the editor's popover shows these). */
export const TEXT_SHADOW_DEFAULT: Shadow = { x: 0, y: 2, blur: 4, colour: "rgba(0,0,0,0.8)" };
/** What an image shadow takes for the fields a layer leaves out. */
export const IMAGE_SHADOW_DEFAULT: Shadow = { x: 4, y: 4, blur: 8, colour: "rgba(0,0,0,0.6)" };

export function textLook(layer: TemplateLayer, shadowed: boolean, fontFamily = fontStackForLayer(layer)): TextLook {
  const look: TextLook = {
    justify: verticalAlignToJustify(layer.textVerticalAlign),
    fontFamily,
    fontWeight: layer.fontWeight ?? "bold",
    fontStyle: layer.fontStyle ?? "normal",
    color: layer.color ?? "#ffffff",
    textAlign: layer.textAlign ?? "center",
    // English reads left to right: laid out right to left, its closing full stop leads the line
    direction: layer.liturgyLanguage === "english" ? "ltr" : "rtl",
    lineHeight: TEXT_LINE_HEIGHT,
  };
  const outline = textOutline(layer.textOutlineWidth, layer.textOutlineColor, layer.textOutlinePosition);
  if (outline) look.outline = outline;
  if (shadowed)
    look.shadow = {
      x: layer.textShadowOffsetX ?? TEXT_SHADOW_DEFAULT.x,
      y: layer.textShadowOffsetY ?? TEXT_SHADOW_DEFAULT.y,
      blur: layer.textShadowBlur ?? TEXT_SHADOW_DEFAULT.blur,
      colour: layer.textShadowColor || TEXT_SHADOW_DEFAULT.colour,
    };
  return look;
}

/** A text look as a React style at font scale s (everything but its place). */
export function textLookStyle(look: TextLook, fontSize: number, s: number): CSSProperties {
  const { shadow, outline } = look;
  const style: CSSProperties = {
    display: "flex",
    flexDirection: "column",
    justifyContent: look.justify,
    fontFamily: look.fontFamily,
    fontWeight: look.fontWeight,
    fontStyle: look.fontStyle,
    color: look.color,
    textAlign: look.textAlign as CSSProperties["textAlign"],
    direction: look.direction,
    whiteSpace: "pre-line",
    lineHeight: look.lineHeight,
    fontSize: fontSize * s,
    textShadow: shadow ? `${shadow.x * s}px ${shadow.y * s}px ${shadow.blur * s}px ${shadow.colour}` : undefined,
  };
  if (outline) {
    style.WebkitTextStroke = `${outline.stroke * s}px ${outline.colour}`;
    if (outline.paintOrder) style.paintOrder = outline.paintOrder;
  }
  return style;
}

/** An image layer's look in design pixels. */
export interface ImageLook {
  fit: string;
  opacity: number;
  shadow?: Shadow;
  outline?: { width: number; colour: string };
}

/** The output's rule: a shadow where the layer has a shadow colour, an outline where it has a width. */
export function imageLook(
  layer: TemplateLayer,
  shadowed = !!layer.imageShadowColor,
  outlined = !!layer.imageOutlineWidth,
): ImageLook {
  const look: ImageLook = { fit: layer.imageFit ?? "contain", opacity: (layer.imageOpacity ?? 100) / 100 };
  if (shadowed)
    look.shadow = {
      x: layer.imageShadowOffsetX ?? IMAGE_SHADOW_DEFAULT.x,
      y: layer.imageShadowOffsetY ?? IMAGE_SHADOW_DEFAULT.y,
      blur: layer.imageShadowBlur ?? IMAGE_SHADOW_DEFAULT.blur,
      colour: layer.imageShadowColor || IMAGE_SHADOW_DEFAULT.colour,
    };
  if (outlined) look.outline = { width: layer.imageOutlineWidth ?? 0, colour: layer.imageOutlineColor || "#ffffff" };
  return look;
}

/** An image look as the picture's React style at font scale s. */
export function imageLookStyle(look: ImageLook, s: number): CSSProperties {
  const { shadow, outline } = look;
  return {
    width: "100%",
    height: "100%",
    display: "block",
    objectFit: look.fit as CSSProperties["objectFit"],
    opacity: look.opacity,
    filter: shadow
      ? `drop-shadow(${shadow.x * s}px ${shadow.y * s}px ${shadow.blur * s}px ${shadow.colour})`
      : undefined,
    outline: outline ? `${outline.width * s}px solid ${outline.colour}` : undefined,
  };
}

/** A video layer's look: fit, opacity, looping and sound. */
export interface VideoLook {
  fit: string;
  opacity: number;
  loop: boolean;
  muted: boolean;
}

export function videoLook(layer: TemplateLayer): VideoLook {
  return {
    fit: layer.videoFit ?? "cover",
    opacity: (layer.videoOpacity ?? 100) / 100,
    loop: layer.videoLoop !== false,
    muted: layer.videoMuted !== false,
  };
}

/** A layer's default place and size, for a layer that leaves them out. */
export interface LayerBoxDefault {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The box of a layer of each kind that leaves its place and size out. */
export const LAYER_BOX_DEFAULTS = {
  text: DEFAULT_TEXT_BOX,
  image: { x: 0, y: 0, w: 200, h: 200 },
  shape: { x: 0, y: 0, w: 400, h: 400 },
  video: { x: 0, y: 0, w: DESIGN_WIDTH, h: DESIGN_HEIGHT },
} as const satisfies Record<string, LayerBoxDefault>;

/** A planned box as a React style on a canvas scaled sx × sy, rotated unless `rotated` is false. */
export function planBoxStyle(
  box: { x: number; y: number; w: number; h: number; rotation: number },
  sx = 1,
  sy = sx,
  { rotated = true }: { rotated?: boolean } = {},
): CSSProperties {
  const style: CSSProperties = {
    position: "absolute",
    left: box.x * sx,
    top: box.y * sy,
    width: box.w * sx,
    height: box.h * sy,
  };
  if (rotated) style.transform = box.rotation ? `rotate(${box.rotation}deg)` : undefined;
  return style;
}
