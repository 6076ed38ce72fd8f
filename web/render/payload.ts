// What the console sends an output window to draw: the payload's shape, shared by the sender,
// the output page, the console's preview and every canvas that draws one.
import type { DrawStroke, Template, TransitionType } from "../content/model";
import type { LiturgyContents } from "./layerText";

export interface MediaOverlay {
  type: "image" | "video";
  url: string;
  label?: string;
  /** A document's pages that may come next (the following one, then the one before), which the
   *  output keeps loaded and decoded unseen beside the shown page. */
  ahead?: string[];
}

export interface TimerOverlay {
  label: string;
  bgColor: string;
  fontSize: number;
  title: string;
  titlePosition: "above" | "below";
}

export interface InstructionOverlay {
  html: string;
  bgColor: string;
  fontSize: number;
}

export interface DrawOverlay {
  strokes: DrawStroke[];
}

export interface LiveContentPayload {
  presetId: string;
  content: string;
  nextContent: string;
  prevContent: string;
  verseReference: string;
  template: Template | null;
  templateSame: boolean;
  isBlank: boolean;
  isDefault: boolean;
  defaultImageUrl?: string;
  transitionType: TransitionType;
  transitionKey: string;
  canvasW: number;
  canvasH: number;
  layerVisibility: Record<string, boolean>;
  liturgyContents?: LiturgyContents;
  fontAutoScale: boolean;
  fontDelta: number;
  videoPlaying: boolean;
  videoLoop: boolean;
  videoCurrentTime: number;
  mediaOverlay?: MediaOverlay;
  timerOverlay?: TimerOverlay;
  instructionOverlay?: InstructionOverlay;
  drawOverlay?: DrawOverlay;
}

/** What a canvas draws: a payload without its addressing and template bookkeeping. */
export type CanvasContent = Omit<LiveContentPayload, "presetId" | "templateSame">;
