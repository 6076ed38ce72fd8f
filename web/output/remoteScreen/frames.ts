// The web remote screen's pictures: each one self-contained HTML in the template's design space,
// scaled to the viewer's window, written from the frame input of `frameInput.ts`. The layer
// decisions (visibility, text, sizes, looks, boxes, background) are render's, as on the live
// windows; this file only writes them as markup. The viewer has none of our files or fonts, so
// built-in pictures point at the product site's copies and local videos travel as still images.
import type { TemplateLayer } from "../../content/model";
import { TEXT_LINE_HEIGHT } from "../../render/fitText";
import { fontStackFor, layerTextOf } from "../../render/layerText";
import type { MediaOverlay } from "../../render/payload";
import {
  imageLook,
  isVideoAddress,
  LAYER_BOX_DEFAULTS,
  layerBox,
  layerFontSize,
  layerVisibleIn,
  textLook,
  textShadowed,
  videoLook,
  type LayerBoxDefault,
  type Shadow,
} from "../../render/layerStyle";
import { backgroundCss, VIDEO_PLACEHOLDER_GRADIENT, type BackgroundRules } from "../../render/background";
import { mirrorImageUrl, type WebScreenFrameInput } from "./frameInput";

export interface WebScreenFrame {
  full: string;
  verse: string;
  frame: string;
  font: string | null;
}

export const WEB_SCREEN_COPTIC_FONT_STACK = '"CS Avva Shenouda", "CS New Athanasius", "Coptic", Tajawal, sans-serif';

export function designUnits(n: number): string {
  return `calc(var(--u) * ${n.toFixed(2)})`;
}

