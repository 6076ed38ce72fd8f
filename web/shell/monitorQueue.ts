// Which newly connected monitors the status bar still has to ask about.
import type { ConnectedMonitor } from "../content/model";

export class MonitorQueue {
  private queue: ConnectedMonitor[] = [];
  private previous = new Set<string>();
  private firstPollDone = false;

  /** Takes one poll's monitors; `offerPresent` is whether the first poll may queue what it finds. */
  poll(monitors: readonly ConnectedMonitor[], offerPresent: boolean): void {
    const ids = new Set(monitors.map((m) => m.id));
    // a monitor unplugged before it was asked about is not asked about
    this.queue = this.queue.filter((m) => ids.has(m.id));
    const queued = new Set(this.queue.map((m) => m.id));
    const first = !this.firstPollDone;
    this.firstPollDone = true;
    for (const m of monitors) {
      if (queued.has(m.id)) continue;
      if (first ? offerPresent : !this.previous.has(m.id)) {
        this.queue.push(m);
        queued.add(m.id);
      }
    }
    this.previous = ids;
  }

  next(): ConnectedMonitor | null {
    return this.queue.shift() ?? null;
  }

  get size(): number {
    return this.queue.length;
  }
}
