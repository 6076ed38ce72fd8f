// Runs the settings saver while the console root is mounted, and flushes whatever is still owed
// when the console window is asked to close.
import { useEffect } from "react";
import { hostPresent } from "../host/bridge";
import { getCurrentWindow } from "../host/windows";
import { startSettingsSaver, type SettingsSaver } from "../content/persistence/saver";

export {
  MEDIA_SAVE_DELAY_MS,
  saveAllSettings,
  SETTINGS_SAVE_DELAY_MS,
  startSettingsSaver,
  type SaverStore,
  type SettingsSaver,
} from "../content/persistence/saver";
export { buildSettingsFile, type SettingsFile } from "../content/persistence/settingsFile";

/**
 * Takes over the console window's close requests: the account flush and the saver's flush run
 * together, and the window closes when both have finished, whatever their outcome.
 */
export async function installCloseRequestFlush(
  saver: Pick<SettingsSaver, "flush">,
  flushAccountSync: () => Promise<unknown> = () => Promise.resolve(),
): Promise<() => void> {
  const win = getCurrentWindow();
  let closing: Promise<void> | null = null;
  return win.onCloseRequested(() => {
    closing ??= (async () => {
      const account = Promise.resolve().then(flushAccountSync);
      await Promise.allSettled([account, saver.flush()]);
      await win.destroy().catch(() => undefined);
    })();
    return closing;
  });
}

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
