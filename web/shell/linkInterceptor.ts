// Inside the desktop shell, clicked web, mail and telephone links open in the system's handler
// instead of replacing the console.
import { openExternalLink } from "../content/links";

const EXTERNAL = /^(https?|mailto|tel):/i;

/** The address a click should open outside, or null to leave the click alone. */
export function externalLinkOf(e: MouseEvent): string | null {
  if (e.defaultPrevented) return null;
  const target = e.target;
  if (!(target instanceof Element)) return null;
  const anchor = target.closest("a[href]");
  if (!anchor) return null;
  let href: string;
  if (anchor instanceof HTMLAnchorElement) href = anchor.href;
  else {
    try {
      href = new URL(anchor.getAttribute("href") ?? "", anchor.baseURI).href;
    } catch {
      return null;
    }
  }
  return EXTERNAL.test(href) ? href : null;
}

export function installExternalLinkInterceptor(
  doc: Document = document,
  open: (url: string) => void = openExternalLink,
): () => void {
  const onClick = (e: MouseEvent) => {
    const url = externalLinkOf(e);
    if (!url) return;
    e.preventDefault();
    open(url);
  };
  doc.addEventListener("click", onClick);
  return () => doc.removeEventListener("click", onClick);
}
