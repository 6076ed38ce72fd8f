// Interface zoom: the automatic value for a screen, the stored setting, the percentage shown.
// The clamping and stepping arithmetic is the store's; it is re-exported here for the controls.
import { clampUiZoom, roundUiZoom, type UiZoom } from "../../content/store/uiZoom";

export {
  UI_ZOOM_MAX,
  UI_ZOOM_MIN,
  UI_ZOOM_STEP,
  clampUiZoom,
  normalizeStoredUiZoom,
  resolveUiZoom,
  roundUiZoom,
  stepUiZoomValue,
  type UiZoom,
} from "../../content/store/uiZoom";

/** The screen size (logical pixels) at which the automatic zoom is 1. */
export const UI_ZOOM_REFERENCE_SIZE = { width: 1920, height: 1243 } as const;
export const AUTO_UI_ZOOM_MIN = 0.7;
export const AUTO_UI_ZOOM_MAX = 1.25;
export const UI_ZOOM_APPLIED_KEY = "ui-zoom-applied";

export function computeAutoUiZoom(width: number, height: number): number {
  if (!(width > 0 && height > 0)) return 1;
  const fit = Math.min(width / UI_ZOOM_REFERENCE_SIZE.width, height / UI_ZOOM_REFERENCE_SIZE.height);
  return roundUiZoom(Math.min(AUTO_UI_ZOOM_MAX, Math.max(AUTO_UI_ZOOM_MIN, fit)));
}

export function formatZoomPercent(z: number): string {
  return `${Math.round(z * 100)}%`;
}

/** The zoom applied at the end of the last run, when local storage holds a usable one. */
export function readAppliedUiZoom(): number | null {
  try {
    const text = globalThis.localStorage?.getItem(UI_ZOOM_APPLIED_KEY);
    if (text === null || text === undefined) return null;
    const z = Number(text);
    return Number.isFinite(z) && z > 0 ? z : null;
  } catch {
    return null;
  }
}
