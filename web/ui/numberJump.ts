// The digits typed for a number jump, apart from the console's keys that write them, so that the
// list navigation can leave the jump's keys alone while a number is being typed.
import { create } from "zustand";

export interface NumberJumpState {
  digits: string;
  missed: number | null;
}

export const useNumberJumpStore = create<NumberJumpState>()(() => ({ digits: "", missed: null }));
