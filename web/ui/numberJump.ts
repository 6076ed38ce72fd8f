// The digits typed for a number jump, apart from the console's keys that write them, so that the
// list navigation can leave the jump's keys alone while a number is being typed.
import { create } from "zustand";

export interface NumberJumpState {
  digits: string;
  missed: number | null;
  setDigits(digits: string): void;
  setMissed(missed: number | null): void;
  clear(): void;
}

export const useNumberJumpStore = create<NumberJumpState>()((set, get) => ({
  digits: "",
  missed: null,
  setDigits(digits) {
    if (get().digits !== digits) set({ digits });
  },
  setMissed(missed) {
    if (get().missed !== missed) set({ missed });
  },
  clear() {
    const { digits, missed } = get();
    if (digits !== "" || missed !== null) set({ digits: "", missed: null });
  },
}));
