// The web remote screen's pictures: each one self-contained HTML in the template's design space,
// scaled to the viewer's window, written from the frame input of `frameInput.ts`. The layer
// decisions (visibility, text, sizes, looks, boxes, background) are render's, as on the live
// windows; this file only writes the layer plan as markup. The viewer has none of our files or fonts, so
// built-in pictures point at the product site's copies and local videos travel as still images.
import type { TemplateLayer } from "../../content/model";
import { fontStackFor } from "../../render/layerText";
import type { MediaOverlay } from "../../render/payload";
import { isVideoAddress, layerVisibleIn, type Shadow } from "../../render/layerStyle";
import {
  layerPlan,
  type PlannedImage,
  type PlannedLayer,
  type PlannedText,
  type PlannedVideo,
  type ShapeLook,
} from "../../render/layerPlan";
import { backgroundCss, VIDEO_PLACEHOLDER_GRADIENT, type BackgroundRules } from "../../render/background";
import { mirrorImageUrl, type WebScreenFrameInput } from "./frameInput";

export interface WebScreenFrame {
  full: string;
  verse: string;
  frame: string;
  font: string | null;
}

export const WEB_SCREEN_COPTIC_FONT_STACK = '"CS Avva Shenouda", "CS New Athanasius", "Coptic", Tajawal, sans-serif';

/** A length in design units; a value that is no finite number writes 0. */
export function designUnits(n: number): string {
  return `calc(var(--u) * ${(Number.isFinite(n) ? n : 0).toFixed(2)})`;
}

