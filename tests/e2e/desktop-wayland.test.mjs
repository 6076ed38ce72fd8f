// The outputs on GNOME's Wayland: mutter headless with two virtual monitors, GTK on Wayland. The
// compositor takes no synthetic input and offers no screen grab here: a key is pressed in the
// output's view through GTK's key handling (the host's automation hook), and each view is pictured
// by WebKit.
import { desktopSuite, savePng } from "./lib/desktopSuite.mjs";

desktopSuite({
  name: "gnome-wayland",
  positions: false,
  async key(ctx, label, key) {
    await ctx.ok("plugin:window|press_key", { label, key });
  },
  // No focus move: headless mutter, with no input, leaves the focus where it is on the shell's own
  // present of the console (GTK 3 has no activation token to give it), so the output stays focused.
  focus: null,
  async picture(ctx, name) {
    const labels = await ctx.ok("plugin:window|get_all_windows");
    for (const label of labels) {
      if (label !== "main" && !(await ctx.gdk(label)).mapped) continue;
      savePng(`${name}-${label}`, await ctx.ok("plugin:window|snapshot", { label }));
    }
  },
});
