// What a template draws, every decision made once: the background, then the layers in draw order,
// each with its box (its kind's default applied), rotation and look, in design pixels. The output
// canvas (and the console's preview through it), the slide tiles, the template editor's canvas, the
// drawing stage and the remote screen's markup each write this plan in their own units and decide
// nothing about a layer themselves, so that every screen shows the same slide.
//
// Where the drawings once differed, the output page's rules hold: it is what the congregation sees.
// `web/shell/sameSlide.test.tsx` draws one template through every drawing and holds them together.
import type { LayerFontSizes, Template, TemplateLayer } from "../content/model";
import { drawablePicture } from "../content/bitmapBound";
import { layerTextOf, type LayerTexts } from "./layerText";
import {
  imageLook,
  LAYER_BOX_DEFAULTS,
  layerFontSize,
  layerVisibleIn,
  textLook,
  textShadowed,
  videoLook,
  type ImageLook,
  type LayerBoxDefault,
  type TextLook,
  type VideoLook,
} from "./layerStyle";

/** A layer's place, size and rotation in design pixels. */
export interface PlanBox {
  x: number;
  y: number;
  w: number;
  h: number;
  rotation: number;
}

interface PlannedBase {
  id: string;
  /** The layer as merged, for what a drawing does beside drawing it (handles, selection, keys). */
  layer: TemplateLayer;
  box: PlanBox;
}

export interface PlannedText extends PlannedBase {
  kind: "text";
  /** Shows the live text (it changes with the slide and takes the transition). */
  dynamic: boolean;
  text: string;
  /** Font size in design pixels. */
  size: number;
  look: TextLook;
}

export interface PlannedImage extends PlannedBase {
  kind: "image";
  /** Empty only where the plan keeps layers without media (the editor's placeholders). */
  url: string;
  look: ImageLook;
}

export interface PlannedVideo extends PlannedBase {
  kind: "video";
  url: string;
  look: VideoLook;
}

/** The shapes a layer is drawn as. A line is a box whose height is its thickness. */
export type ShapeForm = "ellipse" | "triangle" | "box";

export interface ShapeLook {
  /** The kind as chosen, a missing one taking the default. */
  shapeKind: string;
  form: ShapeForm;
  fill: string;
  /** A triangle filled with a gradient is drawn clipped, with no border. */
  clipped: boolean;
  /** A border inside the box, only with a width above 0. */
  border?: { width: number; colour: string };
  opacity: number;
}

export interface PlannedShape extends PlannedBase {
  kind: "shape";
  look: ShapeLook;
}

export type PlannedLayer = PlannedText | PlannedImage | PlannedVideo | PlannedShape;

export interface LayerPlan {
  /** The first visible background layer; each drawing writes it by its own background rules. */
  background?: TemplateLayer;
  /** Back to front. */
  layers: PlannedLayer[];
}

export interface PlanInput extends LayerTexts {
  /** The template after the language merge. */
  template: Template | null;
  /** The preset's visibility; a layer without an entry keeps its own flag. */
  layerVisibility?: Record<string, boolean>;
  /** Fitted sizes; used only where auto-fit is on. */
  fontSizes?: LayerFontSizes;
  fontAutoScale?: boolean;
  fontDelta?: number;
}

export interface PlanOptions {
  /** Keeps image and video layers without an address (the editor draws placeholders for them). */
  keepEmptyMedia?: boolean;
  /** The font stack of a text layer where a drawing has fonts of its own (the remote screen). */
  fontStack?: (layer: TemplateLayer) => string;
}

/** The box of a layer: its own place and size, its kind's default where it leaves them out. */
export function planBox(layer: TemplateLayer): PlanBox {
  const d: LayerBoxDefault =
    LAYER_BOX_DEFAULTS[layer.type as keyof typeof LAYER_BOX_DEFAULTS] ?? LAYER_BOX_DEFAULTS.text;
  // A value that is no number (a hand-edited file) takes the default, as an absent one does.
  const at = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
  return {
    x: at(layer.x, d.x),
    y: at(layer.y, d.y),
    w: at(layer.w, d.w),
    h: at(layer.h, d.h),
    rotation: at(layer.rotation, 0),
  };
}

const TRIANGLE = "triangle";

/**
 * A shape's look. A shape without a kind is a circle, its border black: the layer renderers'
 * rule, which the live windows follow (the remote screen drew a rectangle with a transparent
 * border). A line fills its box, whose height is the line's thickness: a new line (600 × 12, white,
 * border width 0) is a white 12-pixel bar, as the live windows draw it (the remote screen drew a
 * 4-unit bar in the border colour).
 */
export function shapeLook(layer: TemplateLayer): ShapeLook {
  const shapeKind = layer.shapeKind ?? "circle";
  const fill = layer.fill ?? "#ffffff";
  const width = typeof layer.strokeWidth === "number" && Number.isFinite(layer.strokeWidth) ? layer.strokeWidth : 0;
  const clipped = shapeKind === TRIANGLE && fill.includes("gradient");
  const form: ShapeForm = shapeKind === "circle" ? "ellipse" : shapeKind === TRIANGLE ? "triangle" : "box";
  const look: ShapeLook = {
    shapeKind,
    form,
    fill,
    clipped,
    opacity: (typeof layer.opacity === "number" && Number.isFinite(layer.opacity) ? layer.opacity : 100) / 100,
  };
  if (width > 0 && !clipped) look.border = { width, colour: layer.strokeColor ?? "#000000" };
  return look;
}

/**
 * The plan of one template. Layers are drawn from the last listed to the first, so the first of
 * the list is in front, and background layers behind all others.
 */
export function layerPlan(input: PlanInput, options: PlanOptions = {}): LayerPlan {
  const template = input.template;
  if (!template) return { layers: [] };
  const visible = template.layers.filter(layerVisibleIn(input.layerVisibility));
  const plan: LayerPlan = { layers: [] };
  const background = visible.find((l) => l.type === "background");
  if (background) plan.background = background;
  const autoFit = input.fontAutoScale !== false;
  const fitted = input.fontSizes ?? {};
  const delta = input.fontDelta ?? 0;
  for (let i = visible.length - 1; i >= 0; i--) {
    const layer = visible[i];
    const base = { id: layer.id, layer, box: planBox(layer) };
    switch (layer.type) {
      case "text": {
        // Any shadow field set draws a shadow, the others at their defaults: a layer that set only
        // an offset shows it (the tile once needed a colour, the editor a non-zero value).
        const look = textLook(layer, textShadowed(layer), options.fontStack?.(layer));
        plan.layers.push({
          ...base,
          kind: "text",
          dynamic: !!layer.isDynamic,
          text: layerTextOf(layer, input),
          size: layerFontSize(layer, fitted, autoFit, delta),
          look,
        });
        break;
      }
      case "image":
        if (layer.imageUrl || options.keepEmptyMedia)
          plan.layers.push({
            ...base,
            kind: "image",
            url: drawablePicture(layer.imageUrl ?? ""),
            look: imageLook(layer),
          });
        break;
      case "video":
        if (layer.videoUrl || options.keepEmptyMedia)
          plan.layers.push({ ...base, kind: "video", url: layer.videoUrl ?? "", look: videoLook(layer) });
        break;
      case "shape":
        plan.layers.push({ ...base, kind: "shape", look: shapeLook(layer) });
        break;
      default:
        break;
    }
  }
  return plan;
}