/** Quotes that would end the attribute become single ones; angle brackets go. */
export function cssValue(value: string): string {
  return value.replace(/"/g, "'").replace(/[<>]/g, "");
}

// A template comes from anyone's scene file, and the viewer's page is not ours to break: every
// value taken from it passes the grammar of its kind before it is written into a style, or is left
// out, as a style object leaves out a value the browser refuses. No value can end its declaration,
// open a comment, fetch an address or reach the page's variables.
const NUMBER = String.raw`[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?`;
const COLOUR_WORD = /^[a-z]+$/i;
const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const COLOUR_FUNCTION = new RegExp(
  String.raw`^(?:rgba?|hsla?)\(\s*${NUMBER}(?:%|deg)?(?:\s*[,/\s]\s*${NUMBER}%?){2,3}\s*\)$`,
  "i",
);
const GRADIENT = /^(?:repeating-)?(?:linear|radial|conic)-gradient\((.*)\)$/i;
const GRADIENT_WORD = /^(?:[a-z]+(?:-[a-z]+)*|#[0-9a-f]{3,8}|[+-]?(?:\d+\.?\d*|\.\d+)(?:%|deg|turn|rad|px)?)$/i;

/** A plain colour: a hex value, a colour word, or an rgb or hsl function of numbers. */
export function isCssColour(value: string): boolean {
  const v = value.trim();
  return HEX.test(v) || COLOUR_WORD.test(v) || COLOUR_FUNCTION.test(v);
}

/** A colour or a gradient of colours, positions and direction words. */
export function isCssPaint(value: string): boolean {
  const v = value.trim();
  if (isCssColour(v)) return true;
  const g = GRADIENT.exec(v);
  if (!g) return false;
  // Split at commas outside the colour functions; each part is colours and words.
  const parts: string[] = [];
  let depth = 0;
  let from = 0;
  const inner = g[1];
  for (let i = 0; i < inner.length; i++) {
    const ch = inner[i];
    if (ch === "(") depth++;
    else if (ch === ")") {
      if (--depth < 0) return false;
    } else if (ch === "," && depth === 0) {
      parts.push(inner.slice(from, i));
      from = i + 1;
    }
  }
  if (depth !== 0) return false;
  parts.push(inner.slice(from));
  return parts.every((part) => {
    const tokens = part.trim().match(/(?:rgba?|hsla?)\([^()]*\)|[^\s()]+|[()]/gi) ?? [];
    return tokens.length > 0 && tokens.every((t) => COLOUR_FUNCTION.test(t) || GRADIENT_WORD.test(t));
  });
}

const FAMILY_NAME = /^(?:"[^"\\;{}<>:]+"|'[^'\\;{}<>:]+'|[a-z0-9\u00c0-\uffff_-]+(?: [a-z0-9\u00c0-\uffff_-]+)*)$/i;

/** A font family list: names, each a quoted string or words, apart by commas. */
export function isCssFamilyList(value: string): boolean {
  return value.split(",").every((name) => FAMILY_NAME.test(name.trim()));
}

const KEYWORDS = {
  "font-weight": /^(?:normal|bold|bolder|lighter|[1-9]00)$/,
  "font-style": /^(?:normal|italic|oblique)$/,
  "text-align": /^(?:left|right|center|justify|start|end)$/,
  "object-fit": /^(?:contain|cover|fill|none|scale-down)$/,
} as const;

/** A keyword of its property, or the property's default. */
function keyword(name: keyof typeof KEYWORDS, value: string, fallback: string): string {
  return KEYWORDS[name].test(value) ? value : fallback;
}

/** One declaration; a value that is empty or fails its grammar writes none. */
function declaration(name: string, value: string, valid: (v: string) => boolean = () => true): string {
  return value === "" || !valid(value) ? "" : `${name}:${cssValue(value)};`;
}

/** A plain number for a style (an opacity); anything else is the default. */
const plain = (n: number, fallback: number) => String(Number.isFinite(n) ? n : fallback);

const shadowUnits = (d: Shadow) =>
  isCssColour(d.colour) ? `${designUnits(d.x)} ${designUnits(d.y)} ${designUnits(d.blur)} ${cssValue(d.colour)}` : "";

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

const TRIANGLE_CLIP = "polygon(50% 3%, 97% 97%, 3% 97%)";

const VERSE_OPEN = '<div id="verse-container" style="position:absolute;inset:0;">';

function shell(input: Pick<WebScreenFrameInput, "canvasW" | "canvasH">, background: string, inner: string): string {
  const W = input.canvasW;
  const H = input.canvasH;
  return (
    `<div id="zm-remote" style="position:fixed;inset:0;margin:0;background:#000;overflow:hidden;` +
    `--u:min(calc(100vw / ${W}), calc(100vh / ${H}));font-size:16px;text-align:start;">` +
    `<div style="position:absolute;left:50%;top:50%;width:${designUnits(W)};height:${designUnits(H)};` +
    `transform:translate(-50%,-50%);overflow:hidden;${declaration("background", background, isCssPaint)}">${inner}</div></div>`
  );
}

/** The planned box in design units, with its rotation, then the extra style, holding the inner markup. */
export function webScreenBox(p: PlannedLayer, extra: string, inner: string): string {
  const { x, y, w, h, rotation } = p.box;
  let style = `position:absolute;left:${designUnits(x)};top:${designUnits(y)};width:${designUnits(w)};height:${designUnits(h)};`;
  if (rotation) style += `transform:rotate(${plain(rotation, 0)}deg);`;
  return `<div data-layer="${escapeHtml(p.id)}" style="${style}${extra}">${inner}</div>`;
}

/** A shape's look as markup filling its box, as the live windows draw it. */
export function webScreenShape(look: ShapeLook): string {
  const fill = isCssPaint(look.fill) ? look.fill : "";
  const border = look.border && isCssColour(look.border.colour) ? look.border : undefined;
  if (look.form === "triangle") {
    if (look.clipped)
      return `<div style="width:100%;height:100%;${declaration("background", fill)}clip-path:${TRIANGLE_CLIP};"></div>`;
    // The stroke is a quarter of the width in the 100-unit view box, as on the live windows.
    const stroke = border
      ? ` stroke="${escapeHtml(border.colour)}" stroke-width="${plain(border.width / 4, 0)}" stroke-linejoin="round"`
      : "";
    return (
      `<svg viewBox="0 0 100 100" preserveAspectRatio="none" style="width:100%;height:100%;display:block;">` +
      `<polygon points="50,3 97,97 3,97" fill="${escapeHtml(fill || "none")}"${stroke}></polygon></svg>`
    );
  }
  return (
    `<div style="width:100%;height:100%;box-sizing:border-box;${declaration("background", fill)}` +
    (border ? `border:${designUnits(border.width)} solid ${cssValue(border.colour)};` : "") +
    (look.form === "ellipse" ? "border-radius:50%;" : "") +
    `"></div>`
  );
}

export function webScreenTextLayer(p: PlannedText): string {
  if (!p.text) return "";
  const look = p.look;
  let style =
    `display:flex;flex-direction:column;justify-content:${look.justify};` +
    declaration("font-family", look.fontFamily, isCssFamilyList) +
    `font-size:${designUnits(p.size)};` +
    `font-weight:${keyword("font-weight", look.fontWeight, "bold")};` +
    `font-style:${keyword("font-style", look.fontStyle, "normal")};` +
    declaration("color", look.color, isCssColour) +
    `text-align:${keyword("text-align", look.textAlign, "center")};` +
    `direction:${look.direction};white-space:pre-line;line-height:${look.lineHeight};`;
  const outline = look.outline;
  if (outline && isCssColour(outline.colour)) {
    style += `-webkit-text-stroke:${designUnits(outline.stroke)} ${cssValue(outline.colour)};`;
    if (outline.paintOrder) style += `paint-order:${outline.paintOrder};`;
  }
  if (look.shadow) style += declaration("text-shadow", shadowUnits(look.shadow));
  return webScreenBox(p, style, `<div style="width:100%;">${escapeHtml(p.text)}</div>`);
}

function mediaSource(url: string | undefined, input: WebScreenFrameInput): string | null {
  if (!url) return null;
  return mirrorImageUrl(url) ?? input.stills.get(url) ?? null;
}

function imageLayer(p: PlannedImage): string {
  const url = mirrorImageUrl(p.url);
  if (!url) return "";
  const look = p.look;
  let extra = `opacity:${plain(look.opacity, 1)};`;
  const shadow = look.shadow ? shadowUnits(look.shadow) : "";
  if (shadow) extra += `filter:drop-shadow(${shadow});`;
  if (look.outline && isCssColour(look.outline.colour))
    extra += `outline:${designUnits(look.outline.width)} solid ${cssValue(look.outline.colour)};`;
  const img = `<img src="${escapeHtml(url)}" alt="" style="width:100%;height:100%;object-fit:${keyword("object-fit", look.fit, "contain")};display:block;">`;
  return webScreenBox(p, extra, img);
}

function videoLayer(p: PlannedVideo, input: WebScreenFrameInput): string {
  const mapped = mirrorImageUrl(p.url);
  const still = input.stills.get(p.url);
  if (!mapped && !still) return "";
  const look = p.look;
  const style = `width:100%;height:100%;object-fit:${keyword("object-fit", look.fit, "cover")};display:block;`;
  const inner = mapped
    ? `<video src="${escapeHtml(mapped)}" autoplay muted${look.loop ? " loop" : ""} playsinline style="${style}"></video>`
    : `<img src="${escapeHtml(still!)}" alt="" style="${style}">`;
  return webScreenBox(p, `opacity:${plain(look.opacity, 1)};`, inner);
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
  const plan = layerPlan(
    input,
    // The viewer has no Coptic font file of ours: Coptic layers ask for the fonts a viewer may have.
    { fontStack: (l) => (l.liturgyLanguage === "coptic" ? WEB_SCREEN_COPTIC_FONT_STACK : fontStackFor(l.fontFamily)) },
  );
  let background = "#000";
  let backgroundMedia = "";
  const bg = plan.background;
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
  for (const p of plan.layers) {
    if (p.kind === "text") {
      const markup = webScreenTextLayer(p);
      if (p.dynamic) verse += markup;
      else fixed += markup;
    } else if (p.kind === "image") fixed += imageLayer(p);
    else if (p.kind === "video") fixed += videoLayer(p, input);
    else fixed += webScreenBox(p, `opacity:${plain(p.look.opacity, 1)};`, webScreenShape(p.look));
  }
  if (input.mediaOverlay) verse += overlayMarkup(input.mediaOverlay, input);
  const base = backgroundMedia + fixed;
  return {
    full: shell(input, background, `${base}${VERSE_OPEN}${verse}</div>`),
    frame: shell(input, background, base + emptyVerse),
    verse,
    font: offeredFont((input.template?.layers ?? []).filter(layerVisibleIn(input.layerVisibility))),
  };
}
