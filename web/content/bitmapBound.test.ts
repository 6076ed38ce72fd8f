import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Template } from "./model";
import { pictureAdmitted, pictureVerdict } from "./pictureCost";
import {
  BITMAP_HEADER_LIMIT,
  bitmapRefusal,
  boundedTemplate,
  checkPicture,
  checkPictureWith,
  checkTemplatePictures,
  drawablePicture,
  forgetPictures,
  largePictureText,
  largeStoredPictureText,
} from "./bitmapBound";
import { pngHead } from "./bitmapHeads.fixture";

const dataUrl = (b: Uint8Array) => `data:image/png;base64,${btoa(String.fromCharCode(...b))}`;

/** Serves each address's bytes in 16 KB pieces, counting the pieces read; zeros without end when `endless`. */
function serve(files: Record<string, { head: Uint8Array; endless?: boolean }>) {
  const pulled: Record<string, number> = {};
  const fetch = vi.fn(async (url: string) => {
    const file = files[url];
    if (!file) return new Response("", { status: 404 });
    pulled[url] = 0;
    let at = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(c) {
        pulled[url]++;
        if (at < file.head.length) {
          c.enqueue(file.head.subarray(at, at + 16384));
          at += 16384;
        } else if (file.endless) c.enqueue(new Uint8Array(16384));
        else c.close();
      },
    });
    return new Response(body);
  });
  vi.stubGlobal("fetch", fetch);
  return pulled;
}

beforeEach(() => forgetPictures());
afterEach(() => vi.unstubAllGlobals());

describe("the bound of one picture", () => {
  it.each([
    ["a 4K slide", 3840, 2160, null],
    ["a 48 Mpx phone photo", 8000, 6000, null],
    ["a 64 Mpx phone photo", 9248, 6936, null],
    ["just past 2^26 pixels", 8193, 8192, { kind: "large", width: 8193, height: 8192 }],
    ["20,000 × 20,000", 20000, 20000, { kind: "large", width: 20000, height: 20000 }],
  ])("%s", (_case, width, height, refusal) => {
    expect(bitmapRefusal({ format: "png", width, height })).toEqual(refusal);
  });

  it.each([
    ["a picture whose size cannot be read", "bad", { kind: "unreadable" }],
    ["one cut before its size", "more", { kind: "unreadable" }],
    ["bytes that are no bitmap (an SVG's are told elsewhere)", null, null],
  ] as const)("%s", (_case, read, refusal) => {
    expect(bitmapRefusal(read)).toEqual(refusal);
  });

  it("names the file and the size, picked or stored", () => {
    const r = { kind: "large", width: 20000, height: 20000 } as const;
    expect(largePictureText("big.png", r)).toBe(
      "لم تُضف big.png: صورة 20000 × 20000 بكسل أكبر من أن تُعرض بأمان على الشاشات",
    );
    expect(largeStoredPictureText("big.png", r)).toBe(
      "لم تُعرض big.png: صورة 20000 × 20000 بكسل أكبر من أن تُعرض بأمان على الشاشات",
    );
    expect(largePictureText("x.jpg", { kind: "unreadable" })).toBe("لم تُضف x.jpg: تعذّرت قراءة مقاس الصورة");
  });
});

