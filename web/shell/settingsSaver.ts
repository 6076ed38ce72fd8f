// Runs the settings saver while the console root is mounted, and flushes whatever is still owed
// when the console window is asked to close.
import { useEffect } from "react";
import { hostPresent } from "../host/bridge";
import { installCloseRequestFlush } from "../content/persistence/closeFlush";
import { startSettingsSaver } from "../content/persistence/saver";

/** Runs the saver and the close-request flush while the console root is mounted. */
export function useSettingsSaver(flushAccountSync?: () => Promise<unknown>): void {
  useEffect(() => {
    const saver = startSettingsSaver();
    let stopClose: (() => void) | null = null;
    let stopped = false;
    if (hostPresent()) {
      installCloseRequestFlush(saver, flushAccountSync)
        .then((stop) => (stopped ? stop() : (stopClose = stop)))
        .catch(() => undefined);
    }
    return () => {
      stopped = true;
      stopClose?.();
      saver.stop();
    };
  }, [flushAccountSync]);
}
