// @vitest-environment jsdom
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeFsState, readFixture, writeFixture } from "../content/persistence/hostFs.fixture";

const host = vi.hoisted(() => ({
  invoke: vi.fn(),
  drawn: [] as string[],
  broken: new Set<string>(),
  /** addresses whose page 1 never finishes drawing until cancelled */
  endless: new Set<string>(),
  freed: [] as string[],
}));
vi.mock("../host/bridge", async (orig) => ({ ...(await orig<object>()), invoke: host.invoke }));
vi.mock("../host/fs", async () => (await import("../content/persistence/hostFs.fixture")).fakeHostFs);
const job = vi.hoisted(() => ({ runPptxWorkerJob: vi.fn() }));
vi.mock("./pptxJob", async (orig) => ({ ...(await orig<object>()), runPptxWorkerJob: job.runPptxWorkerJob }));

// A PDF of pages of the given widths (pt), at the given address; a "broken" address fails to open.
const pdfs = new Map<string, number[]>();
vi.mock("./pdfjs", () => ({
  openPdf: async (url: string) => {
    const widths = pdfs.get(url);
    return {
      promise:
        host.broken.has(url) || !widths
          ? Promise.reject(new Error("Invalid PDF structure"))
          : Promise.resolve({
              numPages: widths.length,
              getPage: async (n: number) => ({
                getViewport: ({ scale }: { scale: number }) => ({
                  width: widths[n - 1] * scale,
                  height: widths[n - 1] * scale * 0.75,
                }),
                render: () => {
                  host.drawn.push(`${url}#${n}`);
                  if (!(host.endless.has(url) && n === 1)) return { promise: Promise.resolve() };
                  let cancel!: () => void;
                  const promise = new Promise<void>((_, reject) => (cancel = () => reject(new Error("cancelled"))));
                  return {
                    promise,
                    cancel: () => {
                      host.freed.push(`cancel ${n}`);
                      cancel();
                    },
                  };
                },
                cleanup: () => host.freed.push(`cleanup ${n}`),
              }),
            }),
      destroy: async () => {
        host.freed.push("destroy");
      },
    };
  },
}));

import { isPageOverrun, PAGE_DRAW_MS } from "./pdfPage";
import { manifestCount, renderPdfFileToFiles, renderPptxBuiltinToFiles, renderPptxWithOfficeApp } from "./slideRender";

const DIR = "/cache/slides/0123456789abcdef";
let root = "";
const sizes: Array<[number, number]> = [];

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), "zlm-slides-"));
  fakeFsState.root = root;
  fakeFsState.calls = [];
  host.invoke.mockReset();
  host.drawn = [];
  host.broken.clear();
  host.endless.clear();
  host.freed = [];
  pdfs.clear();
  sizes.length = 0;
  job.runPptxWorkerJob.mockReset();
  // jsdom has no canvas: a 2-D context that draws nothing, and an encoder that records the size.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    return { drawImage: () => {} } as never;
  });
  vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation(function (this: HTMLCanvasElement, cb, type) {
    sizes.push([this.width, this.height]);
    cb(new Blob([`${type} ${this.width}x${this.height}`]));
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  rmSync(root, { recursive: true, force: true });
});

const conversion = (by: string) => ({ pdf: `${DIR}/slides.pdf`, dir: DIR, by });
const files = () => readdirSync(join(root, DIR)).sort();

