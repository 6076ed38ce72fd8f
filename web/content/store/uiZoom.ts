// Interface zoom arithmetic: every applied value lies in 0.6 … 1.5 on the 0.05 grid.
export const UI_ZOOM_MIN = 0.6;
export const UI_ZOOM_MAX = 1.5;
export const UI_ZOOM_STEP = 0.05;

export type UiZoom = "auto" | number;

export function roundUiZoom(z: number): number {
  return Math.round(Math.round(z / UI_ZOOM_STEP) * UI_ZOOM_STEP * 100) / 100;
}

export function clampUiZoom(z: number): number {
  if (typeof z !== "number" || !Number.isFinite(z)) return 1;
  return roundUiZoom(Math.min(UI_ZOOM_MAX, Math.max(UI_ZOOM_MIN, z)));
}

export function resolveUiZoom(uiZoom: UiZoom, auto: number | null): number {
  if (uiZoom === "auto") return auto ?? 1;
  return clampUiZoom(uiZoom);
}

export function stepUiZoomValue(current: number, direction: number): number {
  return clampUiZoom(current + direction * UI_ZOOM_STEP);
}

/** The stored setting as the store takes it; null leaves the store's value as it is. */
export function normalizeStoredUiZoom(value: unknown): UiZoom | null {
  if (value === "auto") return "auto";
  if (typeof value === "number" && Number.isFinite(value) && value > 0) return clampUiZoom(value);
  return null;
}
