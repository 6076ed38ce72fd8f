// The page-wide snack bus: any module sends a short notice as a window event; one host shows it.

export type SnackKind = "info" | "offline" | "online" | "error";

export interface SnackMessage {
  id: number;
  text: string;
  kind: SnackKind;
}

export const SNACK_EVENT = "zlm:snack";

/** One page's sender: it numbers the snacks it sends, so the host tells two equal texts apart. */
export class SnackSender {
  private nextId = 1;

  /** Sends a snack; with no host listening it is lost. */
  readonly show = (text: string, kind: SnackKind = "info"): void => {
    if (typeof window === "undefined") return;
    const detail: SnackMessage = { id: this.nextId++, text, kind };
    window.dispatchEvent(new CustomEvent<SnackMessage>(SNACK_EVENT, { detail }));
  };
}

export const pageSnacks = new SnackSender();
export const showSnack = pageSnacks.show;

/** Calls the listener with every snack; returns the function that stops it. */
export function subscribeSnacks(listener: (message: SnackMessage) => void): () => void {
  if (typeof window === "undefined") return () => {};
  const handler = (e: Event) => listener((e as CustomEvent<SnackMessage>).detail);
  window.addEventListener(SNACK_EVENT, handler);
  return () => window.removeEventListener(SNACK_EVENT, handler);
}
