// The console window's close: whatever the saver still owes is written before the window goes.
import { getCurrentWindow } from "../../host/windows";
import type { SettingsSaver } from "./saver";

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
