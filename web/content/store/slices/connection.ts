// The LAN remote and account flags the console shows.
import type { StateCreator } from "zustand";
import type { ConnectionFields, ConnectionSlice } from "../types";
import type { AppState } from "../state";

export function connectionInitial(): ConnectionFields {
  return {
    remoteEnabled: true,
    remoteConnectedCount: 0,
    isSignedIn: false,
    accountActive: false,
    userName: "",
    signInRequest: null,
  };
}

export const createConnectionSlice: StateCreator<AppState, [], [], ConnectionSlice> = (set, get) => ({
  ...connectionInitial(),

  setRemoteEnabled(b) {
    set({ remoteEnabled: b });
  },
  setRemoteConnectedCount(n) {
    set({ remoteConnectedCount: n });
  },
  setAuth(signedIn, name) {
    set({ isSignedIn: signedIn, userName: name });
  },
  setAccountActive(active) {
    if (get().accountActive !== active) set({ accountActive: active });
  },
  requestSignIn(reason) {
    set({ signInRequest: reason });
  },
});
