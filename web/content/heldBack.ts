// A template drawn without its pictures and videos. When a page's process was lost soon after its
// load, the host loads it again held back: the console without drawing the scene it was drawing,
// an output without its template's pictures and videos. Every layer keeps its place (the editor
// draws the blanked ones as placeholders, so the operator can find and remove the one at fault);
// nothing of the template itself changes, so the data folder keeps it whole.
import type { Template, TemplateLayer } from "./model";

/** Why the host held the page back: its memory ran out, it crashed, or it stopped answering. */
export type LossCause = "memory" | "crash" | "stopped";

/** The console page's query word the host sets on a load held back. */
export const HELD_BACK_QUERY = "heldBack";
/** The output page's query word for a load without its template's pictures and videos. */
export const REDUCED_QUERY = "reduced";

export function lossCauseOf(value: string | null | undefined): LossCause | null {
  return value === "memory" || value === "crash" || value === "stopped" ? value : null;
}

/**
 * The console's hold: the scene and template it was drawing when its page was lost. Unpinned
 * (null ids) until the saved files are read: until then the active scene's template, whatever it
 * turns out to be, is the one held back.
 */
export interface HeldBack {
  why: LossCause;
  presetId: string | null;
  templateId: string | null;
}

function blanked(layer: TemplateLayer): TemplateLayer {
  if (layer.type === "image" && layer.imageUrl) return { ...layer, imageUrl: "" };
  if (layer.type === "video" && layer.videoUrl) return { ...layer, videoUrl: "" };
  if (layer.type === "background" && (layer.bgType === "image" || layer.bgType === "video") && layer.bgUrl)
    return { ...layer, bgUrl: "" };
  return layer;
}

// Keyed by the template object: a drawing that asks again in every render gets the same copy, so
// its memos hold.
const copies = new WeakMap<Template, Template>();

/** The template with every picture and video address blanked, the default screen's too. */
export function withoutPicturesAndVideos(template: Template): Template {
  const known = copies.get(template);
  if (known) return known;
  const copy: Template = { ...template, defaultImageUrl: "", layers: template.layers.map(blanked) };
  copies.set(template, copy);
  return copy;
}
