// The hang report's reading of stacks: WebKit's media deadlock told apart from other hangs, since
// only that one lets a suite run again (lib/runSuite.mjs).
import assert from "node:assert/strict";
import { test } from "node:test";
import { mediaDeadlock } from "./lib/harness.mjs";

const frames = (...names) => names.map((n, i) => `#${i}  0x0 in ${n} () at /lib/x86_64-linux-gnu/lib.so`).join("\n");
const process = (pid, cmd, threads) =>
  `==== ${pid} ${cmd}\n` +
  threads.map(([n, name, body]) => `Thread ${n} (Thread 0x1 (LWP ${pid + n}) "${name}"):\n${body}\n`).join("\n");

const sinkWaiting = frames(
  "WTF::ParkingLot::parkConditionallyImpl",
  "g_signal_emit",
  "gst_base_sink_do_preroll () at /lib/x86_64-linux-gnu/libgstbase-1.0.so.0",
  "gst_pad_push () at /lib/x86_64-linux-gnu/libgstreamer-1.0.so.0",
);
const mainInGst = frames(
  "syscall",
  "gst_pad_push_event () at /lib/x86_64-linux-gnu/libgstreamer-1.0.so.0",
  "gst_pad_forward",
);
const mainIdle = frames("__GI___poll", "g_main_context_iteration () at /lib/x86_64-linux-gnu/libglib-2.0.so.0");

test("a web process whose main thread is in GStreamer while a prerolling sink waits for it", () => {
  const cases = [
    [
      process(10, "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess", [
        [23, "vqueue:src", sinkWaiting],
        [1, "WebKitWebProces", mainInGst],
      ]),
      true,
    ],
    // the sink waits for a main thread that is free: it will be answered
    [
      process(10, "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess", [
        [23, "vqueue:src", sinkWaiting],
        [1, "WebKitWebProces", mainIdle],
      ]),
      false,
    ],
    // the main thread in GStreamer with no sink waiting on it
    [
      process(10, "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess", [[1, "WebKitWebProces", mainInGst]]),
      false,
    ],
    // the same threads in a process that is not a web process
    [
      process(10, "/work/build/default/zelmora", [
        [23, "vqueue:src", sinkWaiting],
        [1, "zelmora", mainInGst],
      ]),
      false,
    ],
    // a driver's stacks, then the deadlocked web process
    [
      process(5, "WebKitWebDriver", [[1, "WebKitWebDriver", mainIdle]]) +
        process(10, "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess", [
          [1, "WebKitWebProces", mainInGst],
          [23, "vqueue:src", sinkWaiting],
        ]),
      true,
    ],
    ["", false],
  ];
  for (const [stacks, want] of cases) assert.equal(mediaDeadlock(stacks), want, stacks.slice(0, 300));
});
