// The page root's class follows the theme and the text scale: the one place that writes it.
import { useAppStore, type AppState } from "../content/store";

export function rootClassOf(s: Pick<AppState, "theme" | "fontSize">): string {
  return `theme-${s.theme} font-scale-${s.fontSize}`;
}

function write(s: AppState): void {
  if (typeof document !== "undefined" && document.documentElement) {
    document.documentElement.className = rootClassOf(s);
  }
}

/** Writes the class now and whenever the theme or the text scale changes; returns the unsubscribe. */
export function installRootClassSubscriber(): () => void {
  write(useAppStore.getState());
  return useAppStore.subscribe((state, previous) => {
    if (state.theme !== previous.theme || state.fontSize !== previous.fontSize) write(state);
  });
}
