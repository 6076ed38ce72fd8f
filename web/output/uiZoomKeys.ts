// The zoom keys, held with Ctrl (⌘ on a Mac): plus, minus, and 0 for the automatic zoom.
import type { UiZoom } from "../content/store/uiZoom";

export type UiZoomKeyAction = 1 | -1 | "auto" | null;

export function uiZoomKeyAction(e: Pick<KeyboardEvent, "key" | "code">): UiZoomKeyAction {
  if (e.key === "=" || e.key === "+" || e.code === "Equal" || e.code === "NumpadAdd") return 1;
  if (e.key === "-" || e.key === "_" || e.code === "Minus" || e.code === "NumpadSubtract") return -1;
  if (e.key === "0" || e.code === "Digit0" || e.code === "Numpad0") return "auto";
  return null;
}

export function modifierKeyLabel(userAgent: string = globalThis.navigator?.userAgent ?? ""): string {
  return /mac/i.test(userAgent) ? "⌘" : "Ctrl";
}

export interface UiZoomKeyActions {
  stepUiZoom(direction: number): void;
  setUiZoom(z: UiZoom): void;
}

/**
 * For the console's keyboard shortcuts, before their text-field check: handles a zoom key and
 * prevents its default action. Returns whether the key was a zoom key.
 */
export function handleUiZoomKey(
  e: Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "preventDefault">,
  actions: UiZoomKeyActions,
): boolean {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return false;
  const action = uiZoomKeyAction(e);
  if (action === null) return false;
  e.preventDefault();
  if (action === "auto") actions.setUiZoom("auto");
  else actions.stepUiZoom(action);
  return true;
}
