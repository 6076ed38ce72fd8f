// End-to-end harness: the real program under Xvfb, driven through WebKitWebDriver with plain fetch.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { beforeEach } from "node:test";

import { startDesktop } from "./desktop.mjs";

export const BIN = process.env.ZLM_BIN;
if (!BIN) throw new Error("ZLM_BIN must name the program to test");

/** The program's own version, from the build's app-config: no suite pins a release. */
export const VERSION = JSON.parse(
  readFileSync(resolve(import.meta.dirname, "../../../app-config/app.json"), "utf8"),
).version;

/** A fixed wait: only for a time in which something must not happen, or nothing can be watched. */
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

/**
 * A free port for the program's LAN server, below the range the kernel hands out to outgoing
 * connections: the server lets its port go while it moves from loopback to every address, and on
 * a busy machine an outgoing connection could take a port of that range meanwhile and keep the
 * server from binding it again.
 */
export async function freeLanPort() {
  let low = 32768;
  try {
    low = Number(readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/)[0]);
  } catch {}
  const from = 10000;
  if (!(low > from + 1000)) return freePort();
  for (let i = 0; i < 100; i++) {
    const port = from + Math.floor(Math.random() * (low - from));
    const free = await new Promise((resolve) => {
      const srv = createServer();
      srv.once("error", () => resolve(false));
      srv.listen(port, "0.0.0.0", () => srv.close(() => resolve(true)));
    });
    if (free) return port;
  }
  return freePort();
}

