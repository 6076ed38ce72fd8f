// Whether the operator can see this page: shown, and not under a full-screen output of ours
// on its own screen unless the operator brought it to the front. Endless decorations and the
// preview's video stop while the page is unseen: on software painting each of their frames
// costs the live path a share of a core.
import { useSyncExternalStore } from "react";
import { Listeners } from "./listeners";

/**
 * One page's answer: the windows of ours that cover it and whether it is seen, told to its
 * listeners when it changes. It starts following the page's events on first use. The page makes
 * one (`pageSight`); its members are bound, so a view hands them to `useSyncExternalStore` as
 * they are.
 */
export class PageSight {
  private readonly covering = new Set<string>();
  private readonly listeners = new Listeners();
  private seen = true;
  private listening = false;

  readonly pageSeen = (): boolean => {
    this.listen();
    return this.seen;
  };

  /** A window of ours that covers this page (`covers` true) or no longer does. */
  readonly setCoveredBy = (id: string, covers: boolean): void => {
    if (covers) this.covering.add(id);
    else this.covering.delete(id);
    this.listen();
    this.update();
  };

  /** Whether a window of ours covers this page now. */
  readonly pageCovered = (): boolean => this.covering.size > 0;

  readonly subscribe = (fn: () => void): (() => void) => {
    this.listen();
    return this.listeners.add(fn);
  };

  private compute(): boolean {
    if (typeof document === "undefined") return true;
    if (document.visibilityState === "hidden") return false;
    return this.covering.size === 0 || document.hasFocus();
  }

  private readonly update = (): void => {
    const next = this.compute();
    if (next === this.seen) return;
    this.seen = next;
    this.listeners.notify();
  };

  private listen(): void {
    if (this.listening || typeof document === "undefined") return;
    this.listening = true;
    document.addEventListener("visibilitychange", this.update);
    window.addEventListener("focus", this.update);
    window.addEventListener("blur", this.update);
    this.seen = this.compute();
  }
}

export const pageSight = new PageSight();
export const pageSeen = pageSight.pageSeen;
export const setCoveredBy = pageSight.setCoveredBy;
export const pageCovered = pageSight.pageCovered;
export const subscribePageSeen = pageSight.subscribe;

export function usePageSeen(): boolean {
  return useSyncExternalStore(subscribePageSeen, pageSeen, () => true);
}