describe("office route", () => {
  it("draws each page 1920 px wide with a 384-px thumbnail, writes the manifest, answers the page URLs", async () => {
    host.invoke.mockResolvedValue(conversion("LibreOffice"));
    pdfs.set(`${DIR}/slides.pdf`, [960, 595]);
    const progress: string[] = [];
    const urls = await renderPptxWithOfficeApp("/home/op/deck.pptx", (d, t) => progress.push(`${d}/${t}`));
    expect(host.invoke).toHaveBeenCalledWith("convert_pptx_to_pdf", { path: "/home/op/deck.pptx" });
    expect(urls).toEqual([`${DIR}/slide-1.png`, `${DIR}/slide-2.png`]);
    expect(progress).toEqual(["0/2", "1/2", "2/2"]);
    expect(files()).toEqual(["slide-1.png", "slide-2.png", "slides.v2.json", "thumb-1.jpg", "thumb-2.jpg"]);
    expect(readFixture(`${DIR}/slides.v2.json`)).toBe('{"count":2,"by":"LibreOffice"}');
    expect(readFileSync(join(root, DIR, "slide-1.png"), "utf8")).toBe("image/png 1920x1440");
    expect(readFileSync(join(root, DIR, "thumb-1.jpg"), "utf8")).toBe("image/jpeg 384x288");
    // every canvas is given back once encoded
    expect([...document.querySelectorAll("canvas")].length).toBe(0);
  });

  const manifests: Array<[string, string | null, boolean]> = [
    ["count 12 → reused, nothing drawn", '{"count":12,"by":"cache"}', false],
    ["count 0 → drawn again", '{"count":0,"by":"builtin"}', true],
    ["unparsable → drawn again", '{"count":', true],
    ["absent → drawn", null, true],
  ];
  it.each(manifests)("manifest %s", async (_name, manifest, draws) => {
    host.invoke.mockResolvedValue(conversion("cache"));
    pdfs.set(`${DIR}/slides.pdf`, [960, 960, 960]);
    if (manifest !== null) writeFixture(`${DIR}/slides.v2.json`, manifest);
    const urls = await renderPptxWithOfficeApp("/home/op/deck.pptx");
    expect(urls).toHaveLength(draws ? 3 : 12);
    expect(urls?.[0]).toBe(`${DIR}/slide-1.png`);
    expect(host.drawn.length > 0).toBe(draws);
  });

  it("a failed conversion answers null", async () => {
    host.invoke.mockRejectedValue("none");
    expect(await renderPptxWithOfficeApp("/home/op/deck.pptx")).toBeNull();
  });

  it("a cached PDF whose page is cancelled for its cost is kept and not converted again", async () => {
    vi.useFakeTimers();
    writeFixture(`${DIR}/slides.pdf`, "%PDF");
    host.invoke.mockResolvedValue(conversion("cache"));
    pdfs.set(`${DIR}/slides.pdf`, [960]);
    host.endless.add(`${DIR}/slides.pdf`);
    const outcome = renderPptxWithOfficeApp("/home/op/deck.pptx").catch((err: unknown) => isPageOverrun(err));
    await vi.advanceTimersByTimeAsync(PAGE_DRAW_MS);
    expect(await outcome).toBe(true);
    expect(host.invoke).toHaveBeenCalledTimes(1);
    expect(readFixture(`${DIR}/slides.pdf`)).toBe("%PDF");
  });

  it("a damaged cached PDF is removed with its manifest and converted once more", async () => {
    writeFixture(`${DIR}/slides.pdf`, "garbage");
    writeFixture(`${DIR}/slides.v2.json`, '{"count":0}');
    host.broken.add(`${DIR}/slides.pdf`);
    host.invoke.mockImplementation(async () => {
      if (readFixture(`${DIR}/slides.pdf`) !== null) return conversion("cache");
      host.broken.clear();
      pdfs.set(`${DIR}/slides.pdf`, [960]);
      writeFixture(`${DIR}/slides.pdf`, "%PDF");
      return conversion("LibreOffice");
    });
    const urls = await renderPptxWithOfficeApp("/home/op/deck.pptx");
    expect(urls).toEqual([`${DIR}/slide-1.png`]);
    expect(host.invoke).toHaveBeenCalledTimes(2);
    expect(fakeFsState.calls).toContain(`remove ${DIR}/slides.pdf`);
    expect(readFixture(`${DIR}/slides.v2.json`)).toBe('{"count":1,"by":"LibreOffice"}');
  });

  it("a fresh conversion that cannot be drawn fails without trying again", async () => {
    host.invoke.mockResolvedValue(conversion("LibreOffice"));
    host.broken.add(`${DIR}/slides.pdf`);
    await expect(renderPptxWithOfficeApp("/home/op/deck.pptx")).rejects.toThrow("Invalid PDF structure");
    expect(host.invoke).toHaveBeenCalledTimes(1);
  });
});

describe("PDF and worker folders", () => {
  it("a PDF's pages go to the pages folder with the manifest by pdf", async () => {
    host.invoke.mockResolvedValue(`${DIR}/pages`);
    pdfs.set("http://x/a.pdf", [595]);
    expect(await renderPdfFileToFiles("/home/op/a.pdf", "http://x/a.pdf")).toEqual([`${DIR}/pages/slide-1.png`]);
    expect(host.invoke).toHaveBeenCalledWith("slide_pages_dir", { path: "/home/op/a.pdf" });
    expect(readFixture(`${DIR}/pages/slides.v2.json`)).toBe('{"count":1,"by":"pdf"}');
  });

  it("a page that encodes to nothing fails the rendering", async () => {
    host.invoke.mockResolvedValue(`${DIR}/pages`);
    pdfs.set("http://x/a.pdf", [595]);
    vi.mocked(HTMLCanvasElement.prototype.toBlob).mockImplementation((cb) => cb(null));
    await expect(renderPdfFileToFiles("/home/op/a.pdf", "http://x/a.pdf")).rejects.toThrow("page render failed");
  });

  it("a page that never ends is cancelled at its deadline, fails as a page does and is freed with its document", async () => {
    vi.useFakeTimers();
    host.invoke.mockResolvedValue(`${DIR}/pages`);
    pdfs.set("http://x/forms.pdf", [595, 595]);
    host.endless.add("http://x/forms.pdf");
    const run = renderPdfFileToFiles("/home/op/forms.pdf", "http://x/forms.pdf");
    const outcome = run.then(
      () => "drawn",
      (err: unknown) => [String(err), isPageOverrun(err)],
    );
    await vi.advanceTimersByTimeAsync(PAGE_DRAW_MS - 1);
    expect(host.freed).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toEqual(["Error: page render failed", true]);
    expect(host.freed).toEqual(["cancel 1", "cleanup 1", "destroy"]);
    expect(host.drawn).toEqual(["http://x/forms.pdf#1"]);
    await expect(manifestCount(`${DIR}/pages`)).resolves.toBe(0);
  });

  it("the worker's result is listed; a manifest is written only when no slide failed", async () => {
    host.invoke.mockResolvedValue(`${DIR}/builtin`);
    writeFixture(`${DIR}/builtin/slide-1.png`, "png"); // the host made the folder
    job.runPptxWorkerJob.mockResolvedValue({ count: 3, failed: [2] });
    expect(await renderPptxBuiltinToFiles("/home/op/d.pptx", "http://x/d.pptx")).toHaveLength(3);
    expect(await manifestCount(`${DIR}/builtin`)).toBe(0);
    job.runPptxWorkerJob.mockResolvedValue({ count: 3, failed: [] });
    await renderPptxBuiltinToFiles("/home/op/d.pptx", "http://x/d.pptx");
    expect(readFixture(`${DIR}/builtin/slides.v2.json`)).toBe('{"count":3,"by":"builtin"}');
    expect(job.runPptxWorkerJob).toHaveBeenLastCalledWith("http://x/d.pptx", `${DIR}/builtin`, undefined);
  });
});
