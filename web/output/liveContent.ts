// What the console sends each live output window: one self-contained payload per preset, sent on
// every change of what is on air, and in full when a window says it is ready.
import { useEffect } from "react";
import { useAppStore } from "../content/store";
import type { OutputPreset, Template } from "../content/model";
import { hasWindow } from "../content/targets";
import { emitTo, listen } from "../host/bridge";
import { ON_AIR_FIELDS, presetParts, sharedParts, type PresetParts } from "../render/onAir";
import type { LiveContentPayload } from "../render/payload";

type Store = ReturnType<typeof useAppStore.getState>;

/** Preset id → the template object its window got last (null counts); shared with the window manager. */
export const sentTemplates = new Map<string, Template | null>();

/** Whether the preset's window already holds this very template object. */
export function templateSame(presetId: string, template: Template | null): boolean {
  return sentTemplates.has(presetId) && sentTemplates.get(presetId) === template;
}

/** A live preset that has a window to send to. */
export function isPayloadTarget(p: OutputPreset): boolean {
  return p.isLive && hasWindow(p.screenTarget);
}

/** Completes one payload and sends it to the preset's window; never throws. */
export function sendLiveContent(preset: OutputPreset, parts: PresetParts): LiveContentPayload {
  const s = useAppStore.getState();
  const same = templateSame(preset.id, parts.template);
  sentTemplates.set(preset.id, parts.template);
  const payload: LiveContentPayload = {
    presetId: preset.id,
    ...parts,
    template: same ? null : parts.template,
    templateSame: same,
    videoPlaying: s.videoPlaying,
    videoLoop: s.videoLoop,
    videoCurrentTime: s.videoCurrentTime,
  };
  try {
    void emitTo(`output-${preset.id}`, "live-content", payload).catch(() => {});
  } catch {
    // no window or no host: the next change or ready catches up
  }
  return payload;
}

/** One payload to every live preset that has a window. */
export function sendToLivePresets(s: Store = useAppStore.getState()): void {
  const targets = s.outputPresets.filter(isPayloadTarget);
  if (targets.length === 0) return;
  const shared = sharedParts(s);
  for (const preset of targets) sendLiveContent(preset, presetParts(s, preset, shared));
}

/** A window that started or resumed gets the full payload, template included. */
export function sendFullPayload(presetId: string): void {
  sentTemplates.delete(presetId);
  const s = useAppStore.getState();
  const preset = s.outputPresets.find((p) => p.id === presetId);
  if (!preset || !preset.isLive) return;
  sendLiveContent(preset, presetParts(s, preset, sharedParts(s)));
}

/** Store fields whose change resends to the live windows: what is on air and the video's state. */
export const LIVE_CONTENT_FIELDS = [
  ...ON_AIR_FIELDS,
  "videoPlaying",
  "videoCurrentTime",
  "videoLoop",
] as const satisfies readonly (keyof Store)[];

export function liveContentChanged(a: Store, b: Store): boolean {
  for (const k of LIVE_CONTENT_FIELDS) if (a[k] !== b[k]) return true;
  return false;
}

function startSender(): () => void {
  sendToLivePresets();
  const unsubscribe = useAppStore.subscribe((now, before) => {
    if (liveContentChanged(now, before)) sendToLivePresets(now);
  });
  let unlisten: (() => void) | null = null;
  let stopped = false;
  listen<{ presetId?: string }>("output-window-ready", (e) => {
    const id = e.payload?.presetId;
    if (typeof id === "string") sendFullPayload(id);
  }).then(
    (un) => (stopped ? un() : (unlisten = un)),
    () => {},
  );
  return () => {
    stopped = true;
    unsubscribe();
    unlisten?.();
  };
}

/** Keeps every live output window in step with the store, from mount to unmount. */
export function useLiveContentSender(): void {
  useEffect(() => startSender(), []);
}
