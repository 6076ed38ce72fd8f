// The outputs under a window manager: an X server of two monitors managed by Openbox. Keys are
// real X key presses (xdotool) in the focused window, and Openbox moves the focus.
import { execFileSync } from "node:child_process";

import { desktopSuite } from "./lib/desktopSuite.mjs";
import { screenshot } from "./lib/harness.mjs";

const xdo = (ctx, ...a) =>
  execFileSync("xdotool", a, { env: { ...process.env, DISPLAY: ctx.xvfb.display }, encoding: "utf8" });
const xid = async (ctx, label) => String((await ctx.gdk(label)).xid);

desktopSuite({
  name: "openbox",
  positions: true,
  async key(ctx, label, key) {
    xdo(ctx, "windowactivate", "--sync", await xid(ctx, label));
    xdo(ctx, "key", "--clearmodifiers", key);
  },
  async focus(ctx, label) {
    xdo(ctx, "windowactivate", "--sync", await xid(ctx, label));
  },
  async picture(ctx, name) {
    screenshot(ctx.xvfb.display, name, ctx.xvfb.size);
  },
  windowsLeft(ctx) {
    try {
      return xdo(ctx, "search", "--onlyvisible", "--pid", String(ctx.program)).split("\n").filter(Boolean);
    } catch {
      return [];
    }
  },
});