describe("a file's header read before it is drawn", () => {
  it("reads the first piece of a large picture and no more", async () => {
    const pulled = serve({ "http://127.0.0.1:1/t/file/big.png": { head: pngHead(20000, 20000), endless: true } });
    expect(await checkPicture("http://127.0.0.1:1/t/file/big.png")).toEqual({
      kind: "large",
      width: 20000,
      height: 20000,
    });
    // the stream fills its queue one piece ahead
    expect(pulled["http://127.0.0.1:1/t/file/big.png"]).toBeLessThanOrEqual(2);
    expect(drawablePicture("http://127.0.0.1:1/t/file/big.png")).toBe("");
  });

  it("stops at the limit when the size never comes, and refuses", async () => {
    // a JPEG of comment segments only
    const seg = [0xff, 0xfe, 0xff, 0xff, ...new Array(65533).fill(0x41)];
    const head = Uint8Array.from([0xff, 0xd8, ...Array.from({ length: 40 }, () => seg).flat()]);
    const pulled = serve({ "/m/odd.jpg": { head } });
    expect(await checkPicture("/m/odd.jpg")).toEqual({ kind: "unreadable" });
    expect(pulled["/m/odd.jpg"]).toBeLessThanOrEqual(BITMAP_HEADER_LIMIT / 16384 + 1);
  });

  it.each([
    ["a picture within the bound is drawn", "/m/ok.png", pngHead(8000, 6000), "/m/ok.png"],
    ["a file that is not there is not refused (nothing is drawn)", "/m/gone.png", null, "/m/gone.png"],
    ["a file that is no bitmap is left to its own rules", "/m/a.svg", new TextEncoder().encode("<svg/>"), "/m/a.svg"],
  ])("%s", async (_case, url, head, drawn) => {
    serve(head ? { [url]: { head } } : {});
    expect(await checkPicture(url)).toBeNull();
    expect(drawablePicture(url)).toBe(drawn);
  });

  it("a picture inside its address is read where it is drawn", () => {
    const big = dataUrl(pngHead(20000, 20000));
    const small = dataUrl(pngHead(100, 100));
    expect(drawablePicture(big)).toBe("");
    expect(drawablePicture(small)).toBe(small);
    expect(drawablePicture("/assets/background-images/bg3.jpg")).toBe("/assets/background-images/bg3.jpg");
  });
});

const template = (id: string, pictures: string[], defaultImageUrl = ""): Template => ({
  id,
  name: `قالب ${id}`,
  defaultImageUrl,
  layers: [
    { id: `${id}-bg`, type: "background", bgType: "image", bgUrl: pictures[0] },
    ...pictures.slice(1).map((imageUrl, i) => ({ id: `${id}-i${i}`, type: "image" as const, imageUrl })),
  ] as Template["layers"],
});

describe("a template's pictures", () => {
  it("past the template's total, its largest pictures are refused until the rest fit, each told once", async () => {
    serve({
      "/m/a.jpg": { head: pngHead(8000, 6000) },
      "/m/b.jpg": { head: pngHead(9000, 7000) },
      "/m/c.jpg": { head: pngHead(7000, 6000) },
      "/m/huge.png": { head: pngHead(20000, 20000) },
    });
    const one = template("1", ["/m/a.jpg", "/m/b.jpg", "/m/c.jpg"]);
    const two = template("2", ["/m/b.jpg", "/m/a.jpg"], "/m/huge.png");
    const told = await checkTemplatePictures([one, two]);
    expect(told).toEqual([
      { name: "b.jpg", refusal: { kind: "total" } },
      { name: "huge.png", refusal: { kind: "large", width: 20000, height: 20000 } },
    ]);
    // 48 + 42 Mpx fit together; with 63 more they did not
    expect(boundedTemplate(one)!.layers.map((l) => l.bgUrl ?? l.imageUrl)).toEqual(["/m/a.jpg", "", "/m/c.jpg"]);
    expect(boundedTemplate(two)!.defaultImageUrl).toBe("");
  });

  it("is sent as the same object while nothing of it is refused", async () => {
    serve({ "/m/a.jpg": { head: pngHead(8000, 6000) }, "/m/big.png": { head: pngHead(20000, 20000) } });
    const fine = template("1", ["/m/a.jpg"]);
    expect(await checkTemplatePictures([fine])).toEqual([]);
    expect(boundedTemplate(fine)).toBe(fine);
    const heavy = template("2", ["/m/a.jpg", "/m/big.png"]);
    await checkTemplatePictures([heavy]);
    const sent = boundedTemplate(heavy)!;
    expect(sent).not.toBe(heavy);
    expect(sent.layers.map((l) => l.bgUrl ?? l.imageUrl)).toEqual(["/m/a.jpg", ""]);
    expect(heavy.layers[1].imageUrl).toBe("/m/big.png"); // the stored template keeps its file
    expect(boundedTemplate(heavy)).toBe(sent);
  });

  it("a picture joining a template is refused when the template's pictures together would pass the total", async () => {
    serve({
      "/m/a.jpg": { head: pngHead(8000, 6000) },
      "/m/b.jpg": { head: pngHead(9000, 7000) },
      "/m/small.png": { head: pngHead(1920, 1080) },
    });
    expect(await checkPictureWith("/m/b.jpg", ["/m/a.jpg", "/m/a.jpg"])).toBeNull();
    expect(await checkPictureWith("/m/b.jpg", ["/m/a.jpg", "/m/b.jpg", "/m/small.png", "/m/a.jpg"])).toBeNull();
    expect(await checkPictureWith("/m/b.jpg", ["/m/a.jpg", "/m/small.png", "/m/c.jpg"])).toBeNull();
    expect(await checkPictureWith("/m/a.jpg", ["/m/b.jpg", "/m/a.jpg", "/m/x.jpg"])).toBeNull();
    forgetPictures();
    serve({
      "/m/a.jpg": { head: pngHead(8000, 6000) },
      "/m/b.jpg": { head: pngHead(9000, 7000) },
      "/m/c.jpg": { head: pngHead(7000, 6000) },
    });
    expect(await checkPictureWith("/m/c.jpg", ["/m/a.jpg", "/m/b.jpg"])).toEqual({ kind: "total" });
  });
});