/** Starts Xvfb on a free display; resolves with {display, stop}. */
export function startXvfb() {
  return new Promise((resolve, reject) => {
    // -noreset: by default the server resets when its last client leaves, and a program started
    // during that reset fails "cannot open the display" (seen when a suite starts one program right
    // after another); the driver then waits for it for ever.
    const args = ["-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"];
    const p = spawn("Xvfb", args, {
      stdio: ["ignore", "pipe", "ignore"],
    });
    let buf = "";
    p.stdout.on("data", (d) => {
      buf += d;
      const m = buf.match(/^(\d+)\n/);
      if (m) resolve({ display: `:${m[1]}`, stop: () => p.kill("SIGTERM") });
    });
    p.on("error", reject);
    p.on("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

// Xvfb has one RandR output and lays Xinerama heads over each other, so a display of several
// monitors is an Xorg with the dummy driver, whose outputs are real to RandR (and so to GDK).
const DUMMY_XORG_CONF = `
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 131072
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 8192 4096
  EndSubSection
EndSection
`;

/**
 * An X display of monitors side by side, left to right, at the sizes given ([{width, height}]),
 * the first one primary. Resolves with {display, stop, monitors: [{x, y, width, height}], size}.
 */
export async function startMonitors(sizes) {
  const dir = mkdtempSync(join(tmpdir(), "zlm-xorg-"));
  writeFileSync(join(dir, "xorg.conf"), DUMMY_XORG_CONF);
  const args = ["-displayfd", "3", "-config", join(dir, "xorg.conf"), "-logfile", join(dir, "xorg.log")];
  const p = spawn("Xorg", [...args, "-nolisten", "tcp", "-noreset", "-novtswitch", "-sharevts"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const stop = () => {
    p.kill("SIGTERM");
    removeDir(dir);
  };
  const display = await new Promise((resolve, reject) => {
    let buf = "";
    p.stdio[3].on("data", (d) => {
      buf += d;
      const m = buf.match(/^(\d+)\n/);
      if (m) resolve(`:${m[1]}`);
    });
    p.on("error", reject);
    p.on("exit", (code) => reject(new Error(`Xorg exited with ${code}; see ${join(dir, "xorg.log")}`)));
  });
  try {
    const xrandr = (...a) => execFileSync("xrandr", a, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
    const layout = [];
    let x = 0;
    sizes.forEach(({ width, height }, i) => {
      // A mode of exactly that size (60 Hz, no blanking to speak of); the dummy outputs take any.
      const name = `zlm-${width}x${height}`;
      const [ht, vt] = [width + 160, height + 30];
      const clock = ((ht * vt * 60) / 1e6).toFixed(2);
      if (!layout.some((m) => m.width === width && m.height === height)) {
        const timing = [width + 48, width + 80, ht, height + 3, height + 8, vt].map(String);
        xrandr("--newmode", name, clock, String(width), ...timing.slice(0, 3), String(height), ...timing.slice(3));
      }
      xrandr("--addmode", `DUMMY${i}`, name);
      layout.push({ x, y: 0, width, height, mode: name });
      x += width;
    });
    xrandr(
      ...layout.flatMap((m, i) => [
        "--output",
        `DUMMY${i}`,
        "--mode",
        m.mode,
        "--pos",
        `${m.x}x${m.y}`,
        ...(i === 0 ? ["--primary"] : []),
      ]),
    );
    await until(() => xrandr("--listmonitors").startsWith(`Monitors: ${sizes.length}\n`), `${sizes.length} monitors`);
    const monitors = layout.map(({ x, y, width, height }) => ({ x, y, width, height }));
    const size = { width: x, height: Math.max(...sizes.map((m) => m.height)) };
    return { display, stop, monitors, size };
  } catch (e) {
    stop();
    throw e;
  }
}

export function tempDataRoot() {
  return mkdtempSync(join(tmpdir(), "zlm-e2e-"));
}

export function removeDir(dir) {
  // the program's web processes may still be writing their storage as they exit
  rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}

/** A session message bus of our own, as every desktop session has one: without it GLib launches one
 *  per display through dbus-launch, which on a busy machine held a program's start for minutes
 *  (and left its daemons behind). Resolves with { address, stop }. */
export function startSessionBus() {
  return new Promise((resolve, reject) => {
    const p = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    let buf = "";
    p.stdout.on("data", (d) => {
      buf += d;
      const nl = buf.indexOf("\n");
      if (nl >= 0) resolve({ address: buf.slice(0, nl).trim(), stop: () => p.kill("SIGTERM") });
    });
    p.on("error", reject);
    p.on("exit", (code) => reject(new Error(`dbus-daemon ended (${code})`)));
  });
}

/** A WebKitWebDriver on a free port, in the given display; the programs it starts get the session bus already set, or
 *  one of their own (unless ZLM_NO_SESSION_BUS asks for none, as a benchmark may). `restart()`
 *  puts a new driver process in place of the old one, in the same object (see sessionMade). */
export async function startDriver(display, extraArgs = [], { gtkSettings, desktopEnv } = {}) {
  const env = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: "1" };
  // A Wayland desktop has no X display: the program reaches only its compositor.
  if (desktopEnv) {
    if (!desktopEnv.DISPLAY) delete env.DISPLAY;
    Object.assign(env, desktopEnv);
  }
  // GTK settings of the user, as a desktop's settings.ini gives them (e.g. a longer double-click time)
  const config = gtkSettings && mkdtempSync(join(tmpdir(), "zlm-gtk-"));
  if (config) {
    mkdirSync(join(config, "gtk-3.0"));
    const lines = Object.entries(gtkSettings).map(([k, v]) => `${k}=${v}`);
    writeFileSync(join(config, "gtk-3.0", "settings.ini"), ["[Settings]", ...lines, ""].join("\n"));
    env.XDG_CONFIG_HOME = config;
  }
  const bus = env.DBUS_SESSION_BUS_ADDRESS || env.ZLM_NO_SESSION_BUS ? null : await startSessionBus();
  if (bus) env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const driver = { env, log: [] };
  let proc;
  const spawnOne = async () => {
    // A free port can be taken again before the driver binds it: then it ends, and another is tried.
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      proc = spawn("WebKitWebDriver", [`--port=${port}`, ...extraArgs], { env, stdio: ["ignore", "pipe", "pipe"] });
      proc.stdout.on("data", (d) => driver.log.push(String(d)));
      proc.stderr.on("data", (d) => driver.log.push(String(d)));
      let ended = false;
      proc.on("exit", () => (ended = true));
      const base = `http://127.0.0.1:${port}`;
      const state = await until(
        async () => (ended ? "ended" : (await fetch(`${base}/status`)).ok && "up"),
        "the driver listening",
        120000,
      );
      if (state === "up") {
        Object.assign(driver, { base, pid: proc.pid });
        DRIVER_PIDS.set(base, proc.pid);
        DRIVERS.set(base, driver);
        return;
      }
      if (attempt === 5) throw new Error(`WebKitWebDriver did not start: ${driver.log.join("").slice(-2000)}`);
    }
  };
  await spawnOne();
  driver.restart = async () => {
    const old = proc.pid;
    const left = descendants(old);
    proc.kill("SIGKILL");
    for (const p of left) {
      try {
        process.kill(p.pid, "SIGKILL");
      } catch {}
    }
    await until(() => !alive(old) && !left.some((p) => alive(p.pid)), "the old driver and its program gone");
    await spawnOne();
  };
  driver.stop = () => {
    driver.watch?.stop();
    proc.kill("SIGTERM");
    bus?.stop();
    if (config) removeDir(config);
  };
  return driver;
}

const DRIVER_PIDS = new Map();
const DRIVERS = new Map();

/** How a process ended, read from its stat while it is a zombie (before its parent reaps it). */
function endOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (f[0] !== "Z") return null;
    const code = Number(f[49]);
    if (code & 0x7f) return `killed by signal ${code & 0x7f}${code & 0x80 ? ", core dumped" : ""}`;
    return `exited with ${(code >> 8) & 0xff}`;
  } catch {
    return "gone";
  }
}

/**
 * Watches the processes a driver started (the program, its web and network processes) from its
 * first session on, so that a session the driver ended ("invalid session id": the program ended,
 * or a controlled page's web process died) says which one went, when and how.
 */
function watchProcesses(driver) {
  if (driver.watch) return;
  const procs = new Map();
  // New processes are looked for each second; the known ones more often, to catch a dead one's status.
  const scan = () => {
    for (const p of descendants(driver.pid))
      if (!procs.has(p.pid)) procs.set(p.pid, { name: (p.cmdline[0] ?? "?").split("/").pop(), end: null });
  };
  const look = () => {
    for (const [pid, p] of procs) {
      if (p.end && p.end !== "gone") continue;
      const end = endOf(pid);
      if (end && !p.end) p.at = new Date().toISOString().slice(11, 23);
      if (end) p.end = end;
    }
  };
  const timers = [setInterval(scan, 1000), setInterval(look, 100)];
  for (const t of timers) t.unref();
  scan();
  driver.watch = {
    stop: () => timers.forEach(clearInterval),
    report: () => {
      look();
      const ended = [...procs].filter(([, p]) => p.end);
      const running = [...procs].filter(([, p]) => !p.end).map(([pid, p]) => `${p.name} ${pid}`);
      const lines = ended.map(
        ([pid, p]) =>
          `${p.name} ${pid} ended at ${p.at}: ${p.end === "gone" ? "reaped before its status was seen" : p.end}`,
      );
      // every start's sound-card complaints left out
      const said = driver.log
        .join("")
        .split("\n")
        .filter((l) => l.trim() && !/^(ALSA lib|AL lib)/.test(l));
      const last = said.slice(-25).join("\n");
      return `\nprocesses ended: ${lines.length ? lines.join("; ") : "none"}\nstill running: ${running.join(", ") || "none"}\nthe driver's last output:\n${last}`;
    },
  };
}

// The case running now, for the hang report's line (only under the test runner: the benchmarks
// import this file too).
let currentCase = "";
if (process.env.NODE_TEST_CONTEXT) beforeEach((t) => void (currentCase = t.name));

/** Said on a hang whose stacks show WebKit's own media deadlock (see runSuite.mjs). */
export const MEDIA_DEADLOCK = "ZLM-MEDIA-DEADLOCK: a web process's main thread and its video sink wait on each other";

/** One gdb frame line: its function (blank for a library's hidden ones, and for any function
 *  where the library's debug symbols are missing: gdb's "??") and its library. */
function frameOf(line) {
  const name = /^#\d+\s+(?:0x[0-9a-f]+ in )?([^\s(]*)/.exec(line)?.[1] ?? "";
  const lib = /(?:at|from) (\S+\.so[.\d]*)\s*$/.exec(line)?.[1] ?? "";
  return { name: name === "??" ? "" : name, lib: lib.split("/").pop() };
}
const framesOf = (thread) =>
  thread
    .split("\n")
    .filter((l) => /^#\d+\s/.test(l))
    .map(frameOf);

// A thread asleep in a lock or a condition: the C library's and GLib's waits (and their inlined frames).
const LOCK_WAIT =
  /^(syscall|__futex|__GI___futex|futex_|__pthread_cond|___pthread_cond|pthread_cond|__pthread_mutex|___pthread_mutex|pthread_mutex|__GI___lll_lock|__lll_lock|lll_lock|lll_mutex_lock|g_cond_wait|g_mutex_lock|g_rec_mutex_lock)/;
const inC = (f) => f.lib === "" || /^(libc|libpthread)\.so/.test(f.lib);
const inGlib = (f) => f.lib.startsWith("libglib-2.0");
const isLockWait = (f) => LOCK_WAIT.test(f.name) && (inC(f) || inGlib(f));
const inGst = (f) => /^libgst/.test(f.lib) || /^gst/.test(f.name);
const inWebKit = (f) => f.lib.startsWith("libwebkit2gtk");
// WTF lives in the JavaScriptCore library, beside the script engine
const inJsc = (f) => f.lib.startsWith("libjavascriptcoregtk");
const isWtfWait = (f) => /^WTF::(ParkingLot::park|Condition::wait|ThreadCondition::(wait|timedWait))/.test(f.name);
const BUFFER_INTO_SINK =
  /^(gst_pad_push|gst_pad_push_list|gst_pad_chain|gst_pad_chain_list|gst_proxy_pad_chain_default)$/;

/** How many frames on top of a thread are its sleep in a lock: a futex or condition wait of the C
 *  library or GLib, then the frames of those libraries above it, named or not (without debug
 *  symbols GLib's mutex and condition waits have no name). 0 when the thread is not asleep so. */
function lockWaitDepth(frames) {
  if (!frames.length || !isLockWait(frames[0])) return 0;
  let i = 1;
  while (i < frames.length && (isLockWait(frames[i]) || (!frames[i].name && (inC(frames[i]) || inGlib(frames[i])))))
    i++;
  return i;
}

/** The main thread asleep on a lock inside GStreamer, where WebKit's media player called it. */
function mainBlockedInGst(frames) {
  const i = lockWaitDepth(frames);
  if (i === 0 || i >= frames.length || !inGst(frames[i])) return false;
  return frames.slice(i).some(inWebKit);
}

/** A streaming thread that pushed a buffer into a base sink and waits in WebKit's own code (the
 *  sink's draw handing the frame to the main thread), not in GStreamer's clock or preroll waits.
 *  WebKit's wait is WTF's (named, or a hidden frame of JavaScriptCore's library) or a GLib one. */
function sinkWaitsInWebKit(frames) {
  let i = lockWaitDepth(frames);
  if (i === 0) return false;
  while (i < frames.length && inJsc(frames[i]) && (isWtfWait(frames[i]) || !frames[i].name)) i++;
  if (i >= frames.length || !inWebKit(frames[i])) return false;
  const base = frames.findIndex((f, j) => j > i && f.lib.startsWith("libgstbase"));
  if (base < 0) return false;
  return frames.slice(base).some((f) => BUFFER_INTO_SINK.test(f.name));
}

/** WebKit's own media deadlock (WebKitGTK 2.50 with GStreamer 1.22 under load): in one web
 *  process, the main thread asleep on a lock inside GStreamer (a seek's flush or a state change
 *  WebKit's player started) while the video sink's streaming thread, inside the sink, waits in
 *  WebKit's code for that main thread; nothing of the page can answer. A page of ours that keeps
 *  its main thread busy (a script in a loop) leaves the main thread running, not asleep in a lock:
 *  that hang is the program's, and it does not match. */
export function mediaDeadlock(stacks) {
  return stacks.split(/^==== /m).some((proc) => {
    if (!/WebKitWebProcess/.test(proc.split("\n")[0])) return false;
    const threads = proc.split(/^Thread /m).slice(1);
    const main = threads.filter((t) => t.startsWith("1 "));
    const others = threads.filter((t) => !t.startsWith("1 "));
    return main.some((t) => mainBlockedInGst(framesOf(t))) && others.some((t) => sinkWaitsInWebKit(framesOf(t)));
  });
}

/** The line runSuite.mjs watches for: the case that hung and the file of its stacks. */
export function sayMediaDeadlock(file) {
  console.error(`${MEDIA_DEADLOCK}: case ${JSON.stringify(currentCase)}: stacks in ${file}`);
}

/** The threads' stacks of the driver and the program it runs, written beside the screenshots when
 *  a request hangs, so the hang says where it stuck (the main thread in full: its wait lies deep). */
export function hangStacks(base) {
  const driverPid = DRIVER_PIDS.get(base);
  if (!driverPid) return "";
  const pids = [driverPid, ...descendants(driverPid).map((p) => p.pid)];
  let out = "";
  for (const pid of pids) {
    let cmd = "";
    try {
      cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
    } catch {
      continue;
    }
    try {
      const bt = execFileSync(
        "gdb",
        ["-batch", "-p", String(pid), "-ex", "thread apply all bt 25", "-ex", "thread apply 1 bt"],
        {
          encoding: "utf8",
          timeout: 60000,
          stdio: ["ignore", "pipe", "ignore"],
        },
      );
      out += `==== ${pid} ${cmd}\n${bt}\n`;
    } catch (e) {
      out += `==== ${pid} ${cmd}: no stacks (${e.message.split("\n")[0]})\n`;
    }
  }
  mkdirSync(SHOTS_DIR, { recursive: true });
  const file = join(SHOTS_DIR, `hang-${Date.now()}.txt`);
  writeFileSync(file, out);
  if (mediaDeadlock(out)) sayMediaDeadlock(file);
  // The run's log keeps the start of it: the suite's folder of pictures may be gone by then.
  console.error(out.slice(0, 12000));
  return file;
}

// Longer than any answer the driver gives on a busy machine; a request still open then is a hang,
// and its failure names the command instead of the transport's bare "fetch failed".
const CALL_HANG_MS = 240000;

async function call(base, method, path, body, { gaveUp } = {}) {
  let res;
  try {
    const timeout = AbortSignal.timeout(CALL_HANG_MS);
    res = await fetch(base + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: gaveUp ? AbortSignal.any([timeout, gaveUp]) : timeout,
    });
  } catch (err) {
    const script = body && typeof body.script === "string" ? ` (${body.script.slice(0, 80)})` : "";
    if (gaveUp?.aborted) throw new Error(`${method} ${path}: ${gaveUp.reason?.message ?? gaveUp.reason}`);
    if (err?.name !== "TimeoutError") throw new Error(`${method} ${path}${script}: ${err}`);
    const stacks = hangStacks(base);
    throw new Error(`${method} ${path}${script}: no answer${stacks ? ` (stacks in ${stacks})` : ""}`);
  }
  const json = await res.json();
  if (!res.ok || (json.value && json.value.error)) {
    const why = json.value?.error === "invalid session id" ? (DRIVERS.get(base)?.watch?.report() ?? "") : "";
    throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}${why}`);
  }
  return json.value;
}

// The program's inspector server could not listen on the port the driver gave it: another socket
// took that port first. The driver would wait for it for ever.
const INSPECTOR_PORT_TAKEN = "Failed to start remote inspector server";

/** POST /session, given up as soon as the program it started has ended or could not open the
 *  driver's inspector port: the driver itself would wait for it for ever. The first is a failure
 *  that carries the end of the program's output; the second a race over a free port, so the driver
 *  is started anew and the session asked again. */
async function sessionMade(driver, binary, caps) {
  for (let attempt = 1; ; attempt++) {
    const gaveUp = new AbortController();
    const seen = new Set();
    const output = logSince(driver);
    const watch = setInterval(() => {
      for (const p of descendants(driver.pid))
        if (p.cmdline[0] && resolve(p.cmdline[0]) === resolve(binary)) seen.add(p.pid);
      if (output().includes(INSPECTOR_PORT_TAKEN)) gaveUp.abort(new Error(INSPECTOR_PORT_TAKEN));
      else if (seen.size && ![...seen].some(alive)) {
        const last = output().split("\n").slice(-15).join("\n");
        gaveUp.abort(new Error(`the program ended before its session was made; its last output:\n${last}`));
      }
    }, 250);
    try {
      return await call(driver.base, "POST", "/session", caps, { gaveUp: gaveUp.signal });
    } catch (e) {
      if (gaveUp.signal.reason?.message !== INSPECTOR_PORT_TAKEN || attempt === 3) throw e;
      console.error(`${INSPECTOR_PORT_TAKEN}: the driver starts anew (try ${attempt + 1})`);
      await driver.restart();
    } finally {
      clearInterval(watch);
    }
  }
}

/** A session on the program (or a copy of it at `binary`) with its own data folder. Its LAN
 *  server listens on a free port unless the arguments name one: programs of suites running side by
 *  side would otherwise all ask for the usual port. */
export async function newSession(driver, dataRoot, extraArgs = [], binary = BIN) {
  const lan = extraArgs.some((a) => a.startsWith("--lan-port=")) ? [] : [`--lan-port=${await freeLanPort()}`];
  const caps = {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": {
          binary,
          args: ["--automation", `--data-root=${dataRoot}`, ...lan, ...extraArgs],
        },
      },
    },
  };
  // The driver holds one session at a time: one a failed test left open would refuse every later
  // test's ("Maximum number of active sessions").
  if (driver.openSession) await call(driver.base, "DELETE", `/session/${driver.openSession}`).catch(() => {});
  driver.openSession = null;
  const v = await sessionMade(driver, binary, caps);
  watchProcesses(driver);
  const id = v.sessionId;
  driver.openSession = id;
  const s = {
    id,
    base: driver.base,
    get: (p) => call(driver.base, "GET", `/session/${id}${p}`),
    post: (p, b = {}) => call(driver.base, "POST", `/session/${id}${p}`, b),
    del: (p) => call(driver.base, "DELETE", `/session/${id}${p}`),
    /** Runs a script in the current window and returns its value. */
    exec: (script, args = []) => call(driver.base, "POST", `/session/${id}/execute/sync`, { script, args }),
    /** Runs an async script; the script calls arguments[arguments.length-1](value). */
    execAsync: (script, args = []) => call(driver.base, "POST", `/session/${id}/execute/async`, { script, args }),
    close: () => {
      if (driver.openSession === id) driver.openSession = null;
      return call(driver.base, "DELETE", `/session/${id}`).catch(() => {});
    },
  };
  await s.post("/timeouts", { script: 20000 });
  return s;
}

// No wait for a condition gives up sooner: a suite beside others on a busy machine takes several
// times its time alone, and a ceiling is there to bound a hang, not to time the program.
export const UNTIL_FLOOR_MS = 60000;

/** Waits until fn() resolves truthy; the ceiling only bounds a hang, on a machine however busy
 *  (never below a minute, unless `exact` asks for the given time: a retry's own pace). */
export async function until(fn, what, ms = 30000, { exact = false } = {}) {
  const end = Date.now() + (exact ? ms : Math.max(ms, UNTIL_FLOOR_MS));
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}: ${last}`);
}

/** Two animation frames of the current page: what an event just dispatched in it has rendered. */
export const nextFrames = (s) =>
  s.execAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");

/** The current page at rest: no finite animation or transition running (slides, fades, springs),
 *  then two frames drawn. Looping animations (a spinner, a video background) do not count. */
export async function settled(s, ms = 30000) {
  await until(
    () =>
      s.exec(
        `return document.getAnimations().every((a) => a.playState !== 'running' ||
           a.effect?.getComputedTiming().endTime === Infinity);`,
      ),
    "the page at rest",
    ms,
  );
  await nextFrames(s);
}

/** A bridge call made from the page itself, as web/host does it. */
export const BRIDGE_CALL = `
  const [cmd, args, done] = arguments;
  fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': cmd, 'Content-Type': 'application/json' }, body: JSON.stringify(args) })
    .then(async (r) => done({ status: r.status, body: await r.text() }))
    .catch((e) => done({ status: -1, body: String(e) }));
`;

/** Records every event delivered to the page in window.__events. */
export const RECORD_EVENTS = `
  if (!window.__events) {
    window.__events = [];
    const orig = window.__ZLM__.dispatch;
    window.__ZLM__.dispatch = (e, p, t) => { window.__events.push({ event: e, payload: p, target: t }); if (orig) orig(e, p, t); };
  }
  return true;
`;

/** Runs the program without the driver (a second launch); resolves with its exit code. */
export function launch(env, dataRoot, args) {
  return new Promise((resolve) => {
    const p = spawn(BIN, ["--automation", `--data-root=${dataRoot}`, ...args], {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    const timer = setTimeout(() => p.kill("SIGKILL"), 15000);
    p.on("exit", (code, sig) => {
      clearTimeout(timer);
      resolve(code ?? sig);
    });
  });
}

/** Switches the session to the window whose page has this label; resolves with its handle. */
export async function switchToLabel(s, label, ms = 30000) {
  // A window keeps its handle: the one found before is tried first, so the other windows (a
  // parked output reloading, say) are not asked while they are busy.
  s.handles ??= new Map();
  const labelHere = () => s.exec("return window.__ZLM__ ? window.__ZLM__.label : null;").catch(() => null);
  return until(
    async () => {
      const known = s.handles.get(label);
      if (known) {
        const switched = await s.post("/window", { handle: known }).then(
          () => true,
          () => false,
        );
        if (switched && (await labelHere()) === label) return known;
        s.handles.delete(label);
      }
      for (const handle of await s.get("/window/handles")) {
        await s.post("/window", { handle });
        const l = await labelHere();
        if (l) s.handles.set(l, handle);
        if (l === label) return handle;
      }
      return null;
    },
    `window ${label}`,
    ms,
  );
}

/** Every process as {pid, ppid, cmdline}, read from /proc. */
export function processes() {
  const out = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      // The command name may hold spaces and parentheses; the fields after it don't.
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      const cmdline = readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0").filter(Boolean);
      out.push({ pid: Number(name), ppid, cmdline });
    } catch {}
  }
  return out;
}

/** Processes whose parent chain leads to pid (not pid itself). */
export function descendants(pid) {
  const all = processes();
  const byParent = new Map();
  for (const p of all) {
    if (!byParent.has(p.ppid)) byParent.set(p.ppid, []);
    byParent.get(p.ppid).push(p);
  }
  const out = [];
  const walk = (p) => {
    for (const c of byParent.get(p) ?? []) {
      out.push(c);
      walk(c.pid);
    }
  };
  walk(pid);
  return out;
}

/** The program's own process(es) started by this driver. */
export function programPids(driver) {
  return descendants(driver.pid)
    .filter((p) => p.cmdline[0] && resolve(p.cmdline[0]) === resolve(BIN))
    .map((p) => p.pid);
}

export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

/** Waits until the driver has dropped a session whose window's web process was lost. */
export const sessionDropped = (s) =>
  until(
    () =>
      s.get("/window").then(
        () => false,
        () => true,
      ),
    "the driver's session dropped",
  );

/**
 * The driver ends its session when any controlled page's web process dies. A second driver can
 * attach to the still-running program through the inspector address the first one gave it.
 */
export async function reattach(display, pid, dataRoot) {
  const env = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  const target = env.find((l) => l.startsWith("WEBKIT_INSPECTOR_SERVER="))?.split("=")[1];
  if (!target) throw new Error("the program has no inspector address");
  const driver = await startDriver(display, [`--target=${target}`]);
  try {
    return { driver, s: await newSession(driver, dataRoot) };
  } catch (e) {
    driver.stop();
    throw e;
  }
}

/** Waits until the console page has loaded with its bridge. */
export function mainPageReady(s) {
  return until(() => s.exec("return document.readyState === 'complete' && !!window.__ZLM__;"), "main page");
}

/** Ends a suite's session, driver and display and removes its data folder. */
export async function teardown({ s, driver, xvfb, dataRoot }) {
  await s?.close();
  // The program and its web processes end before their data folder goes (they write as they exit).
  if (driver) {
    const running = () => descendants(driver.pid).filter((p) => alive(p.pid));
    await until(() => running().length === 0, "the program ended", 30000).catch(() => {});
    // One whose session never answered is ended here rather than left running.
    for (const p of running()) {
      try {
        process.kill(p.pid, "SIGKILL");
      } catch {}
    }
  }
  driver?.stop();
  xvfb?.stop();
  if (dataRoot) removeDir(dataRoot);
  if (driver?.log?.length) saveProgramLog(driver);
}

/** The driver's and the program's output of a suite, kept beside the screenshots for a failure's reader. */
function saveProgramLog(driver) {
  try {
    const dir = join(SHOTS_DIR, "logs");
    mkdirSync(dir, { recursive: true });
    const suite = basename(process.argv[1] ?? "suite").replace(/\.test\.mjs$/, "");
    writeFileSync(join(dir, `${suite}-${driver.pid}.log`), driver.log.join(""));
  } catch {
    // only a diagnostic
  }
}

/** Xvfb, a driver and a session on the program with a fresh data folder, its console page loaded.
 *  `prepare(dataRoot)` runs before the program starts; `monitors` (sizes, see startMonitors)
 *  gives a display of several monitors instead; `desktop` "openbox" or "gnome-wayland" a desktop
 *  (lib/desktop.mjs) of those monitors (two by default) instead of the bare X server. */
export async function startProgram({ args = [], prepare, binary = BIN, monitors, gtkSettings, desktop = "bare" } = {}) {
  const started = {
    xvfb:
      desktop !== "bare"
        ? await startDesktop(desktop, startMonitors, monitors)
        : monitors
          ? await startMonitors(monitors)
          : await startXvfb(),
  };
  try {
    started.driver = await startDriver(started.xvfb.display, [], { gtkSettings, desktopEnv: started.xvfb.env });
    started.dataRoot = tempDataRoot();
    if (prepare) await prepare(started.dataRoot);
    started.s = await newSession(started.driver, started.dataRoot, args, binary);
    await mainPageReady(started.s);
    return started;
  } catch (e) {
    await teardown(started);
    throw e;
  }
}

/** A bridge call that must succeed; resolves with its parsed answer. */
export async function bridgeOk(s, cmd, args = {}) {
  const r = await s.execAsync(BRIDGE_CALL, [cmd, args]);
  if (r.status !== 200) throw new Error(`${cmd}: ${r.status} ${r.body}`);
  return r.body ? JSON.parse(r.body) : undefined;
}

/** What the driver's program writes from now on, as one text, read each time it is called. */
export function logSince(driver) {
  const from = driver.log.length;
  return () => driver.log.slice(from).join("");
}

/** The events of that name recorded in the page (see RECORD_EVENTS). */
export function recordedEvents(s, name) {
  return s.exec("return (window.__events || []).filter((e) => e.event === arguments[0]);", [name]);
}

/** Where suites save the screenshots a developer looks at (ZLM_SHOTS, else build/e2e-shots). */
export const SHOTS_DIR = process.env.ZLM_SHOTS || resolve(BIN, "..", "e2e-shots");

/** A PNG of the whole Xvfb screen through ffmpeg's X11 grab (the driver's own screenshot can hang
 *  while an output window is full screen). Resolves with the file's path. */
export function screenshot(display, name, { width = 1920, height = 1080 } = {}) {
  mkdirSync(SHOTS_DIR, { recursive: true });
  const file = join(SHOTS_DIR, `${name}.png`);
  const size = `${width}x${height}`;
  execFileSync(
    "ffmpeg",
    ["-loglevel", "error", "-y", "-f", "x11grab", "-video_size", size, "-i", display, "-frames:v", "1", file],
    { timeout: 20000 },
  );
  return file;
}

/** The WebDriver key of an element reference. */
export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// Where the driver clicks an element (the centre of its first box inside the viewport; another
// point of it with fx, fy), whether that point hits the element itself (nothing drawn over it),
// and whether anything could still be moving it: a running finite animation or transition, or a
// box that changed across two frames (springs are driven from script, not by the page's animations).
const POINT_STATE = `
  const [el, fx, fy, done] = arguments;
  if (!el || !el.isConnected) return done({ gone: true });
  const point = () => {
    const r = el.getClientRects()[0];
    if (!r) return null;
    const left = Math.max(r.left, 0), right = Math.min(r.right, innerWidth);
    const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
    if (right <= left || bottom <= top) return null;
    return { x: left + (right - left) * fx, y: top + (bottom - top) * fy, box: [r.left, r.top, r.width, r.height].join(",") };
  };
  const p = point();
  if (!p) {
    el.scrollIntoView({ block: "center" });
    return done({ free: false, why: "out of view" });
  }
  const frame = () => new Promise((r) => { requestAnimationFrame(() => r()); setTimeout(r, 250); });
  frame().then(frame).then(() => {
    const q = point();
    if (!q) return done({ free: false, why: "out of view" });
    const hit = document.elementFromPoint(q.x, q.y);
    const free = !!hit && (hit === el || el.contains(hit));
    // cut off by a scrolled box: the least scroll that shows it
    if (!free) el.scrollIntoView({ block: "nearest", inline: "nearest" });
    const animating = document.getAnimations().some((a) => a.playState === "running" &&
      a.effect?.getComputedTiming().endTime !== Infinity);
    // The console's interface zoom, where the view really has it (the width it is drawn at).
    let zoom = 1;
    try {
      const z = Number(localStorage.getItem("ui-zoom-applied"));
      if (z > 0 && Math.abs(outerWidth / innerWidth - z) < 0.01) zoom = z;
    } catch {}
    done({ free, still: q.box === p.box, animating, x: Math.round(q.x * zoom), y: Math.round(q.y * zoom), zoom,
      box: q.box, why: hit ? hit.outerHTML.slice(0, 120) : "nothing at " + q.x + "," + q.y });
  });
`;

/**
 * Waits until a point of the element (its centre, or the fractions fx, fy of its box) hits the
 * element itself and the element has stopped moving: at once when nothing animates, else when
 * its box also stays put between two looks. Resolves with the point in window pixels (the page's
 * pixels times the view's zoom, which the driver's pointer takes) and that zoom.
 */
export async function restingPoint(s, id, { fx = 0.5, fy = 0.5, ms = 30000 } = {}) {
  let last = null;
  // An element the page removed or drew anew never comes back: say so at once, not at the deadline.
  let lost = null;
  const at = await until(
    async () => {
      let st;
      try {
        st = await s.execAsync(POINT_STATE, [{ [ELEMENT]: id }, fx, fy]);
      } catch (err) {
        if (!LOST_ELEMENT.test(String(err?.message ?? err))) throw err;
        lost = err;
        return true;
      }
      if (st.gone) {
        lost = new Error("the element is gone");
        return true;
      }
      if (!st.free || !st.still) {
        last = null;
        throw new Error(st.free ? "still moving" : `covered by ${st.why}`);
      }
      const same = !st.animating || last === st.box;
      last = st.box;
      return same && { x: st.x, y: st.y, zoom: st.zoom };
    },
    "the element uncovered and at rest",
    ms,
  );
  if (lost) throw lost;
  return at;
}

const LOST_ELEMENT = /stale element reference|the element is gone/;

/** The pointer pressed and released at a point in window pixels. */
async function pressAt(s, { x, y }) {
  const at = { type: "pointerMove", duration: 0, origin: "viewport", x, y };
  const press = [at, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }];
  await s.post("/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: press }],
  });
  return s.del("/actions").catch(() => {});
}

