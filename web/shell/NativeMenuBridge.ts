// Reports the live state to the host's native menu and runs the menu's commands.
import { invoke, listen } from "../host/bridge";
import { useAppStore } from "../content/store";
import { liveMenuState, menuCommandOf, runMenuCommand, type LiveMenuState } from "./menuCommands";

type BridgeStore = typeof useAppStore;

/** Sends the menu state whenever the pair changes; returns the function that stops it. */
export function startLiveMenuReporting(
  store: Pick<BridgeStore, "getState" | "subscribe"> = useAppStore,
  send: (state: LiveMenuState) => Promise<unknown> = (state) => invoke("set_live_menu", { ...state }),
): () => void {
  let last: LiveMenuState | null = null;
  const report = () => {
    const next = liveMenuState(store.getState());
    if (last && last.live === next.live && last.allLive === next.allLive) return;
    last = next;
    try {
      void send(next).catch(() => undefined);
    } catch {
      // no host: nothing to tell
    }
  };
  report();
  return store.subscribe(report);
}

/** Keeps the native menu in step with the live state and runs its commands; returns the stop. */
export function startNativeMenuBridge(): () => void {
  const stopReporting = startLiveMenuReporting();
  let stopListening: (() => void) | null = null;
  let cancelled = false;
  listen("menu-cmd", (e) => runMenuCommand(menuCommandOf(e.payload)))
    .then((unlisten) => (cancelled ? unlisten() : (stopListening = unlisten)))
    .catch(() => undefined);
  return () => {
    cancelled = true;
    stopListening?.();
    stopReporting();
  };
}
