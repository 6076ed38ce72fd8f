// The console's running account sync, handed down to the views that save one item to the account.
// Outside a console (a test that renders a view alone) there is none, and a save asks to sign in.
import { createContext, useContext } from "react";
import type { AccountSync } from "./engine";

export const AccountSyncContext = createContext<AccountSync | null>(null);

export function useAccountSync(): AccountSync | null {
  return useContext(AccountSyncContext);
}
