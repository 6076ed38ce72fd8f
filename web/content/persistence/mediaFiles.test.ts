import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaFile } from "../model";
import { SNACK_EVENT, type SnackMessage } from "../../notice/snack";

const host = vi.hoisted(() => ({
  present: true,
  invoke: vi.fn(),
  open: vi.fn(),
  admit: vi.fn(async () => ({ refused: [] })),
  withdraw: vi.fn(async () => null),
}));
vi.mock("../../host/bridge", () => ({ hostPresent: () => host.present, invoke: host.invoke }));
vi.mock("../../host/dialog", () => ({ open: host.open }));
vi.mock("../../host/fs", () => ({ admitMediaPaths: host.admit, withdrawMediaPaths: host.withdraw }));

import { detectType, isPersistable, makePages, missingFilesText, pickMediaFiles, relinkMedia } from "./mediaFiles";
import { forgetPictures } from "../bitmapBound";
import { pngHead } from "../bitmapHeads.fixture";

/** A 16 × 16 picture. */
const PNG_HEAD = pngHead(16, 16);

let snacks: SnackMessage[];
beforeEach(() => {
  host.present = true;
  host.invoke.mockReset();
  host.open.mockReset();
  host.admit.mockClear();
  host.withdraw.mockClear();
  const win = new EventTarget();
  vi.stubGlobal("window", win);
  snacks = [];
  // every file reads as a PNG unless a case says otherwise
  vi.stubGlobal("fetch", async () => new Response(PNG_HEAD));
  win.addEventListener(SNACK_EVENT, (e) => snacks.push((e as CustomEvent<SnackMessage>).detail));
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("detectType", () => {
  it.each([
    ["Slide.PPTX", "ppt"],
    ["deck.ppt", "ppt"],
    ["photo", "image"],
    ["clip.MKV", "video"],
    ["a.b/c.m4v", "video"],
    ["scan.pdf", "pdf"],
    ["https://www.youtube.com/watch?v=x", "video"],
    ["https://youtu.be/x", "video"],
    ["https://example.org/page", "image"],
    ["C:\\media\\logo.svg", "image"],
  ])("%s is %s", (name, type) => expect(detectType(name)).toBe(type));
});

it.each([
  [{ path: "/m/a.png", url: "x" }, true],
  [{ url: "HTTP://example.org/a.png" }, true],
  [{ url: "https://example.org/a.png" }, true],
  [{ url: "data:image/png;base64,AA" }, false],
  [{ url: "blob:abc" }, false],
])("isPersistable %j", (file, expected) => expect(isPersistable(file)).toBe(expected));

it.each([
  ["image", "الصورة"],
  ["video", "الفيديو"],
  ["pdf", "صفحة 1"],
  ["ppt", "صفحة 1"],
] as const)("makePages of %s", (type, label) => {
  expect(makePages(type)).toEqual([{ id: expect.stringMatching(/^pg-\d+-0$/), index: 0, label }]);
});

describe("pickMediaFiles", () => {
  it("opens one multi-file dialog and builds records in the dialog's order", async () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    host.open.mockResolvedValue(["/home/u/A.JPG", "C:\\talks\\Talk.pptx", "/v/clip.mov"]);
    const picked = (await pickMediaFiles())!;
    expect(host.open).toHaveBeenCalledWith({
      title: "أضف من الجهاز",
      multiple: true,
      filters: [
        {
          name: "صور · فيديو · PDF · PPTX",
          extensions: [
            "jpg",
            "jpeg",
            "png",
            "gif",
            "webp",
            "bmp",
            "svg",
            "mp4",
            "mov",
            "webm",
            "m4v",
            "avi",
            "mkv",
            "pdf",
            "pptx",
            "ppt",
          ],
        },
      ],
    });
    expect(picked.map((f) => f.id)).toEqual([
      expect.stringMatching(/^file-1700000000000-0-[0-9a-z]{4}$/),
      expect.stringMatching(/^file-1700000000000-1-[0-9a-z]{4}$/),
      expect.stringMatching(/^file-1700000000000-2-[0-9a-z]{4}$/),
    ]);
    expect(picked.map((f) => [f.name, f.type, f.path, f.pages[0].label])).toEqual([
      ["A.JPG", "image", "/home/u/A.JPG", "الصورة"],
      ["Talk.pptx", "ppt", "C:\\talks\\Talk.pptx", "صفحة 1"],
      ["clip.mov", "video", "/v/clip.mov", "الفيديو"],
    ]);
    expect(host.admit).toHaveBeenCalledWith(["/home/u/A.JPG", "C:\\talks\\Talk.pptx", "/v/clip.mov"]);
  });

  it.each([
    ["cancelled", null, 0],
    ["a single answer", "/a.png", 1],
  ])("%s", async (_, answer, count) => {
    host.open.mockResolvedValue(answer);
    expect(await pickMediaFiles()).toHaveLength(count);
  });

  it("an SVG that draws too much is refused before any page draws it, the others kept", async () => {
    let bomb = '<g id="l0"><rect width="1" height="1"/></g>';
    for (let k = 1; k <= 24; k++) bomb += `<g id="l${k}"><use href="#l${k - 1}"/><use href="#l${k - 1}"/></g>`;
    const files: Record<string, string | Uint8Array<ArrayBuffer>> = {
      "/p/photo.png": PNG_HEAD,
      "/p/cross.svg": '<svg xmlns="http://www.w3.org/2000/svg"><rect width="2" height="9"/></svg>',
      "/p/bomb.svg": `<svg xmlns="http://www.w3.org/2000/svg"><defs>${bomb}</defs><use href="#l24"/></svg>`,
    };
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => new Response(files[url] ?? "", { status: url in files ? 200 : 404 })),
    );
    host.open.mockResolvedValue(["/p/cross.svg", "/p/bomb.svg", "/p/photo.png", "/p/gone.svg"]);
    const picked = (await pickMediaFiles())!;
    // one the listener cannot give now is not refused: it is drawn once a later read tells it
    expect(picked.map((f) => f.name)).toEqual(["cross.svg", "photo.png", "gone.svg"]);
    expect(host.withdraw).toHaveBeenCalledWith(["/p/bomb.svg"]);
    expect(snacks.map((s) => [s.kind, s.text])).toEqual([
      ["error", "لم تُضف bomb.svg: صورة SVG لا تُعرض بأمان على الشاشات"],
    ]);
  });

  it.each([
    ["its read throws", () => Promise.reject(new TypeError("Load failed"))],
    ["its read gets an error status", async () => new Response("", { status: 503 })],
  ])("a picture is kept, unrefused and untold, when %s", async (_, read) => {
    vi.stubGlobal("fetch", read);
    host.open.mockResolvedValue(["/p/photo.jpg"]);
    const picked = (await pickMediaFiles())!;
    expect(picked.map((f) => [f.name, f.url])).toEqual([["photo.jpg", "/p/photo.jpg"]]);
    expect(host.withdraw).not.toHaveBeenCalled();
    expect(snacks).toEqual([]);
  });

  it("a bitmap past the bound is refused by its header, named, before any page draws it", async () => {
    forgetPictures();
    const files: Record<string, Uint8Array<ArrayBuffer>> = {
      "/p/photo.jpg": pngHead(8000, 6000),
      "/p/huge.png": pngHead(20000, 20000),
      "/p/cut.png": pngHead(10, 10).slice(0, 20),
    };
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => (url in files ? new Response(files[url]) : new Response("", { status: 404 }))),
    );
    host.open.mockResolvedValue(["/p/photo.jpg", "/p/huge.png", "/p/cut.png", "/p/clip.mp4"]);
    const picked = (await pickMediaFiles())!;
    expect(picked.map((f) => f.name)).toEqual(["photo.jpg", "clip.mp4"]);
    expect(host.withdraw).toHaveBeenCalledWith(["/p/huge.png", "/p/cut.png"]);
    expect(snacks.map((s) => [s.kind, s.text])).toEqual([
      ["error", "لم تُضف huge.png: صورة 20000 × 20000 بكسل أكبر من أن تُعرض بأمان على الشاشات"],
      ["error", "لم تُضف cut.png: تعذّرت قراءة مقاس الصورة"],
    ]);
  });

  it("without the desktop shell gives null and opens nothing", async () => {
    host.present = false;
    expect(await pickMediaFiles()).toBeNull();
    expect(host.open).not.toHaveBeenCalled();
  });
});

