// What a changing value shares with those who follow it (`useSyncExternalStore` among them).

/** A set of listeners: `add` answers the function that removes the listener again; `notify` calls
 *  those there when it starts, a listener removed meanwhile included. */
export class Listeners<A extends unknown[] = []> {
  private readonly set = new Set<(...args: A) => void>();

  readonly add = (listener: (...args: A) => void): (() => void) => {
    this.set.add(listener);
    return () => {
      this.set.delete(listener);
    };
  };

  notify(...args: A): void {
    for (const l of [...this.set]) l(...args);
  }
}

/** The set with `id` in it (`on`) or not: the same set when that holds already, else a new one, so a
 *  snapshot read through `useSyncExternalStore` changes only when its members do. */
export function withMember<T>(set: ReadonlySet<T>, id: T, on: boolean): ReadonlySet<T> {
  if (set.has(id) === on) return set;
  const next = new Set(set);
  if (on) next.add(id);
  else next.delete(id);
  return next;
}
