// The console's one timer ticker: one tick a second while the presenter timer runs, whether or
// not the tools panel is shown. The output pipeline starts it with the console.
import { useAppStore } from "../../content/store";

/** Starts the ticker; the answer stops it. */
export function startTimerTicker(): () => void {
  let id: ReturnType<typeof setInterval> | null = null;
  const follow = (running: boolean) => {
    if (running && id === null) id = setInterval(() => useAppStore.getState().tickTimer(), 1000);
    else if (!running && id !== null) {
      clearInterval(id);
      id = null;
    }
  };
  follow(useAppStore.getState().timerRunning);
  const unsubscribe = useAppStore.subscribe((now, before) => {
    if (now.timerRunning !== before.timerRunning) follow(now.timerRunning);
  });
  return () => {
    unsubscribe();
    follow(false);
  };
}