describe("relinkMedia", () => {
  const file = (id: string, path?: string): MediaFile => ({
    id,
    name: id,
    type: "image",
    ...(path ? { path } : {}),
    url: path ? "stale-url" : `https://example.org/${id}.png`,
    pages: [],
  });

  it("keeps order, refreshes local URLs and marks the missing ones", async () => {
    host.invoke.mockResolvedValue([true, false]);
    const link = file("L");
    const out = await relinkMedia([file("A", "/m/A.png"), link, { ...file("B", "/m/B.png"), missing: true }]);
    expect(host.invoke).toHaveBeenCalledWith("paths_exist", { paths: ["/m/A.png", "/m/B.png"] });
    expect(out.map((f) => f.id)).toEqual(["A", "L", "B"]);
    expect(out[0]).not.toHaveProperty("missing");
    expect(out[0].url).toBe("/m/A.png"); // the listener URL; the path itself without a host base
    expect(out[1]).toBe(link);
    expect(out[2].missing).toBe(true);
    expect(snacks).toEqual([{ id: expect.any(Number), kind: "error", text: "لم يُعثر على ملف وسائط في مكانه: B" }]);
  });

  it("an SVG in the library that draws too much keeps its record without an address", async () => {
    const files: Record<string, string | Uint8Array<ArrayBuffer>> = {
      "/m/A.png": PNG_HEAD,
      "/m/ok.svg": '<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>',
      "/m/loop.svg": '<svg xmlns="http://www.w3.org/2000/svg"><g id="a"><use href="#a"/></g></svg>',
    };
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => new Response(files[url] ?? "", { status: 200 })),
    );
    host.invoke.mockResolvedValue([true, true, true]);
    const out = await relinkMedia([file("ok", "/m/ok.svg"), file("loop", "/m/loop.svg"), file("A", "/m/A.png")]);
    expect(out.map((f) => [f.id, f.url, f.missing])).toEqual([
      ["ok", "/m/ok.svg", undefined],
      ["loop", "", undefined],
      ["A", "/m/A.png", undefined],
    ]);
    expect(snacks.map((s) => s.text)).toEqual(["لم تُعرض loop: صورة SVG لا تُعرض بأمان على الشاشات"]);
  });

  it("a bitmap in the library past the bound keeps its record without an address", async () => {
    forgetPictures();
    const files: Record<string, Uint8Array<ArrayBuffer>> = {
      "/m/ok.png": pngHead(3840, 2160),
      "/m/huge.png": pngHead(20000, 20000),
    };
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => new Response(files[url])),
    );
    host.invoke.mockResolvedValue([true, true]);
    const out = await relinkMedia([file("ok", "/m/ok.png"), file("huge", "/m/huge.png")]);
    expect(out.map((f) => [f.id, f.url])).toEqual([
      ["ok", "/m/ok.png"],
      ["huge", ""],
    ]);
    expect(snacks.map((s) => s.text)).toEqual([
      "لم تُعرض huge: صورة 20000 × 20000 بكسل أكبر من أن تُعرض بأمان على الشاشات",
    ]);
  });

  it("a failing check counts every file as present, without a snack", async () => {
    host.invoke.mockRejectedValue("no such command");
    const out = await relinkMedia([file("A", "/m/A.png")]);
    expect(out[0].missing).toBeUndefined();
    expect(snacks).toEqual([]);
  });

  it("a library of links only is returned unchanged without asking the host", async () => {
    const links = [file("L1"), file("L2")];
    expect(await relinkMedia(links)).toEqual(links);
    expect(host.invoke).not.toHaveBeenCalled();
  });
});

