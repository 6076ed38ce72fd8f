// The store as a component sees it: the component renders again when one of the fields it names
// changes (by identity), not on every change of the store.
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from ".";
import type { AppState } from "./state";

export function useStoreFields(fields: readonly (keyof AppState)[]): AppState {
  useAppStore(useShallow((st: AppState) => fields.map((k) => st[k])));
  return useAppStore.getState();
}
