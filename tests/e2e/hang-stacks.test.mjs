// The hang report's reading of stacks: WebKit's own media deadlock told apart from every other
// hang, since only that one lets a suite run again (lib/runSuite.mjs). The fixture has the shape
// gdb gives for this machine's libraries (their hidden functions blank, the library named).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { mediaDeadlock } from "./lib/harness.mjs";

const DEADLOCK = readFileSync(new URL("./fixtures/hang-media-deadlock.txt", import.meta.url), "utf8");
// One caught here: an audio track stopped while the video's sink waited (its waits are timed).
const CAPTURED = readFileSync(new URL("./fixtures/hang-media-deadlock-captured.txt", import.meta.url), "utf8");
// The same deadlock on a machine without debug symbols: GLib's, WebKit's and JavaScriptCore's
// frames are "??" (the wait above the futex a nameless GLib frame, no WTF names), the main thread
// 282 frames deep in a chain of gst_pad_push_event, two video sinks waiting in WebKit.
const FRESH = readFileSync(new URL("./fixtures/hang-media-deadlock-fresh.txt", import.meta.url), "utf8");
// One caught by bench/video-freeze.mjs on this machine: an output's page at its background's loop,
// the main thread 286 frames deep in gst_pad_push_event asleep under a nameless GLib frame, a
// video sink parked in WebKit (the output's web process alone).
const AT_THE_LOOP = readFileSync(new URL("./fixtures/hang-media-deadlock-loop.txt", import.meta.url), "utf8");
/** The fresh machine's stacks with the main thread's full stack (the second one written) cut off. */
const freshTopOnly = FRESH.slice(0, FRESH.lastIndexOf("Thread 1 (")) + "[Inferior 1 (process 52307) detached]\n";
/** The fresh machine's stacks with both video sinks' top frames replaced. */
const freshSinksOn = (top) => FRESH.replace(/("vqueue:src"\):\n)#0 [^\n]*\n#1 [^\n]*\n#2 [^\n]*\n/g, `$1${top}`);
const L = "/lib/x86_64-linux-gnu";

/** The fixture's text with one thread (by its name in quotes) given these frames instead. */
function withThread(stacks, name, frames) {
  const at = stacks.indexOf(`"${name}"):\n`);
  assert.ok(at > 0, name);
  const from = stacks.indexOf("\n", at) + 1;
  const end = stacks.indexOf("\n\n", from);
  return stacks.slice(0, from) + frames.trim() + stacks.slice(end);
}
const frames = (...lines) => lines.map((l, i) => `#${i}  0x00007f8fb0${String(i).padStart(6, "0")} in ${l}`).join("\n");

// our page's script in a loop reading the video's time: the main thread runs (no lock), called
// from script (the JIT's frames have no library)
const MAIN_IN_OUR_SCRIPT = frames(
  ` () at ${L}/libgstreamer-1.0.so.0`,
  `gst_element_query () at ${L}/libgstreamer-1.0.so.0`,
  `gst_element_query_position () at ${L}/libgstreamer-1.0.so.0`,
  ` () at ${L}/libwebkit2gtk-4.1.so.0`,
  ` () at ${L}/libwebkit2gtk-4.1.so.0`,
  " ()",
  " ()",
  ` () at ${L}/libjavascriptcoregtk-4.1.so.0`,
  ` () at ${L}/libwebkit2gtk-4.1.so.0`,
  `g_main_loop_run () at ${L}/libglib-2.0.so.0`,
);
const MAIN_IDLE = frames(
  "__GI___poll (fds=0x562901b9cd30, nfds=3, timeout=119) at ../sysdeps/unix/sysv/linux/poll.c:29",
  ` () at ${L}/libglib-2.0.so.0`,
  `g_main_loop_run () at ${L}/libglib-2.0.so.0`,
  `WTF::RunLoop::run() () at ${L}/libjavascriptcoregtk-4.1.so.0`,
);
// a playing video's sink waiting for its frame's time: GStreamer's own wait
const SINK_ON_THE_CLOCK = frames(
  "syscall () at ../sysdeps/unix/sysv/linux/x86_64/syscall.S:38",
  ` () at ${L}/libgstreamer-1.0.so.0`,
  `gst_clock_id_wait () at ${L}/libgstreamer-1.0.so.0`,
  `gst_base_sink_wait_clock () at ${L}/libgstbase-1.0.so.0`,
  ` () at ${L}/libgstbase-1.0.so.0`,
  ` () at ${L}/libgstreamer-1.0.so.0`,
  `gst_pad_push () at ${L}/libgstreamer-1.0.so.0`,
);
// WebKit's network source waiting for data from the main thread: a source, not the video sink
const SOURCE_WAITS = frames(
  "syscall () at ../sysdeps/unix/sysv/linux/x86_64/syscall.S:38",
  `WTF::ParkingLot::parkConditionallyImpl(void const*, WTF::ScopedLambda<bool ()> const&) () at ${L}/libjavascriptcoregtk-4.1.so.0`,
  ` () at ${L}/libwebkit2gtk-4.1.so.0`,
  ` () at ${L}/libgstbase-1.0.so.0`,
  ` () at ${L}/libgstbase-1.0.so.0`,
  ` () at ${L}/libgstreamer-1.0.so.0`,
  ` () at ${L}/libglib-2.0.so.0`,
);

