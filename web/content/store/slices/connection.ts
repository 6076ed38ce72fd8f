// The LAN remote and account flags the console shows.
import type { StateCreator } from "zustand";
import type { AppState, SignInReason } from "../state";

export interface ConnectionFields {
  remoteEnabled: boolean;
  remoteConnectedCount: number;
  isSignedIn: boolean;
  accountActive: boolean;
  userName: string;
  signInRequest: SignInReason | null;
}

export interface ConnectionActions {
  setRemoteEnabled(b: boolean): void;
  setRemoteConnectedCount(n: number): void;
  setAuth(signedIn: boolean, name: string): void;
  requestSignIn(reason: SignInReason | null): void;
  /** Whether the account's songs and playlists are the ones shown (the sync's owner is active). */
  setAccountActive(active: boolean): void;
}

export type ConnectionSlice = ConnectionFields & ConnectionActions;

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
