// The GTK file chooser answered as a user does: a path typed into it and Return.
import { execFileSync } from "node:child_process";

import { until } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function xdo(display, ...args) {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" }).trim();
}

function visible(display, title = "") {
  try {
    return xdo(display, "search", "--onlyvisible", "--name", title).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

/** Runs `open` (the click that opens a chooser), waits for the chooser — the window titled
 *  `title`, or else the first new window — types `path` (over the proposed name when `saving`),
 *  confirms and waits for it to close. */
export async function choosePath(display, open, path, { title = "", saving = false } = {}) {
  const before = new Set(title ? [] : visible(display));
  await open();
  const wid = await until(
    () => visible(display, title).find((w) => !before.has(w)) ?? null,
    `the file chooser ${title}`,
    15000,
  );
  // Mapped is not yet ready for keys: GTK fills the chooser's widgets just after it shows,
  // and nothing the chooser exposes tells when.
  await sleep(600);
  xdo(display, "windowfocus", "--sync", wid);
  xdo(display, "key", "--window", wid, saving ? "ctrl+a" : "ctrl+l");
  await sleep(300);
  xdo(display, "type", "--window", wid, "--delay", "15", path);
  await sleep(300);
  xdo(display, "key", "--window", wid, "Return");
  await until(() => !visible(display, title).includes(wid), "the file chooser to close", 15000);
}