describe("one read for every verdict", () => {
  it("a template's pictures read at load are drawn, or not, without being read again", async () => {
    const files = {
      "http://127.0.0.1:1/t/file/m/a.jpg": { head: pngHead(8000, 6000) },
      "http://127.0.0.1:1/t/file/m/huge.png": { head: pngHead(20000, 20000) },
      "http://127.0.0.1:1/t/file/m/cross.svg": { head: new TextEncoder().encode("<svg><rect/></svg>") },
    };
    const pulled = serve(files);
    const urls = Object.keys(files);
    const t = template("1", urls);
    expect(await checkTemplatePictures([t])).toEqual([
      { name: "huge.png", refusal: { kind: "large", width: 20000, height: 20000 } },
    ]);
    expect(urls.map((u) => pictureAdmitted(u))).toEqual([true, false, true]);
    expect(await Promise.all(urls.map((u) => pictureVerdict(u)))).toEqual([true, false, true]);
    expect(urls.map((u) => drawablePicture(u))).toEqual([urls[0], "", urls[2]]);
    expect(vi.mocked(fetch)).toHaveBeenCalledTimes(3);
    expect(Object.keys(pulled)).toEqual(urls);
  });

  it("a picture joining a template is read once: its own bound and the total from the same bytes", async () => {
    serve({ "/m/a.jpg": { head: pngHead(8000, 6000) }, "/m/b.jpg": { head: pngHead(9000, 7000) } });
    expect(await checkPicture("/m/b.jpg")).toBeNull();
    expect(await checkPictureWith("/m/b.jpg", ["/m/a.jpg"])).toBeNull();
    expect(vi.mocked(fetch).mock.calls.map(([u]) => u)).toEqual(["/m/b.jpg", "/m/a.jpg"]);
  });

  it("a video is not read as a picture: a default screen may be one", async () => {
    // a WebM's first bytes: no picture of any kind
    const webm = Uint8Array.from([0x1a, 0x45, 0xdf, 0xa3, ...new Array(60).fill(0)]);
    serve({ "http://127.0.0.1:1/t/file/m/clip.webm": { head: webm }, "/m/a.jpg": { head: pngHead(800, 600) } });
    const t = template("1", ["/m/a.jpg"], "http://127.0.0.1:1/t/file/m/clip.webm");
    expect(await checkTemplatePictures([t])).toEqual([]);
    expect(vi.mocked(fetch).mock.calls.map(([u]) => u)).toEqual(["/m/a.jpg"]);
    expect(await checkPictureWith("http://127.0.0.1:1/t/file/m/clip.webm", ["/m/a.jpg"])).toBeNull();
    expect(boundedTemplate(t)).toBe(t);
  });
});
