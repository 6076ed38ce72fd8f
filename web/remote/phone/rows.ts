// The buttons every list of the phone page is made of: a row, a grid cell, a "more" button and
// the breadcrumb's steps.
import type { PhoneContext } from "./context";
import { NOTE_SVG } from "./model";

type Make = PhoneContext["el"];

/** A plain button (never a form's submit) that runs `onClick`. */
export function button(el: Make, cls: string, text: string | undefined, onClick: () => void): HTMLButtonElement {
  const b = el("button", cls, text) as HTMLButtonElement;
  b.type = "button";
  b.onclick = onClick;
  return b;
}

/** A song row's note tile. */
export function noteTile(el: Make): HTMLElement {
  const tile = el("span", "tile");
  tile.innerHTML = NOTE_SVG; // our own constant markup
  return tile;
}

/** A list of rows in one `.list` block. */
export function list(el: Make, rows: Iterable<HTMLElement>): HTMLElement {
  const block = el("div", "list");
  for (const row of rows) block.append(row);
  return block;
}

/** Marks the rows of `body` that `on` picks and answers the last of them. */
export function highlight(body: HTMLElement, selector: string, on: (row: HTMLElement) => boolean): HTMLElement | null {
  let hit: HTMLElement | null = null;
  body.querySelectorAll<HTMLElement>(selector).forEach((r) => {
    const yes = on(r);
    r.classList.toggle("hl", yes);
    if (yes) hit = r;
  });
  return hit;
}

/** The breadcrumb: each step a button back to it, then the place shown as text; none at the top. */
export function crumb(el: Make, nav: HTMLElement, steps: [string, () => void][], here: string | null): void {
  if (here === null) {
    nav.replaceChildren();
    return;
  }
  const parts: Node[] = [];
  for (const [label, go] of steps) parts.push(button(el, "", label, go), el("span", "", "›"));
  parts.push(el("span", "", here));
  nav.replaceChildren(...parts);
}
