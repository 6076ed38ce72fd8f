// The output windows' rules that need no window: each preset's window label, mode and address,
// and which outputs lost their monitor. The windows themselves are `OutputWindows`'s (windowManager.ts).
import type { ConnectedMonitor, OutputPreset } from "../content/model";
import { sameMonitorIn } from "../content/targets";
import type { Monitor } from "../host/windows";

/** "current", "window" or a connected monitor's id ("monitor:<i>"). */
export type OutputWindowMode = string;

export const OUTPUT_LABEL_PREFIX = "output-";
export const PARKED_SIZE = 64;
export const WINDOW_WIDTH = 1280;
export const WINDOW_HEIGHT = 720;
/** Time the window shell takes to settle a full-screen change. */
export const FULLSCREEN_SETTLE_MS = 700;
export const TEARDOWN_GRACE_MS = 250;

export const outputLabel = (presetId: string) => `${OUTPUT_LABEL_PREFIX}${presetId}`;

/** The preset id of an output window's label; null for any other window. */
export function presetIdOfLabel(label: unknown): string | null {
  return typeof label === "string" && label.startsWith(OUTPUT_LABEL_PREFIX)
    ? label.slice(OUTPUT_LABEL_PREFIX.length)
    : null;
}

export function outputWindowMode(
  preset: Pick<OutputPreset, "screenTarget">,
  monitors: ConnectedMonitor[],
): OutputWindowMode {
  const t = preset.screenTarget;
  if (t === "current-screen") return "current";
  if (t.startsWith("monitor:") && monitors.some((m) => m.id === t)) return t;
  return "window";
}

export function outputQuery(presetId: string, mode: OutputWindowMode): string {
  const base = `?outputMode=1&presetId=${encodeURIComponent(presetId)}`;
  if (mode === "current") return `${base}&fullscreen=1`;
  if (mode.startsWith("monitor:")) return `${base}&fullscreen=1&monitorMode=1`;
  return base;
}

export const windowTitle = (preset: Pick<OutputPreset, "name">) => `Zelmora — ${preset.name}`;

export function samePosition(a: Monitor, b: Monitor): boolean {
  return a.position.x === b.position.x && a.position.y === b.position.y;
}

export const sameMonitor = (a: Monitor, b: Monitor) => a.name === b.name && samePosition(a, b);

/**
 * The outputs whose monitor is no longer among the shell's monitors. `stale` are those among
 * them whose preset's target now names another monitor: the ids number the monitors afresh.
 */
export function outputsOffTheirMonitor(
  placed: ReadonlyMap<string, Monitor>,
  all: readonly Monitor[],
  presets: readonly Pick<OutputPreset, "id" | "screenTarget">[],
  connected: readonly ConnectedMonitor[],
): { lost: string[]; stale: string[] } {
  const lost = [...placed].filter(([, m]) => !all.some((x) => sameMonitor(x, m))).map(([id]) => id);
  const stale = lost.filter((id) => {
    const target = presets.find((p) => p.id === id)?.screenTarget;
    return connected.some((m) => m.id === target);
  });
  return { lost, stale };
}

/** Whether the preset's target changed only because the monitor list was numbered again. */
export function renumbered(
  old: Pick<OutputPreset, "screenTarget">,
  p: Pick<OutputPreset, "screenTarget">,
  before: readonly ConnectedMonitor[],
  now: readonly ConnectedMonitor[],
): boolean {
  if (old.screenTarget === p.screenTarget) return false;
  const was = before.find((m) => m.id === old.screenTarget);
  return !!was && sameMonitorIn(was, before, now)?.id === p.screenTarget;
}
