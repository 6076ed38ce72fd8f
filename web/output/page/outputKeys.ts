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
