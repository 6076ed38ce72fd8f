// Whether the operator can see this page: shown, and not under a full-screen output of ours
// on its own screen unless the operator brought it to the front. Endless decorations and the
// preview's video stop while the page is unseen: on software painting each of their frames
// costs the live path a share of a core.
import { useSyncExternalStore } from "react";

const covering = new Set<string>();
const listeners = new Set<() => void>();
let seen = true;
let listening = false;

function compute(): boolean {
  if (typeof document === "undefined") return true;
  if (document.visibilityState === "hidden") return false;
  return covering.size === 0 || document.hasFocus();
}

function update(): void {
  const next = compute();
  if (next === seen) return;
  seen = next;
  for (const l of [...listeners]) l();
}

function listen(): void {
  if (listening || typeof document === "undefined") return;
  listening = true;
  document.addEventListener("visibilitychange", update);
  window.addEventListener("focus", update);
  window.addEventListener("blur", update);
  seen = compute();
}

export function pageSeen(): boolean {
  listen();
  return seen;
}

/** A window of ours that covers this page (`covers` true) or no longer does. */
export function setCoveredBy(id: string, covers: boolean): void {
  if (covers) covering.add(id);
  else covering.delete(id);
  listen();
  update();
}

/** Whether a window of ours covers this page now. */
export function pageCovered(): boolean {
  return covering.size > 0;
}

export function subscribePageSeen(fn: () => void): () => void {
  listen();
  listeners.add(fn);
  return () => listeners.delete(fn);
}

export function usePageSeen(): boolean {
  return useSyncExternalStore(subscribePageSeen, pageSeen, () => true);
}
