// A template's background layer as CSS, for every place that draws one. The places differ on
// purpose in a few rules (what an unknown or absent type paints, what a video shows when no
// player is drawn); each passes its own rules.
import type { CSSProperties } from "react";
import type { TemplateLayer } from "../content/model";
import { drawablePicture } from "../content/bitmapBound";

export const VIDEO_PLACEHOLDER_GRADIENT = "linear-gradient(135deg, #1a1a2e, #16213e, #0f3460)";

/**
 * A CSS url() of an address. A quote, backslash or line break in a file name is percent-encoded:
 * it can neither end the string nor reach the loader as a path separator or a dropped character.
 */
export function cssUrl(url: string): string {
  return `url("${url.replace(/["\\\n\r]/g, (c) => encodeURIComponent(c))}")`;
}

export interface BackgroundRules {
  /** Painted for a type this drawing does not paint itself (and for an absent one, see below). */
  other: string;
  /** An absent `bgType` is a colour layer; else it takes `other`. */
  absentIsColor?: boolean;
  /** What a video background paints here when the caller draws no player or still over it. */
  video?: string;
  /** The colour under a background image (the style form only). */
  underImage?: string;
}

/** The live output page and the pages that copy its drawing (drawing stage, template editor). */
export const CANVAS_BACKGROUND: BackgroundRules = { other: "#000", underImage: "#000" };
/** The content library's slide tiles. */
export const TILE_BACKGROUND: BackgroundRules = { other: "#111" };
/** The outputs panel's template swatches. */
export const SWATCH_BACKGROUND: BackgroundRules = {
  other: "#000",
  absentIsColor: true,
  video: VIDEO_PLACEHOLDER_GRADIENT,
};

type BackgroundFields = Pick<TemplateLayer, "bgType" | "bgColor" | "bgGradientFrom" | "bgGradientTo" | "bgUrl">;

function kindOf(layer: BackgroundFields, rules: BackgroundRules): string | undefined {
  return layer.bgType ?? (rules.absentIsColor ? "color" : undefined);
}

/** The background as one CSS `background` value. */
export function backgroundCss(layer: BackgroundFields, rules: BackgroundRules): string {
  switch (kindOf(layer, rules)) {
    case "color":
      return layer.bgColor || "#000";
    case "gradient":
      return `linear-gradient(135deg, ${layer.bgGradientFrom || "#000"}, ${layer.bgGradientTo || "#333"})`;
    case "image": {
      const url = drawablePicture(layer.bgUrl);
      return url ? `${cssUrl(url)} center/cover no-repeat` : "#111";
    }
    case "video":
      return rules.video ?? rules.other;
    default:
      return rules.other;
  }
}

/** The background as a style; an image covers, centred, not repeated, over `underImage`. */
export function backgroundStyle(layer: BackgroundFields | undefined, rules: BackgroundRules): CSSProperties {
  if (!layer) return { background: rules.other };
  const url = drawablePicture(layer.bgUrl);
  if (kindOf(layer, rules) === "image" && url)
    return {
      backgroundColor: rules.underImage,
      backgroundImage: cssUrl(url),
      backgroundSize: "cover",
      backgroundPosition: "center",
      backgroundRepeat: "no-repeat",
    };
  return { background: backgroundCss(layer, rules) };
}