export function cssValue(value: string): string {
  return value.replace(/"/g, "'").replace(/[<>]/g, "");
}

/** One declaration; an empty value writes none, as a style object's empty value does. */
function declaration(name: string, value: string): string {
  return value === "" ? "" : `${name}:${cssValue(value)};`;
}

const shadowUnits = (d: Shadow) =>
  `${designUnits(d.x)} ${designUnits(d.y)} ${designUnits(d.blur)} ${cssValue(d.colour)}`;

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

export function isVideoUrl(url: string): boolean {
  return isVideoAddress(url) || url.startsWith("data:video/");
}

const COVER = "position:absolute;inset:0;width:100%;height:100%;object-fit:cover;display:block;";

export function webScreenCoverMedia(url: string): string {
  const src = escapeHtml(url);
  return isVideoUrl(url)
    ? `<video src="${src}" autoplay muted loop playsinline style="${COVER}"></video>`
    : `<img src="${src}" alt="" style="${COVER}">`;
}

const VERSE_OPEN = '<div id="verse-container" style="position:absolute;inset:0;">';

function shell(input: Pick<WebScreenFrameInput, "canvasW" | "canvasH">, background: string, inner: string): string {
  const W = input.canvasW;
  const H = input.canvasH;
  return (
    `<div id="zm-remote" style="position:fixed;inset:0;margin:0;background:#000;overflow:hidden;` +
    `--u:min(calc(100vw / ${W}), calc(100vh / ${H}));font-size:16px;text-align:start;">` +
    `<div style="position:absolute;left:50%;top:50%;width:${designUnits(W)};height:${designUnits(H)};` +
    `transform:translate(-50%,-50%);overflow:hidden;background:${cssValue(background)};">${inner}</div></div>`
  );
}

const num = (v: number | undefined, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

/** The layer's place and size in design units, by the one layer box rule; a value that is no number takes the default. */
function placeStyle(layer: TemplateLayer, d: LayerBoxDefault): string {
  const b = layerBox(layer, d, 1, 1, { rotated: false });
  const at = (v: unknown, fallback: number) => designUnits(typeof v === "number" && Number.isFinite(v) ? v : fallback);
  return `position:absolute;left:${at(b.left, d.x)};top:${at(b.top, d.y)};width:${at(b.width, d.w)};height:${at(b.height, d.h)};`;
}

export function webScreenBox(layer: TemplateLayer, d: LayerBoxDefault, extra: string, inner: string): string {
  let style = placeStyle(layer, d);
  if (layer.rotation) style += `transform:rotate(${layer.rotation}deg);`;
  return `<div style="${style}${extra}">${inner}</div>`;
}

export function webScreenShape(layer: TemplateLayer): string {
  const fill = cssValue(layer.fill ?? "#ffffff");
  const stroke = cssValue(layer.strokeColor || "transparent");
  const width = num(layer.strokeWidth, 0);
  switch (layer.shapeKind) {
    case "circle":
      return (
        `<div style="width:100%;height:100%;border-radius:50%;box-sizing:border-box;${declaration("background", fill)}` +
        (width !== 0 ? `border:${designUnits(width)} solid ${stroke};` : "") +
        `"></div>`
      );
    case "triangle":
      return (
        `<svg viewBox="0 0 100 100" preserveAspectRatio="none" style="width:100%;height:100%;display:block;overflow:visible;">` +
        `<polygon points="50,0 100,100 0,100" fill="${escapeHtml(fill)}" stroke="${escapeHtml(stroke)}" ` +
        `stroke-width="${width}" vector-effect="non-scaling-stroke"></polygon></svg>`
      );
    case "line": {
      const h = Math.max(1, width === 0 ? 4 : width);
      const bg = layer.strokeColor ? stroke : fill;
      return `<div style="position:absolute;left:0;right:0;top:50%;height:${designUnits(h)};transform:translateY(-50%);${declaration("background", bg)}"></div>`;
    }
    default:
      return `<div style="width:100%;height:100%;${declaration("background", fill)}"></div>`;
  }
}

export function webScreenTextLayer(layer: TemplateLayer, input: WebScreenFrameInput): string {
  const text = layerTextOf(layer, input);
  if (!text) return "";
  // The input holds fitted sizes only where fitting is on.
  const size = layerFontSize(layer, input.fontSizes, true, input.fontDelta);
  const stack = layer.liturgyLanguage === "coptic" ? WEB_SCREEN_COPTIC_FONT_STACK : fontStackFor(layer.fontFamily);
  const look = textLook(layer, textShadowed(layer), stack);
  let style =
    placeStyle(layer, LAYER_BOX_DEFAULTS.text) +
    `display:flex;flex-direction:column;justify-content:${look.justify};` +
    declaration("font-family", look.fontFamily) +
    `font-size:${designUnits(size)};` +
    declaration("font-weight", look.fontWeight) +
    declaration("font-style", look.fontStyle) +
    declaration("color", look.color) +
    declaration("text-align", look.textAlign) +
    `direction:rtl;white-space:pre-line;line-height:${TEXT_LINE_HEIGHT};`;
  if (layer.rotation) style += `transform:rotate(${layer.rotation}deg);`;
  const outline = look.outline;
  if (outline) {
    style += `-webkit-text-stroke:${designUnits(outline.stroke)} ${cssValue(outline.colour)};`;
    if (outline.paintOrder) style += `paint-order:${outline.paintOrder};`;
  }
  if (look.shadow) style += `text-shadow:${shadowUnits(look.shadow)};`;
  return `<div style="${style}"><div style="width:100%;">${escapeHtml(text)}</div></div>`;
}

function mediaSource(url: string | undefined, input: WebScreenFrameInput): string | null {
  if (!url) return null;
  return mirrorImageUrl(url) ?? input.stills.get(url) ?? null;
}

function imageLayer(layer: TemplateLayer): string {
  const url = mirrorImageUrl(layer.imageUrl);
  if (!url) return "";
  const look = imageLook(layer);
  let extra = `opacity:${look.opacity};`;
  if (look.shadow) extra += `filter:drop-shadow(${shadowUnits(look.shadow)});`;
  if (look.outline) extra += `outline:${designUnits(look.outline.width)} solid ${cssValue(look.outline.colour)};`;
  const img = `<img src="${escapeHtml(url)}" alt="" style="width:100%;height:100%;object-fit:${cssValue(look.fit)};display:block;">`;
  return webScreenBox(layer, LAYER_BOX_DEFAULTS.image, extra, img);
}

function videoLayer(layer: TemplateLayer, input: WebScreenFrameInput): string {
  const mapped = mirrorImageUrl(layer.videoUrl);
  const still = layer.videoUrl ? input.stills.get(layer.videoUrl) : undefined;
  if (!mapped && !still) return "";
  const look = videoLook(layer);
  const style = `width:100%;height:100%;object-fit:${cssValue(look.fit)};display:block;`;
  const inner = mapped
    ? `<video src="${escapeHtml(mapped)}" autoplay muted${look.loop ? " loop" : ""} playsinline style="${style}"></video>`
    : `<img src="${escapeHtml(still!)}" alt="" style="${style}">`;
  return webScreenBox(layer, LAYER_BOX_DEFAULTS.video, `opacity:${look.opacity};`, inner);
}

function overlayMarkup(overlay: MediaOverlay, input: WebScreenFrameInput): string {
  const url = mediaSource(overlay.url, input);
  if (!url) return "";
  if (overlay.type === "video" && isVideoUrl(url)) {
    return `<video src="${escapeHtml(url)}" autoplay muted playsinline style="position:absolute;inset:0;width:100%;height:100%;object-fit:contain;background:#000;"></video>`;
  }
  return `<img src="${escapeHtml(url)}" alt="" style="position:absolute;inset:0;width:100%;height:100%;object-fit:contain;">`;
}

function offeredFont(layers: TemplateLayer[]): string | null {
  for (const l of layers) {
    if (l.type !== "text") continue;
    const family = (l.fontFamily ?? "").trim();
    if (!family || family.includes(",") || family.toLowerCase() === "tajawal" || l.liturgyLanguage === "coptic")
      continue;
    return family;
  }
  return null;
}

// A picture or video is drawn as markup (the product site's copy or a still), so only colours and
// gradients come from here; a layer without a type paints its colour.
const REMOTE_BACKGROUND: BackgroundRules = { other: "#000", absentIsColor: true };

export function buildWebScreenFrame(input: WebScreenFrameInput): WebScreenFrame {
  const emptyVerse = `${VERSE_OPEN}</div>`;
  if (input.mode === "black") {
    const full = shell(input, "#000", emptyVerse);
    return { full, frame: full, verse: "", font: null };
  }
  if (input.mode === "default") {
    const image = mediaSource(input.defaultImageUrl ?? undefined, input);
    const full = shell(input, "#000", (image ? webScreenCoverMedia(image) : "") + emptyVerse);
    return { full, frame: full, verse: "", font: null };
  }
  const layers = (input.template?.layers ?? []).filter(layerVisibleIn(input.layerVisibility));
  let background = "#000";
  let backgroundMedia = "";
  const bg = layers.find((l) => l.type === "background");
  if (bg) {
    if (bg.bgType === "image" || bg.bgType === "video") {
      const url = mediaSource(bg.bgUrl, input);
      if (url) backgroundMedia = webScreenCoverMedia(url);
      else background = VIDEO_PLACEHOLDER_GRADIENT;
    } else {
      background = backgroundCss(bg, REMOTE_BACKGROUND);
    }
  }
  let fixed = "";
  let verse = "";
  for (let i = layers.length - 1; i >= 0; i--) {
    const l = layers[i];
    if (l === bg || l.type === "background") continue;
    if (l.type === "text") {
      const markup = webScreenTextLayer(l, input);
      if (l.isDynamic) verse += markup;
      else fixed += markup;
    } else if (l.type === "image") fixed += imageLayer(l);
    else if (l.type === "video") fixed += videoLayer(l, input);
    else if (l.type === "shape")
      fixed += webScreenBox(l, LAYER_BOX_DEFAULTS.shape, `opacity:${num(l.opacity, 100) / 100};`, webScreenShape(l));
  }
  if (input.mediaOverlay) verse += overlayMarkup(input.mediaOverlay, input);
  const base = backgroundMedia + fixed;
  return {
    full: shell(input, background, `${base}${VERSE_OPEN}${verse}</div>`),
    frame: shell(input, background, base + emptyVerse),
    verse,
    font: offeredFont(layers),
  };
}