/** The loose reading this one replaced: any libgst frame in the main thread and a parked thread in
 *  libgstbase. Kept here to show the program's own hang would have passed for WebKit's. */
function looseReading(stacks) {
  return stacks.split(/^==== /m).some((proc) => {
    if (!/WebKitWebProcess/.test(proc.split("\n")[0])) return false;
    const threads = proc.split(/^Thread /m);
    const main = threads.filter((t) => t.startsWith("1 ")).join("");
    return threads.some((t) => t.includes("libgstbase") && t.includes("parkConditionally")) && /libgst/.test(main);
  });
}

test("only WebKit's own media deadlock reads as that deadlock", () => {
  const [head, outputProcess] = [
    DEADLOCK.slice(0, DEADLOCK.indexOf("==== 42007")),
    DEADLOCK.slice(DEADLOCK.indexOf("==== 42007")),
  ];
  const split = outputProcess.replace(/^Thread 1 [\s\S]*$/m, "");
  const cases = [
    ["the deadlock: the main thread asleep in a seek's flush, the video sink waiting in WebKit", DEADLOCK, true],
    [
      "the same in full with the main thread's stack given twice",
      DEADLOCK + outputProcess.slice(outputProcess.indexOf("Thread 1 ")),
      true,
    ],
    [
      "our page's script in a loop on the video's time",
      withThread(DEADLOCK, "WebKitWebProces", MAIN_IN_OUR_SCRIPT),
      false,
    ],
    ["the sink waiting for a main thread that is free", withThread(DEADLOCK, "WebKitWebProces", MAIN_IDLE), false],
    [
      "the sink waiting on the clock while the main thread is in GStreamer",
      withThread(DEADLOCK, "vqueue:src", SINK_ON_THE_CLOCK),
      false,
    ],
    [
      "WebKit's source, not its sink, waiting for the main thread",
      withThread(DEADLOCK, "vqueue:src", SOURCE_WAITS),
      false,
    ],
    [
      "the two threads in two web processes",
      head +
        split +
        `==== 42110 /usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess\n` +
        outputProcess.slice(outputProcess.indexOf("Thread 1 ")),
      false,
    ],
    [
      "the same threads in a process that is not a web process",
      DEADLOCK.replace(
        "==== 42007 /usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess",
        "==== 42007 /work/build/default/zelmora",
      ),
      false,
    ],
    ["a deadlock caught in a run: a state change on the main thread, the video sink in a timed wait", CAPTURED, true],
    ["a fresh machine's deadlock: the frames of GLib, WebKit and GStreamer without names", FRESH, true],
    ["the same with only the main thread's first 25 frames (WebKit's call out of sight)", freshTopOnly, false],
    [
      "the main thread in its loop's poll, its nameless GLib frame above GStreamer",
      FRESH.replace(/("WebKitWebProces"\):\n#0 {2}\S+ in )syscall/g, "$1__poll"),
      false,
    ],
    [
      "the sinks in a nameless wait of GStreamer's own (its clock), not WebKit's",
      freshSinksOn(
        `#0  0x00007f3b61b00001 in syscall () from ${L}/libc.so.6\n#1  0x00007f3b61b00002 in ?? () from ${L}/libgstreamer-1.0.so.0\n#2  0x00007f3b61b00003 in gst_clock_id_wait () from ${L}/libgstreamer-1.0.so.0\n`,
      ),
      false,
    ],
    [
      "the sinks running in WebKit's code, asleep nowhere",
      freshSinksOn(
        `#0  0x00007f3b61b00001 in ?? () from ${L}/libwebkit2gtk-4.1.so.0\n#1  0x00007f3b61b00002 in ?? () from ${L}/libwebkit2gtk-4.1.so.0\n#2  0x00007f3b61b00003 in ?? () from ${L}/libwebkit2gtk-4.1.so.0\n`,
      ),
      false,
    ],
    ["a deadlock caught at a background's loop", AT_THE_LOOP, true],
    [
      "the same with the main thread's full stack cut off",
      AT_THE_LOOP.slice(0, AT_THE_LOOP.lastIndexOf("Thread 1 (")),
      false,
    ],
    ["no stacks", "", false],
  ];
  for (const [what, stacks, want] of cases) assert.equal(mediaDeadlock(stacks), want, what);
  // the narrowing is what makes the program's own hang fail its suite
  assert.equal(looseReading(cases[2][1]), true);
});
