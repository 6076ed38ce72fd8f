// Tearing an output page down before its window is destroyed: no media keeps playing or holding
// files, no timer fires into a dead tree, and the window shows black to the end. Kept apart from
// the page so the root can load it on its own for output pages.

export function teardownOutputPage(unmount: () => void): void {
  for (const el of Array.from(document.querySelectorAll<HTMLMediaElement>("video, audio"))) {
    try {
      el.pause();
      el.removeAttribute("src");
      for (const source of Array.from(el.querySelectorAll("source"))) source.remove();
      el.srcObject = null;
      el.load();
    } catch {
      // one element that cannot be reset does not stop the others
    }
  }
  try {
    unmount();
  } catch {
    // the page is going away either way
  }
  const highest = window.setTimeout(() => {}, 0);
  for (let id = 0; id <= highest; id++) {
    window.clearTimeout(id);
    window.clearInterval(id);
  }
  document.documentElement.style.background = "#000";
  document.body.style.background = "#000";
  document.body.replaceChildren();
}
