import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Handler = (e: { event: string; payload: unknown; target: string | null }) => void;
const host = vi.hoisted(() => ({
  log: [] as string[],
  handlers: new Map<string, Set<Handler>>(),
  windows: new Set<string>(),
  createError: null as unknown,
}));
vi.mock("../host/bridge", () => ({
  invoke: async (cmd: string, args: { label?: string }) => {
    if (cmd === "close_output_window") {
      host.log.push(`close ${args.label}`);
      host.windows.delete(String(args.label));
    }
    return null;
  },
  listen: async (event: string, h: Handler) => {
    if (!host.handlers.has(event)) host.handlers.set(event, new Set());
    host.handlers.get(event)!.add(h);
    return () => host.handlers.get(event)!.delete(h);
  },
}));
vi.mock("../host/windows", () => ({
  createWindow: async (label: string, o: { url: string; visible: boolean; backgroundThrottling: string }) => {
    if (host.createError) throw host.createError;
    host.log.push(`create ${label} visible=${o.visible} throttle=${o.backgroundThrottling} ${o.url}`);
    host.windows.add(label);
    return { label };
  },
  windowExists: async (label: string) => host.windows.has(label),
}));

import { PptxWorkerJobs, WORKER_EVENTS, workerAddress } from "./pptxJob";
import { parseWorkerQuery, runWorkerJob } from "./pptxWorker";

const send = (event: string, payload: unknown) => {
  for (const h of host.handlers.get(event) ?? []) h({ event, payload, target: "main" });
};
const listening = () => [...host.handlers.values()].reduce((n, s) => n + s.size, 0);
const settle = () => vi.advanceTimersByTimeAsync(0);

let runPptxWorkerJob: PptxWorkerJobs["run"];

beforeEach(() => {
  runPptxWorkerJob = new PptxWorkerJobs().run;
  vi.useFakeTimers();
  host.log = [];
  host.handlers.clear();
  host.windows.clear();
  host.createError = null;
});
afterEach(() => vi.useRealTimers());

describe("worker job", () => {
  it("closes a leftover window first, opens a hidden one, reports progress and closes it after done", async () => {
    host.windows.add("pptx-worker");
    const progress: string[] = [];
    const job = runPptxWorkerJob("http://h/t/file/d.pptx", "/c/builtin", (d, t) => progress.push(`${d}/${t}`));
    await settle();
    expect(host.log[0]).toBe("close pptx-worker");
    expect(host.log[1]).toMatch(/^create pptx-worker visible=false throttle=disabled \/pptx-worker\.html\?/);
    send(WORKER_EVENTS.progress, { done: 0, total: 2 });
    send(WORKER_EVENTS.progress, { done: 1, total: 2 });
    send(WORKER_EVENTS.done, { count: 2, failed: [2] });
    await expect(job).resolves.toEqual({ count: 2, failed: [2] });
    expect(progress).toEqual(["0/2", "1/2"]);
    expect(host.windows.has("pptx-worker")).toBe(false);
    expect(listening()).toBe(0);
  });

  it("a presentation of 0 slides gives 0", async () => {
    const job = runPptxWorkerJob("u", "/d");
    await settle();
    send(WORKER_EVENTS.progress, { done: 0, total: 0 });
    send(WORKER_EVENTS.done, { count: 0 });
    await expect(job).resolves.toEqual({ count: 0, failed: [] });
  });

  it("120 s without progress fails and closes the window; a slide every 100 s never times out", async () => {
    const slow = runPptxWorkerJob("u", "/d");
    await settle();
    for (let i = 1; i <= 4; i++) {
      await vi.advanceTimersByTimeAsync(100_000);
      send(WORKER_EVENTS.progress, { done: i, total: 4 });
    }
    send(WORKER_EVENTS.done, { count: 4 });
    await expect(slow).resolves.toEqual({ count: 4, failed: [] });

    const silent = runPptxWorkerJob("u", "/d");
    const failed = expect(silent).rejects.toThrow("pptx reader timed out");
    await settle();
    await vi.advanceTimersByTimeAsync(119_999);
    expect(host.windows.has("pptx-worker")).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await failed;
    expect(host.windows.has("pptx-worker")).toBe(false);
  });

  it("a second job waits until the first one's window is closed", async () => {
    const first = runPptxWorkerJob("one", "/d1");
    const second = runPptxWorkerJob("two", "/d2");
    await settle();
    expect(host.log.filter((l) => l.startsWith("create"))).toHaveLength(1);
    send(WORKER_EVENTS.error, { message: "Error: HTTP 404" });
    await expect(first).rejects.toThrow("Error: HTTP 404");
    await settle();
    const order = host.log.map((l) => l.split("?")[0]);
    expect(order).toEqual([
      "close pptx-worker",
      "create pptx-worker visible=false throttle=disabled /pptx-worker.html",
      "close pptx-worker",
      "close pptx-worker",
      "create pptx-worker visible=false throttle=disabled /pptx-worker.html",
    ]);
    expect(host.log[4]).toContain("url=two");
    send(WORKER_EVENTS.done, { count: 1 });
    await expect(second).resolves.toEqual({ count: 1, failed: [] });
  });

  it("a refused window fails with the payload as JSON, finishing once", async () => {
    host.createError = { code: "label" };
    const job = runPptxWorkerJob("u", "/d");
    await expect(job).rejects.toThrow('pptx reader window: {"code":"label"}');
    send(WORKER_EVENTS.done, { count: 3 }); // late events change nothing
    expect(listening()).toBe(0);
  });
});

describe("worker address and query", () => {
  it("round-trips url and folder; sizes default when missing, zero or not a number", () => {
    const url = "http://127.0.0.1:4/t/file/home/op/عرض ١.pptx?x=1&y";
    const q = parseWorkerQuery(workerAddress(url, "/c/slides/ab cd/builtin").split("?").slice(1).join("?"));
    expect(q).toEqual({ url, dir: "/c/slides/ab cd/builtin", w: 960, h: 540, tw: 384 });
    expect(parseWorkerQuery("?url=u&dir=d&w=0&h=abc&tw=200")).toEqual({ url: "u", dir: "d", w: 960, h: 540, tw: 200 });
  });

  it("an empty url or folder is no job", async () => {
    await expect(runWorkerJob(parseWorkerQuery("?url=u"))).rejects.toThrow(/^no job$/);
    await expect(runWorkerJob(parseWorkerQuery("?dir=/d"))).rejects.toThrow(/^no job$/);
  });
});