it.each([
  [["A"], "لم يُعثر على ملف وسائط في مكانه: A"],
  [["A", "B"], "لم يُعثر على 2 ملفات وسائط في مكانه: A، B"],
  [["A", "B", "C"], "لم يُعثر على 3 ملفات وسائط في مكانه: A، B و1 غيرها"],
])("missing-files text for %j", (names, text) => expect(missingFilesText(names)).toBe(text));

describe("relinkMedia, fresh addresses", () => {
  it("are given at once to what is not read, and to each picture once it is told", async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let asked!: () => void;
    const reading = new Promise<void>((r) => (asked = r));
    vi.stubGlobal("fetch", async () => (asked(), await held, new Response(PNG_HEAD)));
    host.invoke.mockResolvedValue([true, true]);
    const video: MediaFile = { id: "V", name: "clip.mp4", type: "video", path: "/r/clip.mp4", url: "old", pages: [] };
    const photo: MediaFile = { id: "P", name: "photo.png", type: "image", path: "/r/photo.png", url: "old", pages: [] };
    const sent: string[][] = [];
    const done = relinkMedia([video, photo], (files) => sent.push(files.map((f) => f.url)));
    await reading;
    // the video's address while the picture is read; the picture's none until it is told
    expect(sent).toEqual([["/r/clip.mp4", ""]]);
    release();
    expect((await done).map((f) => f.url)).toEqual(["/r/clip.mp4", "/r/photo.png"]);
    expect(sent).toEqual([
      ["/r/clip.mp4", ""],
      ["/r/clip.mp4", "/r/photo.png"],
    ]);
  });
});

describe("relinkMedia, a picture that cannot be read right now", () => {
  it("keeps its address and is not told to the operator as an unsafe SVG", async () => {
    vi.stubGlobal("fetch", async () => {
      throw new TypeError("Load failed"); // the listener busy, the read's time bound passed
    });
    host.invoke.mockResolvedValue([true]);
    const photo: MediaFile = { id: "P", name: "photo.jpg", type: "image", path: "/r/photo.jpg", url: "x", pages: [] };
    const out = await relinkMedia([photo]);
    expect(out[0].url).toBe("/r/photo.jpg");
    expect(snacks.map((s) => s.text)).toEqual([]);
  });
});
