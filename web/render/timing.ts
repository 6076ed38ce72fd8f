// User Timing spans of the console's drawing work, read by the benchmarks.

/** Records a span as a User Timing measure; never fails. */
export function recordSpan(name: string, start: number, end: number = performance.now()): void {
  try {
    performance.measure(name, { start, end });
  } catch {
    // no User Timing here
  }
  // Keep the buffer small: only the latest spans matter.
  try {
    if (performance.getEntriesByName(name, "measure").length > 1000) performance.clearMeasures(name);
  } catch {
    // nothing to trim
  }
}
