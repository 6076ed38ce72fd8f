export * from "./zoom";
export * from "../../output/uiZoomKeys";
export { useUiZoomApplier, UI_ZOOM_RECOMPUTE_DELAY_MS } from "./useUiZoomApplier";
export { KeyCombo, UiZoomControl, UiZoomShortcuts } from "./UiZoomControl";
