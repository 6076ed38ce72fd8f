// The web remote screen's pictures: each one self-contained HTML in the template's design space,
// scaled to the viewer's window. The viewer has none of our files or fonts, so built-in pictures
// point at the product site's copies and local videos travel as still images.
import type { OutputPreset, Template, TemplateLayer } from "../../content/model";
import type { useAppStore } from "../../content/store";
import { getVirtualSlides } from "../../content/songs";
import { PRODUCT_SITE_URL } from "../../services/cloud/config";
import { currentFileBase } from "../../host/files";
import { applyLanguageMerge, fontStackFor, layerLanguageText, type LiturgyContents } from "../../render/layerText";
import { isAutoFitLayer, measureAutoFitSize } from "../../render/fitText";
import { captureVideoStill } from "../../render/videoStill";
import type { MediaOverlay } from "../../render/payload";
import { isVideoAddress } from "../../render/layerStyle";
import { VIDEO_PLACEHOLDER_GRADIENT } from "../../render/background";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../../content/store/defaults";
import { canvasSizeFor } from "../../content/targets";

type Store = ReturnType<typeof useAppStore.getState>;

export interface WebScreenFrameInput {
  template: Template | null;
  layerVisibility: Record<string, boolean>;
  canvasW: number;
  canvasH: number;
  mode: string;
  defaultImageUrl: string | null;
  content: string;
  nextContent: string;
  prevContent: string;
  verseReference: string;
  liturgyContents: LiturgyContents | null;
  mediaOverlay: MediaOverlay | null;
  fontDelta: number;
  stills: Map<string, string>;
  fontSizes: Record<string, number>;
}

export interface WebScreenFrame {
  full: string;
  verse: string;
  frame: string;
  font: string | null;
}

export const MIRRORED_ASSET_NAMES = [
  "Logo.png",
  "Logo_wide.png",
  "Loop1.mp4",
  "Loop1.png",
  "Loop2.mp4",
  "Loop2.png",
  "Loop3.mp4",
  "Loop3.png",
  "Loop4.mp4",
  "Loop4.png",
  "bg.png",
  "bg2.jpg",
  "bg3.jpg",
  "bg4.jpg",
  "bg5.jpg",
  "ocean.mp4",
  "video.mp4",
] as const;

export const WEB_SCREEN_COPTIC_FONT_STACK = '"CS Avva Shenouda", "CS New Athanasius", "Coptic", Tajawal, sans-serif';

// Stills of local videos, for the run of the page.
const stills = new Map<string, string>();
const requested = new Set<string>();
let stillsVersion = 0;
const stillListeners = new Set<() => void>();

export function getStillsVersion(): number {
  return stillsVersion;
}

/** Called after each new still; the feed rebuilds its frame. */
export function onRemoteStill(listener: () => void): () => void {
  stillListeners.add(listener);
  return () => stillListeners.delete(listener);
}

/** Forgets every still and request (tests). */
export function resetRemoteStillsForTest(): void {
  stills.clear();
  requested.clear();
  stillsVersion = 0;
}

export function remoteStills(): Map<string, string> {
  return stills;
}

export function requestRemoteStills(template: Template, mode: string, overlay: MediaOverlay | null): void {
  const urls: string[] = [];
  for (const l of template.layers) {
    if (l.type === "background" && l.bgType === "video" && l.bgUrl) urls.push(l.bgUrl);
    if (l.type === "video" && l.videoUrl) urls.push(l.videoUrl);
  }
  if (mode === "default" && template.defaultImageUrl && isVideoAddress(template.defaultImageUrl))
    urls.push(template.defaultImageUrl);
  if (overlay?.type === "video" && overlay.url) urls.push(overlay.url);
  for (const url of urls) {
    if (mirrorImageUrl(url) !== null || stills.has(url) || requested.has(url)) continue;
    requested.add(url);
    captureVideoStill(url).then(
      (still) => {
        if (!still) return;
        stills.set(url, still);
        stillsVersion += 1;
        for (const l of [...stillListeners]) l();
      },
      () => {},
    );
  }
}

const MIRRORED = new Map(MIRRORED_ASSET_NAMES.map((n) => [n.toLowerCase(), n]));

