// The page-wide snack bus: any module sends a short notice as a window event; one host shows it.

export type SnackKind = "info" | "offline" | "online" | "error";

export interface SnackMessage {
  id: number;
  text: string;
  kind: SnackKind;
}

export const SNACK_EVENT = "zlm:snack";

let nextSnackId = 1;

/** Sends a snack; with no host listening it is lost. */
export function showSnack(text: string, kind: SnackKind = "info"): void {
  if (typeof window === "undefined") return;
  const detail: SnackMessage = { id: nextSnackId++, text, kind };
  window.dispatchEvent(new CustomEvent<SnackMessage>(SNACK_EVENT, { detail }));
}

/** Calls the listener with every snack; returns the function that stops it. */
export function subscribeSnacks(listener: (message: SnackMessage) => void): () => void {
  if (typeof window === "undefined") return () => {};
  const handler = (e: Event) => listener((e as CustomEvent<SnackMessage>).detail);
  window.addEventListener(SNACK_EVENT, handler);
  return () => window.removeEventListener(SNACK_EVENT, handler);
}
