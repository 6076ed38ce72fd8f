// The broadcast clock of the status bar.

const pad2 = (n: number) => String(n).padStart(2, "0");

/** "m:ss"-style elapsed time: "mm:ss" below one hour, "h:mm:ss" from one hour on. */
export function formatLiveClock(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${pad2(m)}:${pad2(s)}` : `${pad2(m)}:${pad2(s)}`;
}
