// The console's update check, handed down to the update button and dialog. Outside a console (a
// view a test renders alone) there is none, and a check finds no update.
import { createContext, useContext } from "react";
import type { AppUpdate, AppUpdates } from "../../services/appUpdate";

export const AppUpdatesContext = createContext<AppUpdates | null>(null);

export function useAppUpdates(): AppUpdates | null {
  return useContext(AppUpdatesContext);
}

/** The offered update or null; none without a console's check. */
export function checkWith(updates: AppUpdates | null): Promise<AppUpdate | null> {
  return updates ? updates.check() : Promise.resolve(null);
}
