// The console's one timer ticker: one tick a second while the presenter timer runs, whether or
// not the tools panel is shown. The console's runtime makes one and starts it with the console.
import { useAppStore } from "../../content/store";

export class TimerTicker {
  private interval: ReturnType<typeof setInterval> | null = null;
  private unsubscribe: (() => void) | null = null;

  private follow(running: boolean): void {
    if (running && this.interval === null) this.interval = setInterval(() => useAppStore.getState().tickTimer(), 1000);
    else if (!running && this.interval !== null) {
      clearInterval(this.interval);
      this.interval = null;
    }
  }

  /** Ticks from now on while the timer runs; a second start does nothing. */
  start(): void {
    if (this.unsubscribe) return;
    this.follow(useAppStore.getState().timerRunning);
    this.unsubscribe = useAppStore.subscribe((now, before) => {
      if (now.timerRunning !== before.timerRunning) this.follow(now.timerRunning);
    });
  }

  stop(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.follow(false);
  }
}
