// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaFile } from "../content/model";

const routes = vi.hoisted(() => ({
  renderPptxWithOfficeApp: vi.fn(),
  renderPptxBuiltinToFiles: vi.fn(),
  renderPptxToImages: vi.fn(),
  renderPdfFileToFiles: vi.fn(),
  renderPdfToImageList: vi.fn(),
}));
vi.mock("./slideRender", () => routes);

import { useSyncExternalStore } from "react";
import { renderHook } from "@testing-library/react";
import { FALLBACK_NOTICED_KEY } from "./fallbackNotice";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { DocumentPages } from "./ensurePages";
import { PageOverrun } from "./pdfPage";

// Each test gets its own renderings and a fresh store: a test that fails while a rendering is held
// leaves that rendering running, and the next test would join it and hang.
let documents: DocumentPages;
const st = () => useAppStore.getState();
const ensurePagesRendered = (file: MediaFile) => documents.ensure(file);
const renderFailed = (id: string) => documents.renderFailed(id);
const deck = (over: Partial<MediaFile> = {}): MediaFile => ({
  id: "file-deck",
  name: "deck.pptx",
  type: "ppt",
  path: "/home/op/deck.pptx",
  url: "http://127.0.0.1:1/t/file/home/op/deck.pptx",
  pages: [],
  ...over,
});
// Only a file of the library is rendered: each test's file is added first.
function ensure(file: MediaFile): Promise<void> {
  if (!st().mediaFiles.some((f) => f.id === file.id)) st().addMediaFile(file);
  return ensurePagesRendered(file);
}
const calls = () =>
  Object.entries(routes)
    .filter(([, fn]) => fn.mock.calls.length > 0)
    .map(([name]) => name);

beforeEach(() => {
  freshStore();
  documents = new DocumentPages();
  localStorage.clear();
  for (const fn of Object.values(routes)) fn.mockReset();
});
afterEach(() => vi.useRealTimers());

describe("ensurePagesRendered routes", () => {
  const fail = () => Promise.reject(new Error("no"));
  const pages =
    (...names: string[]) =>
    () =>
      Promise.resolve(names);
  const cases: Array<{
    name: string;
    file: MediaFile;
    setup: Partial<Record<keyof typeof routes, () => Promise<unknown>>>;
    called: string[];
    /** undefined: the file failed (its tile says so) */
    stored: string[] | undefined;
  }> = [
    {
      name: "presentation through the office program",
      file: deck(),
      setup: { renderPptxWithOfficeApp: pages("o1", "o2") },
      called: ["renderPptxWithOfficeApp"],
      stored: ["o1", "o2"],
    },
    {
      name: "office gives null → worker window",
      file: deck(),
      setup: { renderPptxWithOfficeApp: () => Promise.resolve(null), renderPptxBuiltinToFiles: pages("w1") },
      called: ["renderPptxWithOfficeApp", "renderPptxBuiltinToFiles"],
      stored: ["w1"],
    },
    {
      name: "worker fails → the file fails: the console never reads a presentation itself",
      file: deck(),
      setup: {
        renderPptxWithOfficeApp: () => Promise.resolve(null),
        renderPptxBuiltinToFiles: fail,
        renderPptxToImages: pages("m1"),
      },
      called: ["renderPptxWithOfficeApp", "renderPptxBuiltinToFiles"],
      stored: undefined,
    },
    {
      name: "a link (no path) has no folder for the worker window: it fails unread",
      file: deck({ path: undefined, url: "https://example.org/deck.pptx" }),
      setup: { renderPptxToImages: pages("m1") },
      called: [],
      stored: undefined,
    },
    {
      name: "PDF on disk",
      file: deck({ type: "pdf", name: "a.pdf" }),
      setup: { renderPdfFileToFiles: pages("d1", "d2", "d3") },
      called: ["renderPdfFileToFiles"],
      stored: ["d1", "d2", "d3"],
    },
    {
      name: "PDF on disk fails → memory",
      file: deck({ type: "pdf", name: "a.pdf" }),
      setup: { renderPdfFileToFiles: fail, renderPdfToImageList: pages("p1") },
      called: ["renderPdfFileToFiles", "renderPdfToImageList"],
      stored: ["p1"],
    },
    {
      name: "PDF on disk with a page cancelled for its cost → fails, not drawn again in memory",
      file: deck({ type: "pdf", name: "a.pdf" }),
      setup: { renderPdfFileToFiles: () => Promise.reject(new PageOverrun()), renderPdfToImageList: pages("p1") },
      called: ["renderPdfFileToFiles"],
      stored: undefined,
    },
    {
      name: "PDF link → memory",
      file: deck({ type: "pdf", path: undefined, url: "https://example.org/a.pdf" }),
      setup: { renderPdfToImageList: pages() },
      called: ["renderPdfToImageList"],
      stored: [],
    },
  ];

  it.each(cases)("$name", async ({ file, setup, called, stored }) => {
    for (const [name, impl] of Object.entries(setup)) routes[name as keyof typeof routes].mockImplementation(impl);
    await ensure(file);
    expect(calls()).toEqual(called);
    expect(st().slideImages[file.id]).toEqual(stored);
    expect(renderFailed(file.id)).toBe(stored === undefined);
  });

  it("does nothing for images, files without address or files with a page list", async () => {
    st().setSlideImages("file-done", []);
    await ensure(deck({ id: "file-done" }));
    await ensure(deck({ id: "file-img", type: "image" }));
    await ensure(deck({ id: "file-nourl", url: "" }));
    expect(calls()).toEqual([]);
  });

  it("shows the fallback notice once per file id, also across runs", async () => {
    routes.renderPptxWithOfficeApp.mockResolvedValue(null);
    routes.renderPptxBuiltinToFiles.mockResolvedValue(["w1"]);
    const notice = renderHook(() => useSyncExternalStore(documents.subscribe, documents.pendingNotice));
    await ensure(deck());
    expect(notice.result.current).toBe("deck.pptx");
    documents.dismissNotice();
    useAppStore.setState({ slideImages: {} });
    await ensure(deck());
    expect(notice.result.current).toBeNull();
    expect(JSON.parse(localStorage.getItem(FALLBACK_NOTICED_KEY)!)).toEqual(["file-deck"]);
  });
});

