// Turns store changes into remote-screen messages: a full frame when the picture's fixed part
// changes, only the verse container's content when just the live text or overlay changes, and one
// black frame when the remote preset goes off the air.
import { getPresetTransition, useAppStore } from "../../content/store";
import { REMOTE_SCREEN_TARGET } from "../../content/targets";
import { ON_AIR_SLIDE_FIELDS } from "../../render/onAir";
import { buildWebScreenFrame } from "./frames";
import { blankFrameInput, buildWebScreenFrameInput, getStillsVersion, onRemoteStill } from "./frameInput";
import { disconnectRemoteScreen, isRemoteScreenConnected, publishRemoteScreenFrame } from "./channel";

/** User Timing span of one frame build and hand-over (read by the benchmarks). */
export const REMOTE_FRAME_SPAN = "zelmora:remote-screen-frame";

type Store = ReturnType<typeof useAppStore.getState>;

let stopFeed: (() => void) | null = null;
let lastDeps: unknown[] | null = null;
let lastFullSent: string | null = null;
let lastFrameSent: string | null = null;
let showing = false;

// The slide on air (the remote screen draws no tool overlay), the remote preset's own entry and
// the stills that have come in since.
function dependencies(s: Store, live: Store["outputPresets"][number]): unknown[] {
  return [live, ...ON_AIR_SLIDE_FIELDS.map((k) => s[k]), getStillsVersion()];
}

function recordSpan(name: string, start: number): void {
  try {
    performance.measure(name, { start, end: performance.now() });
    if (performance.getEntriesByName(name, "measure").length > 1000) performance.clearMeasures(name);
  } catch {
    // no User Timing here
  }
}

function sameList(a: unknown[] | null, b: unknown[]): boolean {
  return !!a && a.length === b.length && a.every((v, i) => v === b[i]);
}

export function sendBlackRemoteFrame(): void {
  const black = buildWebScreenFrame(blankFrameInput("black"));
  void publishRemoteScreenFrame({ type: "full-refresh", html: black.full });
}

export function updateRemoteScreenFeed(s: Store = useAppStore.getState()): void {
  const remote = s.outputPresets.find((p) => p.screenTarget === REMOTE_SCREEN_TARGET);
  const live = remote?.isLive ? remote : undefined;
  if (!live) {
    lastDeps = null;
    if (showing) {
      showing = false;
      lastFullSent = null;
      lastFrameSent = null;
      sendBlackRemoteFrame();
    }
    if (!remote && isRemoteScreenConnected()) disconnectRemoteScreen();
    return;
  }
  const deps = dependencies(s, live);
  if (sameList(lastDeps, deps)) return;
  lastDeps = deps;
  const started = performance.now();
  const result = buildWebScreenFrame(buildWebScreenFrameInput(s, live));
  if (result.full === lastFullSent) return;
  const font = result.font ? { font: result.font } : {};
  if (showing && result.frame === lastFrameSent) {
    const duration = getPresetTransition(live, s.transitionType) === "none" ? 0 : 300;
    void publishRemoteScreenFrame({ type: "update-verse", html: result.verse, duration, full: result.full, ...font });
  } else {
    void publishRemoteScreenFrame({ type: "full-refresh", html: result.full, ...font });
  }
  lastFullSent = result.full;
  lastFrameSent = result.frame;
  showing = true;
  recordSpan(REMOTE_FRAME_SPAN, started);
}

/** Starts the feed once per page; later calls answer the same stop function. */
export function startRemoteScreenFeed(): () => void {
  if (stopFeed) return stopFeed;
  const unsubscribe = useAppStore.subscribe((now) => updateRemoteScreenFeed(now));
  const unwatchStills = onRemoteStill(() => updateRemoteScreenFeed());
  const stop = () => {
    unsubscribe();
    unwatchStills();
    lastDeps = null;
    lastFullSent = null;
    lastFrameSent = null;
    showing = false;
    if (stopFeed === stop) stopFeed = null;
  };
  stopFeed = stop;
  updateRemoteScreenFeed();
  return stop;
}
