// Applies the interface zoom to the console's web view: the automatic value follows the monitor
// the window is on, and the last applied zoom is reused until the settings have loaded.
import { useEffect, useState, useSyncExternalStore } from "react";
import { hostPresent } from "../../host/bridge";
import { getCurrentWindow, setWebviewZoom } from "../../host/windows";
import { persistedLoad, type LoadSettled } from "../../content/persistence/load";
import { useAppStore } from "../../content/store";
import { IS_OUTPUT_PAGE } from "../pageRole";
import { computeAutoUiZoom, readAppliedUiZoom, resolveUiZoom, UI_ZOOM_APPLIED_KEY } from "./zoom";

export const UI_ZOOM_RECOMPUTE_DELAY_MS = 400;

async function recomputeAutoZoom(): Promise<void> {
  try {
    const monitor = await getCurrentWindow().currentMonitor();
    if (!monitor || !(monitor.scaleFactor > 0)) return;
    const z = computeAutoUiZoom(monitor.size.width / monitor.scaleFactor, monitor.size.height / monitor.scaleFactor);
    const s = useAppStore.getState();
    if (z !== s.uiZoomAuto) s.setUiZoomAuto(z);
  } catch {
    // the automatic value stays as it was
  }
}

/** `loaded` tells when the files have settled: the page's own load, or a test's. */
export function useUiZoomApplier(loaded: LoadSettled = persistedLoad): void {
  const [active] = useState(() => hostPresent() && !IS_OUTPUT_PAGE);
  const [applied] = useState(readAppliedUiZoom);
  const persistedLoaded = useAppStore((s) => s.persistedLoaded);
  // After a final failure of the load the store's zoom still has to take effect.
  const settled = useSyncExternalStore(loaded.subscribe, loaded.isSettled, loaded.isSettled);
  const uiZoom = useAppStore((s) => s.uiZoom);
  const uiZoomAuto = useAppStore((s) => s.uiZoomAuto);

  useEffect(() => {
    if (!active) return;
    let disposed = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stops: (() => void)[] = [];
    const later = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void recomputeAutoZoom();
      }, UI_ZOOM_RECOMPUTE_DELAY_MS);
    };
    const keep = (stop: () => void) => (disposed ? stop() : stops.push(stop));
    void recomputeAutoZoom();
    const win = getCurrentWindow();
    win.onMoved(later).then(keep, () => undefined);
    win.onScaleChanged(later).then(keep, () => undefined);
    return () => {
      disposed = true;
      if (timer !== null) clearTimeout(timer);
      stops.forEach((stop) => stop());
    };
  }, [active]);

  let target: number | null;
  if (!(persistedLoaded || settled)) target = applied;
  else if (uiZoom === "auto" && uiZoomAuto === null) target = null;
  else target = resolveUiZoom(uiZoom, uiZoomAuto);

  useEffect(() => {
    if (!active || target === null) return;
    setWebviewZoom(target).then(
      () => {
        try {
          localStorage.setItem(UI_ZOOM_APPLIED_KEY, String(target));
        } catch {
          // storage full or blocked: the next start simply waits for the settings
        }
      },
      () => undefined,
    );
  }, [active, target]);
}
