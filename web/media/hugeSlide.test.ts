// @vitest-environment jsdom
// A presentation of one slide of 22.8 million characters: the office program runs out its time,
// then the worker window does. The console must not read it itself (laying that slide out on its
// own thread stops it for minutes): the file fails and the console stays free.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import PptxGenJS from "pptxgenjs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaFile } from "../content/model";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";

type Handler = (e: { event: string; payload: unknown }) => void;
const host = vi.hoisted(() => ({
  log: [] as string[],
  handlers: new Map<string, Set<Handler>>(),
  windows: new Set<string>(),
  readerLoads: 0,
}));
vi.mock("../host/bridge", async (orig) => ({
  ...(await orig<object>()),
  invoke: async (cmd: string, args: { label?: string; path?: string }) => {
    host.log.push(`${cmd} ${args.label ?? args.path ?? ""}`.trim());
    if (cmd === "convert_pptx_to_pdf") throw "none"; // LibreOffice ran out its 180 s
    if (cmd === "pptx_builtin_dir") return "/cache/slides/00000000000000aa/builtin";
    if (cmd === "close_output_window") host.windows.delete(String(args.label));
    return null;
  },
  listen: async (event: string, h: Handler) => {
    if (!host.handlers.has(event)) host.handlers.set(event, new Set());
    host.handlers.get(event)!.add(h);
    return () => host.handlers.get(event)!.delete(h);
  },
}));
vi.mock("../host/windows", async (orig) => ({
  ...(await orig<object>()),
  createWindow: async (label: string, o: { url: string }) => {
    host.log.push(`create ${label} ${o.url}`);
    host.windows.add(label);
    return { label };
  },
  windowExists: async (label: string) => host.windows.has(label),
}));
vi.mock("../host/fs", async () => (await import("../content/persistence/hostFs.fixture")).fakeHostFs);
vi.mock("./builtinReader", async (orig) => ({
  ...(await orig<object>()),
  loadReaderLibs: () => {
    host.readerLoads++;
    // the reader would lay the slide out here, on the console's thread
    return Promise.reject(new Error("the console read the presentation itself"));
  },
}));

import { fakeFsState } from "../content/persistence/hostFs.fixture";
import { ensurePagesRendered, renderFailed } from "./ensurePages";
import { WORKER_IDLE_MS } from "./pptxJob";

const SLIDE_CHARS = 22_800_000;
let dir = "";
let deck: MediaFile;
const fetched: string[] = [];

async function hugeSlideDeck(path: string): Promise<void> {
  const pptx = new PptxGenJS();
  const words = "قدوس قدوس قدوس ".repeat(Math.ceil(SLIDE_CHARS / 15)).slice(0, SLIDE_CHARS);
  pptx.addSlide().addText(words, { x: 0, y: 0, w: 10, h: 5.6, fontSize: 8 });
  writeFileSync(path, (await pptx.write({ outputType: "nodebuffer" })) as Buffer);
}

beforeEach(async () => {
  freshStore();
  localStorage.clear();
  host.log = [];
  host.handlers.clear();
  host.windows.clear();
  host.readerLoads = 0;
  fetched.length = 0;
  dir = mkdtempSync(join(tmpdir(), "zlm-huge-"));
  fakeFsState.root = dir;
  const path = join(dir, "huge.pptx");
  await hugeSlideDeck(path);
  deck = { id: "file-huge", name: "huge.pptx", type: "ppt", path, url: `http://127.0.0.1:1/t/file${path}`, pages: [] };
  // only a file of the library is rendered
  useAppStore.getState().addMediaFile(deck);
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      fetched.push(String(url));
      return new Response("", { status: 404 });
    }),
  );
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  rmSync(dir, { recursive: true, force: true });
});

describe("a presentation of one huge slide", () => {
  it("fails once the worker window's time is out, without the console reading it", async () => {
    vi.useFakeTimers();
    const job = ensurePagesRendered(deck);
    // the deck is large: its reading may take seconds on a busy machine
    await vi.waitFor(() => expect(host.windows.has("pptx-worker")).toBe(true), { timeout: 50_000 });
    // the worker window hangs laying the slide out: it reports nothing
    await vi.advanceTimersByTimeAsync(WORKER_IDLE_MS);
    await job;

    expect(renderFailed(deck.id)).toBe(true);
    expect(useAppStore.getState().slideImages[deck.id]).toBeUndefined();
    expect(useAppStore.getState().renderingProgress).toBeNull();
    expect(host.log.filter((l) => !l.startsWith("close_output_window"))).toEqual([
      `convert_pptx_to_pdf ${deck.path}`,
      `pptx_builtin_dir ${deck.path}`,
      expect.stringMatching(/^create pptx-worker \/pptx-worker\.html\?url=/),
    ]);
    expect(host.windows.has("pptx-worker")).toBe(false);
    // nothing of the file came into the console, and its reader was never loaded
    expect(fetched.filter((u) => u.includes("huge.pptx"))).toEqual([]);
    expect(host.readerLoads).toBe(0);
    expect(document.body.children).toHaveLength(0);
  }, 60_000);
});
