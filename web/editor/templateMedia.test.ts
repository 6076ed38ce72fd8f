import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => ({
  present: true,
  open: vi.fn(),
  invoke: vi.fn(),
  snacks: [] as string[],
  errors: [] as [unknown, string | undefined][],
}));
vi.mock("../host/bridge", () => ({ hostPresent: () => host.present, invoke: host.invoke }));
vi.mock("../host/dialog", () => ({ open: host.open }));
vi.mock("../host/files", () => ({
  convertFileSrc: (p: string) => `http://127.0.0.1:1/t/file${p}`,
  currentFileBase: () => "http://127.0.0.1:1/t",
}));
vi.mock("../notice/snack", () => ({ showSnack: (t: string) => host.snacks.push(t) }));
vi.mock("../notice/errorRing", () => ({ recordRecentError: (e: unknown, w?: string) => host.errors.push([e, w]) }));

import { TemplateMediaPicker } from "./templateMedia";
import { forgetPictures } from "../content/bitmapBound";
import { pngHead } from "../content/bitmapHeads.fixture";
import { useAppStore } from "../content/store";

/** A 16 × 16 picture. */
const PNG_HEAD = pngHead(16, 16);

describe("pickTemplateMedia", () => {
  let pickTemplateMedia: TemplateMediaPicker["pick"];
  beforeEach(() => {
    pickTemplateMedia = new TemplateMediaPicker().pick;
    host.present = true;
    host.open.mockReset();
    host.invoke.mockReset();
    host.snacks = [];
    host.errors = [];
    // every stored copy reads as a PNG unless a case says otherwise
    vi.stubGlobal("fetch", async () => new Response(PNG_HEAD));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    ["a small SVG is taken", '<svg><rect width="1" height="1"/></svg>', true],
    ["an SVG that uses itself is refused with a snack", '<svg><g id="a"><use href="#a"/></g></svg>', false],
  ])("%s", async (_, text, taken) => {
    const read = vi.fn(async () => new Response(text));
    vi.stubGlobal("fetch", read);
    host.open.mockResolvedValue("/home/u/cross.svg");
    host.invoke.mockResolvedValue("/data/template-media/0a.svg");
    const url = "http://127.0.0.1:1/t/file/data/template-media/0a.svg";
    expect(await pickTemplateMedia("image")).toBe(taken ? url : null);
    expect(read).toHaveBeenCalledWith(url, expect.anything());
    expect(host.snacks.slice(1)).toEqual(taken ? [] : ["لم تُضف cross.svg: صورة SVG لا تُعرض بأمان على الشاشات"]);
  });

  const SHOWN = "http://127.0.0.1:1/t/file/data/template-media/shown.jpg";
  it.each([
    ["a 48 Mpx photo is taken", 8000, 6000, [], null],
    [
      "a picture past 64 Mpx is refused, named",
      20000,
      20000,
      [],
      "صورة 20000 × 20000 بكسل أكبر من أن تُعرض بأمان على الشاشات",
    ],
    [
      "a photo that passes the template's total with its pictures is refused",
      8000,
      6000,
      [SHOWN, SHOWN.replace("shown", "other")],
      "صور القالب معاً أكبر من أن تُعرض بأمان على الشاشات",
    ],
    ["a photo within the total with the template's one picture is taken", 8000, 6000, [SHOWN], null],
  ])("%s", async (_, w, h, inTemplate, refusal) => {
    forgetPictures();
    const picked = "http://127.0.0.1:1/t/file/data/template-media/0b.jpg";
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => new Response(url === picked ? pngHead(w, h) : pngHead(9000, 7000))),
    );
    useAppStore.setState({
      editingTemplateId: "tpl-e",
      templates: [
        {
          id: "tpl-e",
          name: "E",
          defaultImageUrl: "",
          layers: inTemplate.map((imageUrl, i) => ({ id: `i${i}`, type: "image", name: "", visible: true, imageUrl })),
        },
      ],
    });
    host.open.mockResolvedValue("/home/u/photo.jpg");
    host.invoke.mockResolvedValue("/data/template-media/0b.jpg");
    expect(await pickTemplateMedia("image")).toBe(refusal ? null : picked);
    expect(host.snacks.slice(1)).toEqual(refusal ? [`لم تُضف photo.jpg: ${refusal}`] : []);
  });

  it("opens one file with the kind's filter and answers the stored copy's listener address", async () => {
    host.open.mockResolvedValue("/home/u/Pictures/a.JPG");
    host.invoke.mockResolvedValue("/data/template-media/00112233445566ff.jpg");
    expect(await pickTemplateMedia("any")).toBe("http://127.0.0.1:1/t/file/data/template-media/00112233445566ff.jpg");
    const [options] = host.open.mock.calls[0];
    expect(options.multiple).toBe(false);
    expect(options.filters).toEqual([
      {
        name: "صور · فيديو",
        extensions: ["jpg", "jpeg", "png", "gif", "webp", "bmp", "svg", "mp4", "mov", "webm", "avi", "mkv", "m4v"],
      },
    ]);
    expect(host.invoke).toHaveBeenCalledWith("import_template_media", { src: "/home/u/Pictures/a.JPG" });
    expect(host.snacks).toEqual(["جارٍ تجهيز الملف…"]);
  });

  it.each([
    ["image", "صور"],
    ["video", "فيديو"],
  ] as const)("the %s filter is named %s", async (kind, name) => {
    host.open.mockResolvedValue(null);
    await pickTemplateMedia(kind);
    expect(host.open.mock.calls[0][0].filters[0].name).toBe(name);
  });

  it.each([
    ["a cancelled dialog", null],
    ["a list instead of one path", ["/a.png", "/b.png"]],
  ])("%s answers null and shows nothing", async (_, answer) => {
    host.open.mockResolvedValue(answer);
    expect(await pickTemplateMedia("image")).toBeNull();
    expect(host.invoke).not.toHaveBeenCalled();
    expect(host.snacks).toEqual([]);
  });

  it.each([
    ["too-large", "too-large", "الملف أكبر من 2 جيجابايت — اختر ملفاً أصغر", 0],
    ["another error", "not a file", "تعذّر استخدام هذا الملف", 1],
  ])("%s: its snack, null, and only other errors are recorded", async (_, error, snack, recorded) => {
    host.open.mockResolvedValue("/x.png");
    host.invoke.mockRejectedValue(new Error(error));
    expect(await pickTemplateMedia("image")).toBeNull();
    expect(host.snacks).toEqual(["جارٍ تجهيز الملف…", snack]);
    expect(host.errors).toHaveLength(recorded);
    if (recorded) expect(host.errors[0][1]).toBe("pickTemplateMedia");
  });

  it("a second pick while one runs answers null at once; after it ends a pick works again", async () => {
    let answer!: (v: string) => void;
    host.open.mockReturnValueOnce(new Promise((r) => (answer = r)));
    const first = pickTemplateMedia("image");
    expect(await pickTemplateMedia("image")).toBeNull();
    expect(host.open).toHaveBeenCalledTimes(1);
    host.invoke.mockResolvedValue("/s.png");
    answer("/a.png");
    expect(await first).toBe("http://127.0.0.1:1/t/file/s.png");
    host.open.mockResolvedValueOnce(null);
    await pickTemplateMedia("image");
    expect(host.open).toHaveBeenCalledTimes(2);
  });

  it("answers null without the host", async () => {
    host.present = false;
    expect(await pickTemplateMedia("image")).toBeNull();
    expect(host.open).not.toHaveBeenCalled();
  });
});
