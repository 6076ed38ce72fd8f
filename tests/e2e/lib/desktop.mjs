// The desktops the program runs on in the suites: a bare X server, an X server of two monitors
// under Openbox, and GNOME's compositor (mutter, headless, Wayland only) with two virtual monitors.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/** The two monitors of a desktop, left to right, the first primary. */
export const DESKTOP_MONITORS = [
  { width: 1920, height: 1080 },
  { width: 1280, height: 720 },
];

const poll = async (fn, what, ms = 60000) => {
  const end = Date.now() + ms;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch {
      // not yet
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
};

/** Openbox as the window manager of `x` (a display from startMonitors); resolves once it manages
 *  the screen (its check window on the root). */
async function startOpenbox(x) {
  const env = { ...process.env, DISPLAY: x.display };
  delete env.WAYLAND_DISPLAY;
  const wm = spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
  let ended = null;
  wm.on("exit", (code) => (ended = code ?? "signal"));
  await poll(() => {
    if (ended !== null) throw new Error(`openbox ended (${ended})`);
    const out = execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env, encoding: "utf8" });
    return /window id/.test(out);
  }, "openbox managing the screen").catch((e) => {
    if (ended !== null) throw new Error(`openbox ended (${ended})`);
    throw e;
  });
  return {
    ...x,
    desktop: "openbox",
    env: { DISPLAY: x.display },
    stop: () => {
      wm.kill("SIGTERM");
      x.stop();
    },
  };
}

let waylandCount = 0;

/** mutter 43 headless on Wayland alone, in a message bus and runtime folder of its own, with a
 *  virtual monitor per size. Resolves with { env, monitors, size, stop } (no X display). */
async function startMutter(sizes) {
  const runtime = mkdtempSync(join(tmpdir(), "zlm-wl-"));
  chmodSync(runtime, 0o700);
  const name = `zlm-wayland-${process.pid}-${++waylandCount}`;
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const monitorArgs = sizes.flatMap(({ width, height }) => ["--virtual-monitor", `${width}x${height}`]);
  const p = spawn(
    "dbus-run-session",
    ["--", "mutter", "--headless", "--wayland", "--no-x11", `--wayland-display=${name}`, ...monitorArgs],
    { env, stdio: ["ignore", "ignore", "pipe"], detached: true },
  );
  const log = [];
  p.stderr.on("data", (d) => log.push(String(d)));
  let ended = null;
  p.on("exit", (code) => (ended = code ?? "signal"));
  const stop = () => {
    // The bus and the compositor are one process group of their own.
    try {
      process.kill(-p.pid, "SIGTERM");
    } catch {}
    rmSync(runtime, { recursive: true, force: true });
  };
  try {
    await poll(() => {
      if (ended !== null) throw new Error(`mutter ended (${ended}): ${log.join("").slice(-2000)}`);
      return existsSync(join(runtime, name));
    }, "mutter's Wayland socket");
  } catch (e) {
    stop();
    throw ended !== null ? new Error(`mutter ended (${ended}): ${log.join("").slice(-2000)}`) : e;
  }
  let x = 0;
  const monitors = sizes.map(({ width, height }) => {
    const m = { x, y: 0, width, height };
    x += width;
    return m;
  });
  return {
    desktop: "gnome-wayland",
    display: null,
    env: { XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: name, GDK_BACKEND: "wayland" },
    monitors,
    size: { width: x, height: Math.max(...sizes.map((m) => m.height)) },
    log,
    stop,
  };
}

/**
 * Starts a desktop other than the bare X server: "openbox" (an Xorg of the monitors, see
 * startMonitors, managed by Openbox) or "gnome-wayland". Resolves with { desktop, display (X only),
 * env (what a program on it needs), monitors, size, stop }.
 */
export async function startDesktop(desktop, startMonitors, sizes = DESKTOP_MONITORS) {
  if (desktop === "openbox") {
    const x = await startMonitors(sizes);
    try {
      return await startOpenbox(x);
    } catch (e) {
      x.stop();
      throw e;
    }
  }
  if (desktop === "gnome-wayland") return startMutter(sizes);
  throw new Error(`no such desktop: ${desktop}`);
}
