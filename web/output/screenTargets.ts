// The screens a preset can show on, their labels and icons, the canvas sizes offered for a
// preset, and the small helpers the live panel, the simple layout and the previews share.
import { createElement, type ReactElement } from "react";
import { Cast, Globe, Monitor, MonitorOff, Tv, type LucideIcon } from "lucide-react";
import type { ConnectedMonitor, TemplateLayer } from "../content/model";
import { isExclusiveTarget, isMonitorTarget, MONITOR_TARGET_PREFIX, REMOTE_SCREEN_TARGET } from "../content/targets";
import { backgroundCss, SWATCH_BACKGROUND, VIDEO_PLACEHOLDER_GRADIENT } from "../render/background";

export { BlackScreenIcon, CurrentContentIcon, DefaultScreenIcon } from "./screenModeIcons";

export { isExclusiveTarget, isMonitorTarget, MONITOR_TARGET_PREFIX, REMOTE_SCREEN_TARGET };

type IconComponent = LucideIcon;

export interface ScreenTarget {
  id: string;
  label: string;
  hint?: string;
  icon: IconComponent;
}

/** The fixed targets in menu order; the connected monitors follow them. */
export const SCREEN_TARGETS: readonly ScreenTarget[] = [
  { id: "none", label: "بدون عرض", icon: MonitorOff },
  { id: "current-screen", label: "الشاشة الحالية", icon: Monitor },
  { id: "external-window", label: "نافذة عائمة", icon: Globe },
  {
    id: REMOTE_SCREEN_TARGET,
    label: "شاشة عن بُعد",
    hint: "تلفزيون أو بروجكتور — عبر الإنترنت من أي جهاز",
    icon: Cast,
  },
];

/** The fixed rows of the simple layout's target menu (value, label, icon). */
export const SCREEN_TARGET_CHOICES: readonly { value: string; label: string; icon: IconComponent }[] =
  SCREEN_TARGETS.map((t) => ({ value: t.id, label: t.label, icon: t.icon }));

/** Icon of monitors and of any target outside the catalogue. */
export const MONITOR_TARGET_ICON: IconComponent = Tv;

export const UNPLUGGED_MONITOR_LABEL = "شاشة غير متصلة";

export function screenTargetLabel(target: string, monitors: readonly ConnectedMonitor[]): string {
  const fixed = SCREEN_TARGETS.find((t) => t.id === target);
  if (fixed) return fixed.label;
  return monitors.find((m) => m.id === target)?.label ?? UNPLUGGED_MONITOR_LABEL;
}

export function screenTargetIconComponent(target: string): IconComponent {
  return SCREEN_TARGETS.find((t) => t.id === target)?.icon ?? MONITOR_TARGET_ICON;
}

/** A small muted icon of the target's kind. */
export function screenTargetIcon(target: string, size = 11): ReactElement {
  return createElement(screenTargetIconComponent(target), {
    size,
    className: "shrink-0 text-muted-foreground",
  });
}

export interface CanvasResolution {
  label: string;
  w: number;
  h: number;
}

export const CANVAS_RESOLUTIONS: readonly CanvasResolution[] = [
  { label: "1920×1080 — Full HD (16:9)", w: 1920, h: 1080 },
  { label: "1280×720 — HD (16:9)", w: 1280, h: 720 },
  { label: "1600×900 — HD+ (16:9)", w: 1600, h: 900 },
  { label: "1366×768 — لاب توب (16:9)", w: 1366, h: 768 },
  { label: "1024×768 — XGA (4:3)", w: 1024, h: 768 },
  { label: "1400×1050 — SXGA+ (4:3)", w: 1400, h: 1050 },
];

function greatestCommonDivisor(a: number, b: number): number {
  let x = Math.abs(Math.round(a));
  let y = Math.abs(Math.round(b));
  while (y !== 0) [x, y] = [y, x % y];
  return x;
}

export function aspectRatioLabel(w: number, h: number): string {
  const g = greatestCommonDivisor(w, h) || 1;
  return `${Math.round(w) / g}:${Math.round(h) / g}`;
}

export { VIDEO_PLACEHOLDER_GRADIENT };

/** The CSS background of a background layer, for previews. */
export function layerBackgroundCss(layer: TemplateLayer): string {
  return backgroundCss(layer, SWATCH_BACKGROUND);
}