/**
 * A real click on an element once nothing covers it and it has stopped moving (dialogs slide and
 * spring in, a closing panel lies over it for a moment). The driver refuses some points inside
 * transformed cards as intercepted while the element is on top there; then the pointer presses
 * and releases at the element's centre itself. In a zoomed view (the console's interface zoom)
 * the driver's own element click lands at the page's point divided by the zoom, often on a
 * dialog's backdrop, which closes it: there the pointer presses at the window's point.
 */
export async function clickElement(s, id, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const at = await restingPoint(s, id, { ms: Math.max(end - Date.now(), 1000) });
    if (at.zoom !== 1) return pressAt(s, at);
    try {
      return await s.post(`/element/${id}/click`, {});
    } catch (err) {
      if (!/click intercepted/.test(String(err?.message ?? err)) || Date.now() > end) throw err;
    }
    const st = await s.execAsync(POINT_STATE, [{ [ELEMENT]: id }, 0.5, 0.5]);
    if (st.free && st.still) return pressAt(s, st);
  }
}

/** A real pointer click on the first element matching css, once it is there (see clickElement). */
export async function clickCss(s, css, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const id = await until(
      async () => (await s.post("/elements", { using: "css selector", value: css }))[0]?.[ELEMENT],
      css,
      Math.max(end - Date.now(), 1000),
    );
    try {
      return await clickElement(s, id, Math.max(end - Date.now(), 1000));
    } catch (err) {
      // the page drew the element anew (a card redrawn as it settles): find it again
      if (!LOST_ELEMENT.test(String(err?.message ?? err)) || Date.now() > end) throw err;
    }
  }
}

