// The screen-target ids the stored presets and scenes carry, and the rules on them that need no
// interface: the menus' labels and icons live with the output.
export const REMOTE_SCREEN_TARGET = "remote-screen";
export const MONITOR_TARGET_PREFIX = "monitor:";

export function isMonitorTarget(target: string | null | undefined): target is string {
  return typeof target === "string" && target.startsWith(MONITOR_TARGET_PREFIX);
}

/** At most one preset may show on such a target. */
export function isExclusiveTarget(target: string): boolean {
  return target === "current-screen" || target === REMOTE_SCREEN_TARGET || isMonitorTarget(target);
}
