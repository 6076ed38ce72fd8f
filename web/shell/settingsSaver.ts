// Runs the settings saver for the console's run, and flushes whatever is still owed when the
// console window is asked to close.
import { hostPresent } from "../host/bridge";
import { installCloseRequestFlush } from "../content/persistence/closeFlush";
import { startSettingsSaver } from "../content/persistence/saver";

/** Runs the saver and the close-request flush (the account's too); returns the stop, which
 *  writes what the saver still owes and settles once it is written. */
export function startSettingsSaving(flushAccountSync?: () => Promise<unknown>): () => Promise<void> {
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
    return saver.stop();
  };
}