/** Host names that mean this program itself, whose files the viewer cannot reach. */
function ownHost(host: string): boolean {
  const h = host.toLowerCase();
  if (h === "localhost" || h === "127.0.0.1") return true;
  const base = currentFileBase();
  if (!base) return false;
  try {
    return new URL(base).hostname.toLowerCase() === h;
  } catch {
    return false;
  }
}

/** The product site's copy of a built-in picture or video, a web address as it is, else null. */
export function mirrorImageUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  if (url.startsWith("data:")) return url;
  const abs = /^(https?|zlm):\/\/([^/:?#]*)(:\d+)?([/?#].*)?$/i.exec(url);
  if (abs) {
    const [, scheme, host, , rest = ""] = abs;
    if (!ownHost(host)) return /^https?$/i.test(scheme) ? url : null;
    let path = rest;
    // The file listener serves the asset table under "/<token>/asset/assets/…".
    const listener = /^\/[^/]+\/asset(\/assets\/.*)$/.exec(path);
    if (listener) path = listener[1];
    return path.startsWith("/assets/") ? mirrorImageUrl(path) : null;
  }
  const m = /^\/assets\/(?:[^?#]*\/)?([^/?#]+)(?:[?#].*)?$/.exec(url);
  if (!m) return null;
  let name = m[1];
  try {
    name = decodeURIComponent(name);
  } catch {
    // keep it as written
  }
  const listed = MIRRORED.get(name.toLowerCase());
  return listed ? `${PRODUCT_SITE_URL}/images/${listed}` : null;
}

function liturgyOf(s: Store): LiturgyContents | null {
  const l = s.liveSlide?.liturgy;
  if (!l) return null;
  return {
    arabic: l.Arabic ?? "",
    coptic: l.Coptic ?? "",
    copticArabic: l.CopticArabic ?? "",
    english: l.English ?? "",
  };
}

function overlayOf(s: Store): MediaOverlay | null {
  const mediaOnAir = s.liveContentMode === "media";
  if (!mediaOnAir) return s.liveSlide?.background ? { type: "image", url: s.liveSlide.background } : null;
  if (!s.liveMediaFileId) return null;
  const file = s.mediaFiles.find((f) => f.id === s.liveMediaFileId);
  if (!file) return null;
  if (file.type === "image") return file.url ? { type: "image", url: file.url } : null;
  if (file.type === "ppt" || file.type === "pdf") {
    const page = s.slideImages[file.id]?.[s.liveMediaPageIndex];
    return page ? { type: "image", url: page } : null;
  }
  if (file.type === "video" && file.url) return { type: "video", url: file.url, label: file.name };
  return null;
}

export function buildWebScreenFrameInput(s: Store, preset: OutputPreset): WebScreenFrameInput {
  const found = (preset.templateId && s.templates.find((t) => t.id === preset.templateId)) || null;
  const mode = preset.screenMode ?? "current";
  const mediaOnAir = s.liveContentMode === "media";
  let content = "";
  let nextContent = "";
  let prevContent = "";
  let verseReference = "";
  let liturgyContents: LiturgyContents | null = null;
  if (!mediaOnAir) {
    content = s.liveSlide?.content ?? s.getSelectedSlide()?.content ?? "";
    const song = s.getSelectedSong();
    const virtual = song ? getVirtualSlides(song, s.slideChunkSize) : [];
    const at = s.selectedVirtualIndex < 0 ? 0 : s.selectedVirtualIndex;
    nextContent = virtual[at + 1]?.content ?? "";
    prevContent = at - 1 >= 0 ? (virtual[at - 1]?.content ?? "") : "";
    verseReference = s.liveSlide?.reference ?? "";
    liturgyContents = liturgyOf(s);
  }
  const visibility = preset.layerVisibility ?? {};
  const template = found
    ? applyLanguageMerge(found, liturgyContents, (l) => visibility[l.id] ?? l.visible, content)
    : null;
  const mediaOverlay = overlayOf(s);
  const size = canvasSizeFor(preset, s.connectedMonitors, s.currentMonitorSize);
  const input: WebScreenFrameInput = {
    template,
    layerVisibility: visibility,
    canvasW: size.width,
    canvasH: size.height,
    mode,
    defaultImageUrl: mode === "default" ? (found?.defaultImageUrl ?? null) : null,
    content,
    nextContent,
    prevContent,
    verseReference,
    liturgyContents,
    mediaOverlay,
    fontDelta: preset.fontDelta ?? 0,
    stills,
    fontSizes: {},
  };
  const autoFit = preset.fontAutoScale ?? s.fontAutoScale;
  if (autoFit && template && mode === "current") {
    for (const layer of template.layers) {
      if (!isAutoFitLayer(layer)) continue;
      const text = webScreenLayerText(layer, input);
      if (text !== "") input.fontSizes[layer.id] = measureAutoFitSize(text, layer);
    }
  }
  if (template) requestRemoteStills(template, mode, mediaOverlay);
  return input;
}

export function designUnits(n: number): string {
  return `calc(var(--u) * ${n.toFixed(2)})`;
}

export function cssValue(value: string): string {
  return value.replace(/"/g, "'").replace(/[<>]/g, "");
}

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

export function webScreenBox(layer: TemplateLayer, dw: number, dh: number, extra: string, inner: string): string {
  let style =
    `position:absolute;left:${designUnits(num(layer.x, 0))};top:${designUnits(num(layer.y, 0))};` +
    `width:${designUnits(layer.w || dw)};height:${designUnits(layer.h || dh)};`;
  if (layer.rotation) style += `transform:rotate(${layer.rotation}deg);`;
  return `<div style="${style}${extra}">${inner}</div>`;
}

export function webScreenShape(layer: TemplateLayer): string {
  const fill = cssValue(layer.fill || "#ffffff");
  const stroke = cssValue(layer.strokeColor || "transparent");
  const width = num(layer.strokeWidth, 0);
  switch (layer.shapeKind) {
    case "circle":
      return (
        `<div style="width:100%;height:100%;border-radius:50%;box-sizing:border-box;background:${fill};` +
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
      return `<div style="position:absolute;left:0;right:0;top:50%;height:${designUnits(h)};transform:translateY(-50%);background:${bg};"></div>`;
    }
    default:
      return `<div style="width:100%;height:100%;background:${fill};"></div>`;
  }
}

export function webScreenLayerText(
  layer: TemplateLayer,
  input: Pick<WebScreenFrameInput, "content" | "nextContent" | "prevContent" | "verseReference" | "liturgyContents">,
): string {
  if (!layer.isDynamic) return layer.staticText ?? "";
  if (layer.dynamicSource === "reference") return input.verseReference;
  const fallback =
    layer.dynamicSource === "next"
      ? input.nextContent
      : layer.dynamicSource === "previous"
        ? input.prevContent
        : input.content;
  return layerLanguageText(layer, input.liturgyContents, fallback);
}

export function webScreenTextLayer(layer: TemplateLayer, input: WebScreenFrameInput): string {
  const text = webScreenLayerText(layer, input);
  if (!text) return "";
  const size =
    input.fontSizes[layer.id] ?? Math.max(8, num(layer.fontSize, 72) + (layer.isDynamic ? input.fontDelta : 0));
  const justify =
    layer.textVerticalAlign === "top" ? "flex-start" : layer.textVerticalAlign === "bottom" ? "flex-end" : "center";
  const stack = layer.liturgyLanguage === "coptic" ? WEB_SCREEN_COPTIC_FONT_STACK : fontStackFor(layer.fontFamily);
  let style =
    `position:absolute;left:${designUnits(num(layer.x, 96))};top:${designUnits(num(layer.y, 220))};` +
    `width:${designUnits(layer.w || 1728)};height:${designUnits(layer.h || 640)};` +
    `display:flex;flex-direction:column;justify-content:${justify};font-family:${cssValue(stack)};` +
    `font-size:${designUnits(size)};font-weight:${cssValue(layer.fontWeight || "bold")};` +
    `font-style:${cssValue(layer.fontStyle || "normal")};color:${cssValue(layer.color || "#ffffff")};` +
    `text-align:${cssValue(layer.textAlign || "center")};direction:rtl;white-space:pre-line;line-height:1.55;`;
  if (layer.rotation) style += `transform:rotate(${layer.rotation}deg);`;
  const outline = num(layer.textOutlineWidth, 0);
  if (outline > 0) {
    const pos = layer.textOutlinePosition ?? "outside";
    const w = pos === "center" ? outline : outline * 2;
    style += `-webkit-text-stroke:${designUnits(w)} ${cssValue(layer.textOutlineColor || "#000000")};`;
    if (pos === "outside") style += "paint-order:stroke fill;";
  }
  if (
    layer.textShadowColor ||
    layer.textShadowOffsetX !== undefined ||
    layer.textShadowOffsetY !== undefined ||
    layer.textShadowBlur !== undefined
  ) {
    style +=
      `text-shadow:${designUnits(num(layer.textShadowOffsetX, 0))} ${designUnits(num(layer.textShadowOffsetY, 2))} ` +
      `${designUnits(num(layer.textShadowBlur, 4))} ${cssValue(layer.textShadowColor || "rgba(0,0,0,0.8)")};`;
  }
  return `<div style="${style}"><div style="width:100%;">${escapeHtml(text)}</div></div>`;
}

function mediaSource(url: string | undefined, input: WebScreenFrameInput): string | null {
  if (!url) return null;
  return mirrorImageUrl(url) ?? input.stills.get(url) ?? null;
}

function imageLayer(layer: TemplateLayer): string {
  const url = mirrorImageUrl(layer.imageUrl);
  if (!url) return "";
  let extra = `opacity:${num(layer.imageOpacity, 100) / 100};`;
  if (layer.imageShadowColor) {
    extra +=
      `filter:drop-shadow(${designUnits(layer.imageShadowOffsetX || 4)} ${designUnits(layer.imageShadowOffsetY || 4)} ` +
      `${designUnits(layer.imageShadowBlur || 8)} ${cssValue(layer.imageShadowColor)});`;
  }
  if (layer.imageOutlineWidth)
    extra += `outline:${designUnits(layer.imageOutlineWidth)} solid ${cssValue(layer.imageOutlineColor || "#ffffff")};`;
  const img = `<img src="${escapeHtml(url)}" alt="" style="width:100%;height:100%;object-fit:${cssValue(layer.imageFit || "contain")};display:block;">`;
  return webScreenBox(layer, 200, 200, extra, img);
}

function videoLayer(layer: TemplateLayer, input: WebScreenFrameInput): string {
  const mapped = mirrorImageUrl(layer.videoUrl);
  const still = layer.videoUrl ? input.stills.get(layer.videoUrl) : undefined;
  if (!mapped && !still) return "";
  const style = `width:100%;height:100%;object-fit:${cssValue(layer.videoFit || "cover")};display:block;`;
  const inner = mapped
    ? `<video src="${escapeHtml(mapped)}" autoplay muted${layer.videoLoop === false ? "" : " loop"} playsinline style="${style}"></video>`
    : `<img src="${escapeHtml(still!)}" alt="" style="${style}">`;
  return webScreenBox(layer, 400, 225, `opacity:${num(layer.videoOpacity, 100) / 100};`, inner);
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

/** Nothing to show: no template, no text, no media (the black frame off air starts from it). */
export function blankFrameInput(mode: WebScreenFrameInput["mode"]): WebScreenFrameInput {
  return {
    template: null,
    layerVisibility: {},
    canvasW: DESIGN_WIDTH,
    canvasH: DESIGN_HEIGHT,
    mode,
    defaultImageUrl: null,
    content: "",
    nextContent: "",
    prevContent: "",
    verseReference: "",
    liturgyContents: null,
    mediaOverlay: null,
    fontDelta: 0,
    stills: new Map(),
    fontSizes: {},
  };
}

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
  const layers = (input.template?.layers ?? [])
    .map((l) => (input.layerVisibility[l.id] === undefined ? l : { ...l, visible: input.layerVisibility[l.id] }))
    .filter((l) => l.visible);
  let background = "#000";
  let backgroundMedia = "";
  const bg = layers.find((l) => l.type === "background");
  if (bg) {
    if (bg.bgType === "gradient") {
      background = `linear-gradient(135deg, ${bg.bgGradientFrom || "#000"}, ${bg.bgGradientTo || "#333"})`;
    } else if (bg.bgType === "image" || bg.bgType === "video") {
      const url = mediaSource(bg.bgUrl, input);
      if (url) backgroundMedia = webScreenCoverMedia(url);
      else background = VIDEO_PLACEHOLDER_GRADIENT;
    } else {
      background = bg.bgColor || "#000";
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
      fixed += webScreenBox(l, 400, 400, `opacity:${num(l.opacity, 100) / 100};`, webScreenShape(l));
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
