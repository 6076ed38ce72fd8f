// Whether the live column's first row fits its column: run in the console page (a function for
// Playwright's evaluate, or as text for WebDriver), it answers the faults it sees, none when the
// row fits. The screen-target button, the remote screen's link button and go-live do not meet;
// what the target button draws stays inside it (its text as its clipping boxes cut it, its icons
// whole); go-live's icon and text lie whole inside it and it lies inside the column and the window.
export function liveRowFaults() {
  const faults = [];
  const row = document.querySelector("[data-tour=col3-live]");
  const column = document.querySelector("[data-tour=col3]");
  const target = document.querySelector("[data-testid=screen-target-button]");
  const goLive = document.querySelector("[data-testid=go-live]");
  if (!row || !column || !target || !goLive) return ["the row is not shown"];
  const link = row.querySelector("[aria-label='ربط الشاشة عن بُعد']");
  const rect = (r) => ({ left: r.left, right: r.right, top: r.top, bottom: r.bottom });
  const box = (e) => rect(e.getBoundingClientRect());
  const show = (r) => `${Math.round(r.left)}…${Math.round(r.right)}`;
  // Half a pixel of slack for subpixel layout.
  const inside = (a, b) =>
    a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
  const meet = (a, b) =>
    a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const cut = (a, b) => ({
    left: Math.max(a.left, b.left),
    right: Math.min(a.right, b.right),
    top: Math.max(a.top, b.top),
    bottom: Math.min(a.bottom, b.bottom),
  });
  const empty = (r) => r.right - r.left < 0.5 || r.bottom - r.top < 0.5;
  /** The part of a text node that shows: its glyphs' box cut by each ancestor up to `until` that clips. */
  const drawnText = (node, until) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    let r = rect(range.getBoundingClientRect());
    for (let e = node.parentElement; e; e = e.parentElement) {
      if (getComputedStyle(e).overflowX !== "visible") r = cut(r, box(e));
      if (e === until) break;
    }
    return r;
  };
  const texts = (el) => {
    const out = [];
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    while (walk.nextNode()) if (walk.currentNode.textContent.trim()) out.push(walk.currentNode);
    return out;
  };
  const icons = (el) => [...el.querySelectorAll("svg")].filter((s) => s.getClientRects().length > 0);

  const t = box(target);
  const g = box(goLive);
  const l = link && box(link);
  if (meet(t, g)) faults.push(`the target button (${show(t)}) meets go-live (${show(g)})`);
  if (l && meet(t, l)) faults.push(`the target button (${show(t)}) meets the link button (${show(l)})`);
  if (l && meet(l, g)) faults.push(`the link button (${show(l)}) meets go-live (${show(g)})`);
  for (const node of texts(target)) {
    const r = drawnText(node, target);
    if (!empty(r) && !inside(r, t))
      faults.push(`"${node.textContent}" (${show(r)}) runs out of the target button (${show(t)})`);
  }
  const targetIcons = icons(target);
  if (targetIcons.length === 0) faults.push("the target button shows no icon");
  for (const s of targetIcons)
    if (!inside(box(s), t)) faults.push(`an icon (${show(box(s))}) runs out of the target button (${show(t)})`);
  if (l) for (const s of icons(link)) if (!inside(box(s), l)) faults.push("the link button's icon runs out of it");
  const goIcons = icons(goLive);
  if (goIcons.length !== 1 || !inside(box(goIcons[0]), g)) faults.push("go-live's icon is not whole inside it");
  const goTexts = texts(goLive);
  if (goTexts.length !== 1) faults.push("go-live shows no text");
  for (const node of goTexts) {
    const range = document.createRange();
    range.selectNodeContents(node);
    const r = rect(range.getBoundingClientRect());
    if (!inside(r, g)) faults.push(`go-live's text (${show(r)}) is not whole inside it (${show(g)})`);
  }
  const c = box(column);
  const view = { left: 0, right: window.innerWidth, top: 0, bottom: window.innerHeight };
  if (!inside(g, c)) faults.push(`go-live (${show(g)}) is not inside the column (${show(c)})`);
  if (!inside(g, view)) faults.push(`go-live (${show(g)}) is not inside the window`);
  const height = row.getBoundingClientRect().height;
  if (Math.abs(height - 44) > 0.5) faults.push(`the row is ${height} px high`);
  return faults;
}
