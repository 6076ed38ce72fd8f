// A link or file dropped on a page makes the web view load it: an output would then show the
// console, or whatever was dropped. The page takes every drop itself, so none is left to the
// web view; only the editor's drop zones do something with theirs, and a text field still takes
// the text dropped into it (the web view inserts it there and loads nothing).
export const DROP_ZONE_SELECTOR = "[data-editor-area], input, textarea, [contenteditable]:not([contenteditable=false])";

function inDropZone(target: EventTarget | null): boolean {
  return typeof Element !== "undefined" && target instanceof Element && target.closest(DROP_ZONE_SELECTOR) !== null;
}

export function cancelStrayDrops(doc: Document = document): () => void {
  const stray = (e: Event) => {
    if (inDropZone(e.target)) return;
    e.preventDefault();
    const data = (e as DragEvent).dataTransfer;
    if (data) data.dropEffect = "none";
  };
  doc.addEventListener("dragover", stray);
  doc.addEventListener("drop", stray);
  return () => {
    doc.removeEventListener("dragover", stray);
    doc.removeEventListener("drop", stray);
  };
}
