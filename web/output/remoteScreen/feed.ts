// Turns store changes into remote-screen messages: a full frame when the picture's fixed part
// changes, only the verse container's content when just the live text or overlay changes, and one
// black frame when the remote preset goes off the air. One feed per run, over the run's channel.
import { getPresetTransition, useAppStore } from "../../content/store";
import { REMOTE_SCREEN_TARGET } from "../../content/targets";
import { ON_AIR_SLIDE_FIELDS } from "../../render/onAir";
import { recordSpan } from "../../render/timing";
import { onPicturesTold, picturesTold } from "../../content/pictureCost";
import { buildWebScreenFrame } from "./frames";
import { blankFrameInput, buildWebScreenFrameInput, RemoteStills } from "./frameInput";
import type { RemoteScreenChannel } from "./channel";

/** User Timing span of one frame build and hand-over (read by the benchmarks). */
export const REMOTE_FRAME_SPAN = "zelmora:remote-screen-frame";

type Store = ReturnType<typeof useAppStore.getState>;

// The slide on air (the remote screen draws no tool overlay), the remote preset's own entry and
// the stills that have come in since.
function dependencies(s: Store, live: Store["outputPresets"][number], stills: RemoteStills): unknown[] {
  return [live, ...ON_AIR_SLIDE_FIELDS.map((k) => s[k]), stills.version(), picturesTold()];
}

function sameList(a: unknown[] | null, b: unknown[]): boolean {
  return !!a && a.length === b.length && a.every((v, i) => v === b[i]);
}

export class RemoteScreenFeed {
  private stops: (() => void)[] | null = null;
  private lastDeps: unknown[] | null = null;
  /** The remote preset's picture last sent (its whole frame and its fixed part); null: black or nothing yet. */
  private shown: { full: string; frame: string } | null = null;

  /** The stills of the local videos the remote preset has shown. */
  private readonly stills = new RemoteStills();

  constructor(private readonly channel: RemoteScreenChannel) {}

  private sendBlack(): void {
    const black = buildWebScreenFrame(blankFrameInput("black"));
    void this.channel.publish({ type: "full-refresh", html: black.full });
  }

  update(s: Store = useAppStore.getState()): void {
    const remote = s.outputPresets.find((p) => p.screenTarget === REMOTE_SCREEN_TARGET);
    const live = remote?.isLive ? remote : undefined;
    if (!live) {
      this.lastDeps = null;
      if (this.shown) {
        this.shown = null;
        this.sendBlack();
      }
      if (!remote && this.channel.isConnected()) this.channel.disconnect();
      return;
    }
    const deps = dependencies(s, live, this.stills);
    if (sameList(this.lastDeps, deps)) return;
    this.lastDeps = deps;
    const started = performance.now();
    const result = buildWebScreenFrame(buildWebScreenFrameInput(s, live, this.stills));
    if (result.full === this.shown?.full) return;
    const font = result.font ? { font: result.font } : {};
    if (result.frame === this.shown?.frame) {
      const duration = getPresetTransition(live, s.transitionType) === "none" ? 0 : 300;
      void this.channel.publish({ type: "update-verse", html: result.verse, duration, full: result.full, ...font });
    } else {
      void this.channel.publish({ type: "full-refresh", html: result.full, ...font });
    }
    this.shown = { full: result.full, frame: result.frame };
    recordSpan(REMOTE_FRAME_SPAN, started);
  }

  /** Follows the store and the stills; a second start while running does nothing. */
  start(): void {
    if (this.stops) return;
    this.stops = [
      useAppStore.subscribe((now) => this.update(now)),
      this.stills.onStill(() => this.update()),
      // a picture read since the last frame is drawn now
      onPicturesTold(() => this.update()),
    ];
    this.update();
  }

  stop(): void {
    for (const stop of this.stops?.splice(0) ?? []) stop();
    this.stops = null;
    this.lastDeps = null;
    this.shown = null;
  }
}
