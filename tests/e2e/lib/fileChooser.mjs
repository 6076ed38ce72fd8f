// The GTK file chooser answered as a user does: a path typed into it and Return.
import { execFileSync } from "node:child_process";

import { until } from "./harness.mjs";

export function xdo(display, ...args) {
  // --sync waits for the X server's answer: bounded, so a lost one is asked again
  const options = { env: { ...process.env, DISPLAY: display }, encoding: "utf8", timeout: 10000 };
  return execFileSync("xdotool", args, options).trim();
}

function visible(display, title = "") {
  try {
    return xdo(display, "search", "--onlyvisible", "--name", title).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

const focused = (display, wid) => {
  try {
    xdo(display, "windowfocus", "--sync", wid);
    return xdo(display, "getwindowfocus") === wid;
  } catch {
    return false;
  }
};

/** Runs `open` (the click that opens a chooser), waits for the chooser — the window titled
 *  `title`, or else the first new window — types `path` (over the proposed name when `saving`),
 *  confirms and waits for it to close. */
export async function choosePath(display, open, path, { title = "", saving = false } = {}) {
  const before = new Set(title ? [] : visible(display));
  await open();
  const wid = await until(
    () => visible(display, title).find((w) => !before.has(w)) ?? null,
    `the file chooser ${title}`,
    30000,
  );
  const closed = () => !visible(display, title).includes(wid);
  // The chooser is ready for keys once it is mapped and holds the keyboard focus. Keys reach it
  // in order, so the location entry that Ctrl+L opens takes the typing that follows; the whole
  // field is typed over each time. Should GTK still drop the first keys of a chooser just shown,
  // the path does not open and the chooser stays: it is typed again.
  for (let round = 1; ; round++) {
    await until(() => closed() || focused(display, wid), "the file chooser focused", 30000);
    if (closed()) return;
    try {
      xdo(display, "key", "--window", wid, ...(saving ? ["ctrl+a"] : ["ctrl+l", "ctrl+a"]));
      xdo(display, "type", "--window", wid, "--delay", "15", path);
      xdo(display, "key", "--window", wid, "Return");
    } catch {
      // closed meanwhile
    }
    const gone = await until(closed, "the file chooser to close", round < 4 ? 3000 * round : 60000, {
      exact: round < 4,
    }).catch(() => false);
    if (gone) return;
    if (round >= 4) throw new Error(`the file chooser ${title} took no path`);
  }
}
