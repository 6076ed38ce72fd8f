// The console's start after its page was lost drawing its scene: the host loads it with the cause
// in its query. The active scene's template is held back from the first render on, and named once
// the saved files are read; the query goes at once, so a reload (the crash screen's restart, the
// operator's "draw it again") is a whole start again.
import { HELD_BACK_QUERY, lossCauseOf } from "../content/heldBack";
import { persistedLoad, type LoadSettled } from "../content/persistence/load";
import { useAppStore } from "../content/store";

type Place = Pick<Location, "pathname" | "search" | "hash">;

/** Holds the scene back when the page's address says so; returns whether it did. */
export function startHeldBack(
  place: Place = window.location,
  history: Pick<History, "state" | "replaceState"> = window.history,
  settled: Pick<LoadSettled, "isSettled" | "subscribe"> = persistedLoad,
): boolean {
  const query = new URLSearchParams(place.search);
  const why = lossCauseOf(query.get(HELD_BACK_QUERY));
  if (!why) return false;
  query.delete(HELD_BACK_QUERY);
  const rest = query.toString();
  history.replaceState(history.state, "", `${place.pathname}${rest ? `?${rest}` : ""}${place.hash}`);
  useAppStore.getState().holdBackActiveScene(why);
  const pin = () => useAppStore.getState().pinHeldBack();
  if (settled.isSettled()) pin();
  else {
    const stop = settled.subscribe(() => {
      stop();
      pin();
    });
  }
  return true;
}

/** The page loaded again whole: what was held back is drawn again. */
export const consoleNav = {
  drawWhole(): void {
    window.location.replace("index.html");
  },
};