describe("ensurePagesRendered bookkeeping", () => {
  it("a file no longer in the library is not rendered; one deleted while it renders leaves no pages", async () => {
    routes.renderPptxWithOfficeApp.mockResolvedValue(["o1"]);
    await ensurePagesRendered(deck({ id: "file-gone" }));
    expect(calls()).toEqual([]);

    let release!: (v: string[]) => void;
    routes.renderPptxWithOfficeApp.mockImplementation((_p: string, onProgress: (d: number, t: number) => void) => {
      onProgress(1, 3);
      return new Promise((r) => (release = r));
    });
    const job = ensure(deck());
    await vi.waitFor(() => expect(st().renderingProgress?.fileId).toBe("file-deck"));
    st().removeMediaFile("file-deck");
    release(["o1", "o2", "o3"]);
    await job;
    expect(st().slideImages).toEqual({});
    expect(st().renderingProgress).toBeNull();
  });

  it("a second call during a rendering joins it instead of rendering again", async () => {
    let release!: (v: string[]) => void;
    routes.renderPptxWithOfficeApp.mockReturnValue(new Promise((r) => (release = r)));
    const first = ensure(deck());
    const second = ensure(deck());
    expect(second).toBe(first);
    await vi.waitFor(() => expect(routes.renderPptxWithOfficeApp).toHaveBeenCalled());
    release(["o1"]);
    await first;
    expect(routes.renderPptxWithOfficeApp).toHaveBeenCalledTimes(1);
  });

  it("clears the progress 600 ms after success, and only when it is still this file's", async () => {
    vi.useFakeTimers();
    routes.renderPdfFileToFiles.mockImplementation(
      async (_p: string, _u: string, onProgress: (d: number, t: number) => void) => {
        onProgress(2, 2);
        return ["a", "b"];
      },
    );
    await ensure(deck({ type: "pdf" }));
    expect(st().renderingProgress).toEqual({ fileId: "file-deck", name: "deck.pptx", done: 2, total: 2 });
    vi.advanceTimersByTime(599);
    expect(st().renderingProgress).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(st().renderingProgress).toBeNull();

    useAppStore.setState({ slideImages: {} });
    await ensure(deck({ type: "pdf" }));
    st().setRenderingProgress({ fileId: "file-other", name: "o.pdf", done: 0, total: 0 });
    vi.advanceTimersByTime(600);
    expect(st().renderingProgress?.fileId).toBe("file-other");
  });

  it("a failure stores no list, clears the progress, marks the file failed; a retry clears the mark", async () => {
    routes.renderPptxWithOfficeApp.mockImplementation(
      async (_p: string, onProgress: (d: number, t: number) => void) => {
        onProgress(0, 5);
        throw new Error("page render failed");
      },
    );
    await ensure(deck());
    expect(st().slideImages).toEqual({});
    expect(st().renderingProgress).toBeNull();
    expect(renderFailed("file-deck")).toBe(true);
    // an office failure after a conversion tries no other route
    expect(calls()).toEqual(["renderPptxWithOfficeApp"]);

    routes.renderPptxWithOfficeApp.mockResolvedValue(["o1"]);
    await ensure(deck());
    expect(renderFailed("file-deck")).toBe(false);
    expect(st().slideImages["file-deck"]).toEqual(["o1"]);
  });
});
