// The screen-target ids the stored presets and scenes carry, and the rules on them that need no
// interface: the menus' labels and icons live with the output.
import type { ConnectedMonitor, MonitorSize, OutputPreset } from "./model";
import { DESIGN_HEIGHT, DESIGN_WIDTH } from "./store/defaults";

export const REMOTE_SCREEN_TARGET = "remote-screen";
export const MONITOR_TARGET_PREFIX = "monitor:";

export function isMonitorTarget(target: string | null | undefined): target is string {
  return typeof target === "string" && target.startsWith(MONITOR_TARGET_PREFIX);
}

/** At most one preset may show on such a target. */
export function isExclusiveTarget(target: string): boolean {
  return target === "current-screen" || target === REMOTE_SCREEN_TARGET || isMonitorTarget(target);
}

/** The design size of a preset's canvas: its own size, its monitor's, the console's screen's, or the design size. */
export function canvasSizeFor(
  preset: Pick<OutputPreset, "screenTarget" | "canvasWidth" | "canvasHeight">,
  monitors: ConnectedMonitor[],
  currentMonitorSize: MonitorSize | null,
): { width: number; height: number } {
  if (preset.canvasWidth && preset.canvasHeight) return { width: preset.canvasWidth, height: preset.canvasHeight };
  if (isMonitorTarget(preset.screenTarget)) {
    const m = monitors.find((x) => x.id === preset.screenTarget);
    if (m) return { width: m.width, height: m.height };
  }
  if (preset.screenTarget === "current-screen" && currentMonitorSize) {
    return { width: currentMonitorSize.width, height: currentMonitorSize.height };
  }
  return { width: DESIGN_WIDTH, height: DESIGN_HEIGHT };
}

/**
 * Which monitor of `now` is `m` of `before`: the one of the same name at the same place; else the
 * only one of that name (a desktop may move the others along when one goes). A monitor without
 * a name of its own is known by its place alone.
 */
export function sameMonitorIn(
  m: ConnectedMonitor,
  before: readonly ConnectedMonitor[],
  now: readonly ConnectedMonitor[],
): ConnectedMonitor | undefined {
  const name = m.name || "";
  const here = now.filter((n) => n.x === m.x && n.y === m.y && (n.name || "") === name);
  if (here.length === 1) return here[0];
  if (!name) return undefined;
  const byName = now.filter((n) => n.name === name);
  return byName.length === 1 && before.filter((b) => b.name === name).length === 1 ? byName[0] : undefined;
}

/** Whether a target has a window of its own (the remote screen is drawn in a viewer's browser). */
export function hasWindow(target: string | null | undefined): boolean {
  return !!target && target !== "none" && target !== REMOTE_SCREEN_TARGET;
}

/**
 * The targets of `presets` once the monitor list `before` is numbered again as `now`: a target
 * follows its monitor to its new number; one whose monitor went while its number now names
 * another is cleared ("none"), not moved to that one. Answers only the presets whose target changes.
 */
export function reaimedTargets(
  presets: readonly Pick<OutputPreset, "id" | "screenTarget">[],
  before: readonly ConnectedMonitor[],
  now: readonly ConnectedMonitor[],
): Map<string, string> {
  const changed = new Map<string, string>();
  for (const p of presets) {
    if (!isMonitorTarget(p.screenTarget)) continue;
    const was = before.find((m) => m.id === p.screenTarget);
    if (!was) continue; // it named no monitor: nothing to follow
    const found = sameMonitorIn(was, before, now);
    const next = found ? found.id : now.some((m) => m.id === p.screenTarget) ? "none" : p.screenTarget;
    if (next !== p.screenTarget) changed.set(p.id, next);
  }
  return changed;
}
