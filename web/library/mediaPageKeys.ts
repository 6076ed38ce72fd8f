// The arrow keys of the media pages column: which page an arrow selects, and which key events
// are not the column's at all.
import { useAppStore } from "../content/store";

// Any dialog on the page takes the arrows, the dialogs not yet opened through the store's
// overlay field and the pop-ups that call themselves dialogs included.
const DIALOG = '[role="dialog"], [role="alertdialog"], [aria-modal="true"], dialog[open]';

type PageKeyEvent = Pick<KeyboardEvent, "key" | "target" | "defaultPrevented" | "ctrlKey" | "metaKey" | "altKey">;

function element(t: EventTarget | null): Element | null {
  const el = t as Element | null;
  return el && typeof el.closest === "function" ? el : null;
}

/** Keys typed into a field, a keyboard list, a dialog, under an open overlay, or already handled, are not for the pages. */
export function ignoresPageKey(
  e: PageKeyEvent,
  doc: Document | null = typeof document === "undefined" ? null : document,
): boolean {
  if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) return true;
  const el = element(e.target);
  if (el) {
    const tag = el.tagName.toLowerCase();
    if (tag === "input" || tag === "textarea" || tag === "select") return true;
    if ((el as HTMLElement).isContentEditable || el.closest('[contenteditable=""], [contenteditable="true"]'))
      return true;
    if (el.closest("[data-keynav]")) return true;
  }
  return useAppStore.getState().overlay !== null || !!doc?.querySelector(DIALOG);
}

/** The page an arrow selects, or null when it selects none (no such page, or not an arrow). */
export function pageForKey(key: string, selected: number, count: number): number | null {
  if (key === "ArrowDown" || key === "ArrowRight") {
    const next = selected < 0 ? 0 : selected + 1;
    return next < count ? next : null;
  }
  if (key === "ArrowUp" || key === "ArrowLeft") return selected > 0 ? selected - 1 : null;
  return null;
}

export const ARABIC_DIGITS = "٠١٢٣٤٥٦٧٨٩";

/** The value's text with every digit 0–9 as its Arabic-Indic digit. */
export function toArabicDigits(value: number | string): string {
  return String(value).replace(/[0-9]/g, (d) => ARABIC_DIGITS[Number(d)]);
}
