// The console's root; the output page's is in outputRoot.tsx and main.tsx picks one.
import { useEffect } from "react";
import { AppFrame } from "./AppFrame";
import { useGlobalShortcuts } from "../output/keys";
import { ConsoleServices, type ConsoleRuntime } from "./runtime";
import { useUiZoomApplier } from "./uiZoom";

export { OUTPUT_ROOT_CLASS, OutputRoot } from "./outputRoot";
export { ConsoleRuntime } from "./runtime";
export { startHeldBack } from "./heldBackStart";

/** The console over its runtime, which it starts after its first render and disposes on unmount. */
export function ConsoleRoot({ runtime }: { runtime: ConsoleRuntime }) {
  useGlobalShortcuts();
  useUiZoomApplier();
  useEffect(() => {
    runtime.start();
    return () => void runtime.dispose();
  }, [runtime]);
  return (
    <ConsoleServices runtime={runtime}>
      <AppFrame />
    </ConsoleServices>
  );
}
