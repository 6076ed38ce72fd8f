// The outputs on GNOME's Wayland: mutter headless with two virtual monitors, GTK on Wayland. The
// compositor takes no synthetic input and offers no screen grab here: keys are the driver's key
// actions in the output's page, and each view is pictured by WebKit.
import { desktopSuite, savePng } from "./lib/desktopSuite.mjs";
import { switchToLabel } from "./lib/harness.mjs";
import { press } from "./lib/page.mjs";

const KEYS = { Right: "ArrowRight", Left: "ArrowLeft" };

desktopSuite({
  name: "gnome-wayland",
  positions: false,
  async key(ctx, label, key) {
    await switchToLabel(ctx.s, label);
    try {
      await press(ctx.s, [KEYS[key] ?? key]);
    } finally {
      await switchToLabel(ctx.s, "main");
    }
  },
  async focus(ctx, label) {
    await ctx.ok("plugin:window|set_focus", { label });
  },
  async picture(ctx, name) {
    const labels = await ctx.ok("plugin:window|get_all_windows");
    for (const label of labels) {
      if (label !== "main" && !(await ctx.gdk(label)).mapped) continue;
      savePng(`${name}-${label}`, await ctx.ok("plugin:window|snapshot", { label }));
    }
  },
});
