// The outputs on GNOME's Wayland: mutter headless with two virtual monitors, GTK on Wayland. The
// compositor takes no synthetic input and offers no screen grab here: keys are the driver's key
// actions in the output's page, and each view is pictured by WebKit.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";

import { DESKTOP_MONITORS } from "./lib/desktop.mjs";
import { PRESETS, desktopSuite, prepare, savePng } from "./lib/desktopSuite.mjs";
import { bridgeOk, startProgram, switchToLabel, teardown, until } from "./lib/harness.mjs";
import { innerTextOf, press } from "./lib/page.mjs";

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

describe("a saved monitor absent at start on Wayland", () => {
  let run;
  after(() => teardown(run ?? {}));

  test("a scene aimed at a second monitor on a desktop of one says its screen is not connected", async () => {
    run = await startProgram({
      desktop: "gnome-wayland",
      monitors: [DESKTOP_MONITORS[0]],
      prepare: (root) => prepare(root, [PRESETS[0]]),
    });
    const { s } = run;
    const monitors = await bridgeOk(s, "plugin:window|available_monitors");
    assert.deepEqual(
      monitors.map((m) => m.size),
      [DESKTOP_MONITORS[0]],
    );
    await until(
      async () => /شاشة غير متصلة/.test(await innerTextOf(s, "[data-testid=screen-target-button]")),
      "the scene's screen not connected",
    );
  });
});
