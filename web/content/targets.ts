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