const present = (s, css) => s.exec("return !!document.querySelector(arguments[0]);", [css]);

/**
 * Finishes the first-run guidance as an operator would: waits for the wizard of a first start,
 * goes through its steps (choosing `mode` on the second when given), skips the sign-in (or, given
 * `atAccount`, calls it to sign in there; the wizard then closes itself), then skips the tour
 * that follows. Does nothing when the wizard was closed before in this data folder (it never
 * shows again), or when none shows within `ms`.
 */
export async function finishOnboarding(s, { mode, ms = 60000, atAccount } = {}) {
  const WIZARD = "[data-testid=onboarding-wizard]";
  const TOUR = "[data-testid=tour]";
  const done = await s.exec("try { return !!localStorage.getItem('onboarding-done'); } catch { return false; }");
  if (done) return false;
  const shown = await until(() => present(s, WIZARD), "the first-run wizard", ms).catch(() => false);
  if (!shown) return false;
  {
    // Each step slides in and the card changes height: wait for the step, then for it to settle.
    const stepIs = (n) =>
      s
        .exec("return document.querySelector('[data-testid=onboarding-wizard]')?.dataset.step;")
        .then((v) => v === String(n));
    const atStep = async (n) => {
      await until(() => stepIs(n), `wizard step ${n}`);
      await settled(s);
    };
    // The driver's click returns once the page has handled it, and a click's state change is drawn
    // by the next frames: a press that changed nothing there (lost while the card still sprang in
    // on a busy machine) is pressed again, as an operator would. A busy page may draw the step
    // only after those frames, and with it the button is gone: the next try looks for the button
    // or the step, whichever comes, and a button lost under the click sends it back to look again.
    const pressFor = async (css, n) => {
      for (let tries = 0; tries < 10 && !(await stepIs(n)); tries++) {
        const id = await until(
          async () =>
            (await stepIs(n))
              ? "step"
              : (await s.post("/elements", { using: "css selector", value: css }))[0]?.[ELEMENT],
          `${css} or wizard step ${n}`,
        );
        if (id === "step") break;
        try {
          await clickElement(s, id);
        } catch (err) {
          if (!LOST_ELEMENT.test(String(err?.message ?? err))) throw err;
          continue;
        }
        await nextFrames(s);
      }
      await atStep(n);
    };
    await pressFor("[data-testid=onboarding-start]", 2);
    if (mode) await clickCss(s, `[data-testid=onboarding-mode-${mode}]`);
    await pressFor("[data-testid=onboarding-next]", 3);
    if (atAccount) await atAccount();
    else await clickCss(s, "[data-testid=onboarding-skip]");
  }
  await until(async () => !(await present(s, WIZARD)), "the wizard closed");
  await until(() => present(s, TOUR), "the tour after the wizard");
  await clickCss(s, "[data-testid=tour-skip]");
  await until(async () => !(await present(s, TOUR)), "the tour closed");
  return true;
}
