// What the console sends each live output window: one self-contained payload per preset, sent on
// every change of what is on air, and in full when a window says it is ready.
import { useAppStore } from "../content/store";
import type { OutputPreset, Template } from "../content/model";
import { hasWindow } from "../content/targets";
import { onPicturesTold } from "../content/pictureCost";
import { emitTo, listen } from "../host/bridge";
import { ON_AIR_FIELDS, presetParts, sharedParts, type PresetParts } from "../render/onAir";
import type { LiveContentPayload } from "../render/payload";

type Store = ReturnType<typeof useAppStore.getState>;

/** A live preset that has a window to send to. */
export function isPayloadTarget(p: OutputPreset): boolean {
  return p.isLive && hasWindow(p.screenTarget);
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

/**
 * The live windows' sender. It remembers the template object each window got last, so that an
 * unchanged template goes as `templateSame` instead of in full; the output windows make it forget
 * a window whose page starts afresh.
 */
export class LiveSender {
  /** Preset id → the template object its window got last (null counts). */
  private readonly sent = new Map<string, Template | null>();
  private stopSending: (() => void) | null = null;

  /** Whether the preset's window already holds this very template object. */
  templateSame(presetId: string, template: Template | null): boolean {
    return this.sent.has(presetId) && this.sent.get(presetId) === template;
  }

  /** The next payload to the preset's window carries its template in full. */
  forget(presetId: string): void {
    this.sent.delete(presetId);
  }

  /** Completes one payload and sends it to the preset's window; never throws. */
  send(preset: OutputPreset, parts: PresetParts): LiveContentPayload {
    const s = useAppStore.getState();
    const same = this.templateSame(preset.id, parts.template);
    this.sent.set(preset.id, parts.template);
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
  sendToLivePresets(s: Store = useAppStore.getState()): void {
    const targets = s.outputPresets.filter(isPayloadTarget);
    if (targets.length === 0) return;
    const shared = sharedParts(s);
    for (const preset of targets) this.send(preset, presetParts(s, preset, shared));
  }

  /** A window that started or resumed gets the full payload, template included. */
  sendFullPayload(presetId: string): void {
    this.forget(presetId);
    const s = useAppStore.getState();
    const preset = s.outputPresets.find((p) => p.id === presetId);
    if (!preset || !preset.isLive) return;
    this.send(preset, presetParts(s, preset, sharedParts(s)));
  }

  /** Keeps every live window in step with the store until `stop`; a second start does nothing. */
  start(): void {
    if (this.stopSending) return;
    this.sendToLivePresets();
    const unsubscribe = useAppStore.subscribe((now, before) => {
      if (liveContentChanged(now, before)) this.sendToLivePresets(now);
    });
    // a picture on air read since the last payload goes now (the default screen's, the media's)
    const untold = onPicturesTold(() => this.sendToLivePresets());
    let unlisten: (() => void) | null = null;
    let stopped = false;
    listen<{ presetId?: string; reduced?: boolean }>("output-window-ready", (e) => {
      const id = e.payload?.presetId;
      if (typeof id !== "string") return;
      // The page says at every start whether it was opened again without its pictures and videos.
      useAppStore.getState().setOutputReduced(id, e.payload?.reduced === true);
      this.sendFullPayload(id);
    }).then(
      (un) => (stopped ? un() : (unlisten = un)),
      () => {},
    );
    this.stopSending = () => {
      stopped = true;
      unsubscribe();
      untold();
      unlisten?.();
    };
  }

  stop(): void {
    this.stopSending?.();
    this.stopSending = null;
  }
}
