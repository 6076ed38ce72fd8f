// What the web remote screen's picture is made of, taken from the parts every live output uses:
// the preset's template after the language merge, the texts on air, the media over it, the
// fitted text sizes, and the stills that stand in for local videos (the viewer has none of our
// files). The markup is built from this input in `frames.ts`.
import type { OutputPreset, Template } from "../../content/model";
import type { AppState } from "../../content/store";
import { PRODUCT_SITE_URL } from "../../services/cloud/config";
import { currentFileBase } from "../../host/files";
import type { LiturgyContents } from "../../render/layerText";
import { captureVideoStill } from "../../render/videoStill";
import type { MediaOverlay } from "../../render/payload";
import { isVideoAddress, measureTemplateSizes, prepareTemplate } from "../../render/layerStyle";
import { presetParts, sharedParts } from "../../render/onAir";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "../../content/store/defaults";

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
  /** The preset's auto-fit flag; off, nothing is measured and every layer takes its own size. */
  fontAutoScale: boolean;
  fontDelta: number;
  stills: Map<string, string>;
  fontSizes: Record<string, number>;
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

/** The stills of local videos for one run's remote screen: each asked for once, then kept; the
 *  feed owns them and rebuilds its frame on each new one. */
export class RemoteStills {
  private readonly stills = new Map<string, string>();
  private readonly requested = new Set<string>();
  private count = 0;
  private readonly listeners = new Set<() => void>();

  /** Grows by one with each still that arrives. */
  version(): number {
    return this.count;
  }

  /** Called after each new still. */
  onStill(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  all(): Map<string, string> {
    return this.stills;
  }

  request(template: Template, mode: string, overlay: MediaOverlay | null): void {
    const urls: string[] = [];
    for (const l of template.layers) {
      if (l.type === "background" && l.bgType === "video" && l.bgUrl) urls.push(l.bgUrl);
      if (l.type === "video" && l.videoUrl) urls.push(l.videoUrl);
    }
    if (mode === "default" && template.defaultImageUrl && isVideoAddress(template.defaultImageUrl))
      urls.push(template.defaultImageUrl);
    if (overlay?.type === "video" && overlay.url) urls.push(overlay.url);
    for (const url of urls) {
      if (mirrorImageUrl(url) !== null || this.stills.has(url) || this.requested.has(url)) continue;
      this.requested.add(url);
      captureVideoStill(url).then(
        (still) => {
          if (!still) return;
          this.stills.set(url, still);
          this.count += 1;
          for (const l of [...this.listeners]) l();
        },
        () => {},
      );
    }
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
    fontAutoScale: true,
    fontDelta: 0,
    stills: new Map(),
    fontSizes: {},
  };
}

/** The frame input of the preset on air; asks `stills` for the stills of its local videos. */
export function buildWebScreenFrameInput(s: AppState, preset: OutputPreset, stills: RemoteStills): WebScreenFrameInput {
  const parts = presetParts(s, preset, sharedParts(s));
  const mode = preset.screenMode ?? "current";
  const liturgyContents = parts.liturgyContents ?? null;
  const template = prepareTemplate(parts);
  // An overlay without an address (a document page not drawn yet, a video without a file) has
  // nothing a viewer could load: the remote screen shows the template without it.
  const mediaOverlay = parts.mediaOverlay?.url ? parts.mediaOverlay : null;
  const input: WebScreenFrameInput = {
    template,
    layerVisibility: parts.layerVisibility,
    canvasW: parts.canvasW,
    canvasH: parts.canvasH,
    mode,
    defaultImageUrl: parts.defaultImageUrl || null,
    content: parts.content,
    nextContent: parts.nextContent,
    prevContent: parts.prevContent,
    verseReference: parts.verseReference,
    liturgyContents,
    mediaOverlay,
    fontAutoScale: parts.fontAutoScale,
    fontDelta: parts.fontDelta,
    stills: stills.all(),
    fontSizes: {},
  };
  // Only the current content draws its text layers.
  if (mode === "current") input.fontSizes = measureTemplateSizes(template, input);
  if (template) stills.request(template, mode, mediaOverlay);
  return input;
}
