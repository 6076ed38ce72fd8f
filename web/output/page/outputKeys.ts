// Which keys an output page forwards to the console, and as what.

/** The message key of a pressed key other than Escape, or null when the key stays on the page. */
export function forwardedKey(e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey">): string | null {
  const mod = e.ctrlKey || e.metaKey;
  if (mod) {
    if (e.key === "1") return "mode:black";
    if (e.key === "2") return "mode:default";
    if (e.key === "3") return "mode:current";
  } else {
    if (e.key === "+" || e.key === "=") return "font:+";
    if (e.key === "-") return "font:-";
    if (e.key === "*") return "font:*";
    if (/^[0-9]$/.test(e.key)) return e.key;
  }
  switch (e.key) {
    case "ArrowUp":
    case "ArrowDown":
    case "ArrowLeft":
    case "ArrowRight":
    case " ":
    case "Enter":
    case "Backspace":
      return e.key;
    default:
      return null;
  }
}

/**
 * When the key was pressed, as ms since the epoch: pages keep their clocks from different origins,
 * and the console may handle the key long after a busy moment. Undefined when the page has no time.
 */
export function pressedAt(e: Pick<Event, "timeStamp">): number | undefined {
  if (typeof performance === "undefined") return undefined;
  const at = performance.timeOrigin + e.timeStamp;
  return typeof e.timeStamp === "number" && e.timeStamp > 0 && Number.isFinite(at) ? at : undefined;
}
