import { afterEach, describe, expect, it, vi } from "vitest";
import { jpegHead, pngHead } from "./bitmapHeads.fixture";
import {
  admittedPicture,
  onPicturesTold,
  pictureAdmitted,
  forgetPictureAnswers,
  PICTURE_READ_MS,
  pictureFileRefusal,
  pictureFileVerdict,
  pictureRefusal,
  pictureVerdict,
  SVG_MAX_BYTES,
  SVG_MAX_DRAWN_ELEMENTS,
  svgDrawnElements,
  UNREAD_RETRY_MS,
} from "./pictureCost";

const svg = (body: string, head = "") =>
  `${head}<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 100">${body}</svg>`;

/** The probe's picture: each level two uses of the one below, 2^levels rectangles in about 2 KB. */
function nestedUses(levels: number, attr = "href"): string {
  let defs = '<g id="l0"><rect width="1" height="1" fill="red"/></g>';
  for (let k = 1; k <= levels; k++)
    defs += `<g id="l${k}"><use ${attr}="#l${k - 1}"/><use ${attr}="#l${k - 1}" x="1"/></g>`;
  return svg(`<defs>${defs}</defs><use ${attr}="#l${levels}"/>`);
}

/** What nestedUses draws: a level is its group and two copies of the level below, each use one more. */
function nestedCost(levels: number): number {
  const level = [2];
  for (let k = 1; k <= levels; k++) level.push(1 + 2 * (1 + level[k - 1]));
  // the svg and defs elements, every level once inside defs, and the last use with what it copies
  return 2 + level.reduce((a, b) => a + b, 0) + 1 + level[levels];
}

const rects = (n: number) => svg('<rect width="1" height="1"/>'.repeat(n));
const base64Url = (text: string) =>
  "data:image/svg+xml;base64," + btoa(String.fromCharCode(...new TextEncoder().encode(text)));
const percentUrl = (text: string) => "data:image/svg+xml;charset=utf-8," + encodeURIComponent(text);

describe("what an SVG draws", () => {
  it.each([
    // [case, text, drawn elements (Infinity: refused)]
    ["a cross of four shapes", svg('<rect x="40" width="20" height="100"/><rect y="30" width="100" height="20"/>'), 3],
    // the path weighs 2: its point and a half adds one
    [
      "a shape used three times counts each copy",
      svg('<defs><path id="p" d="M0 0h1"/></defs><use href="#p"/><use xlink:href="#p"/><use href="#p"/>'),
      13,
    ],
    [
      "a pattern named by url(#…) counts what it draws",
      svg(
        '<defs><pattern id="t"><circle r="1"/></pattern></defs><rect fill="url(#t)"/><rect style="fill: url(\'#t\')"/>',
      ),
      10,
    ],
    [
      "comments, text and declarations without entities cost nothing",
      svg("<!-- <rect/><rect/> --><text>a &lt; b</text>", '<?xml version="1.0"?><!DOCTYPE svg>'),
      2,
    ],
    ["nested uses at ten levels", nestedUses(10), nestedCost(10)],
    ["the probe's nested uses at 24 levels", nestedUses(24), Infinity],
    ["the same through xlink:href", nestedUses(24, "xlink:href"), Infinity],
    [
      "the same through xlink under a prefix of its own",
      nestedUses(24, "q:href").replace("<svg ", '<svg xmlns:q="http://www.w3.org/1999/xlink" '),
      Infinity,
    ],
    ["a use that reaches itself", svg('<g id="a"><use href="#b"/></g><g id="b"><use href="#a"/></g>'), Infinity],
    ["an element that names itself by url(#…)", svg('<g id="a" filter="url(#a)"><rect/></g>'), Infinity],
    ["declared entities", svg("<text>&e;</text>", '<!DOCTYPE svg [<!ENTITY e "aaaaaaaa">]>'), Infinity],
    ["more shapes than the bound", rects(SVG_MAX_DRAWN_ELEMENTS), Infinity],
    ["exactly the bound", rects(SVG_MAX_DRAWN_ELEMENTS - 1), SVG_MAX_DRAWN_ELEMENTS],
    ["a picture inside that draws too much", svg(`<image href="${base64Url(nestedUses(24))}"/>`), Infinity],
    ["a picture inside that is small", svg(`<image href="${percentUrl(rects(2))}"/>`), 1 + 3 + 1],
    // a point of a path weighs a quarter of an element, a filter step 2,000
    ["a path of 8 points", svg('<path d="M0 0L1 1 2 2,3 3l4-4 5.5 5e1 6 6 7 7"/>'), 1 + 1 + 2],
    ["a polygon of 80,000 points", svg(`<polygon points="${"1,2 ".repeat(80_000)}"/>`), Infinity],
    [
      "a drop shadow",
      svg(
        '<filter id="s"><feGaussianBlur/><feOffset/><feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter><rect filter="url(#s)"/>',
      ),
      1 + (1 + 3 * 2000 + 2) + 1 + (1 + 3 * 2000 + 2),
    ],
    ["eleven filter steps", svg(`<filter id="f">${"<feGaussianBlur/>".repeat(11)}</filter>`), Infinity],
    [
      "eleven filter steps under a prefix of their own",
      svg(`<s:filter id="f">${"<s:feGaussianBlur/>".repeat(11)}</s:filter>`).replace(
        "<svg ",
        '<svg xmlns:s="http://www.w3.org/2000/svg" ',
      ),
      Infinity,
    ],
    [
      "a style sheet's filter reaches every element",
      svg(`<style>* { filter: url(#b) }</style><filter id="b"><feGaussianBlur/></filter>${"<rect/>".repeat(9)}`),
      Infinity,
    ],
    [
      "a style sheet's small pattern is counted on every element",
      svg('<style><![CDATA[rect { fill: url(#t) }]]></style><pattern id="t"><circle r="1"/></pattern><rect/><rect/>'),
      // the svg, style, pattern with its circle, two rects; then six elements pay the pattern's 2
      6 + 6 * 2,
    ],
    ["a text larger than any picture drawn", svg(`<desc>${"x".repeat(SVG_MAX_BYTES)}</desc>`), Infinity],
    ["nested deeper than the stack", svg("<g>".repeat(200_000) + "</g>".repeat(200_000)), Infinity],
  ])("%s", (_, text, drawn) => {
    expect(svgDrawnElements(text)).toBe(drawn);
  });
});

describe("which picture addresses are drawn", () => {
  it.each([
    ["the program's own picture", "/backgrounds/cross.svg", true],
    ["an address of a scheme nothing here reads", "zlm-media://localhost/a.svg", false],
    ["a raster inside the address", "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAAAAAA", true],
    [
      "a large raster inside the address",
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAAAAAA" + "A".repeat(4 * 1024 * 1024),
      true,
    ],
    ["bytes inside the address that are no picture", "data:image/png;base64,AAAAAAAA", false],
    ["no address", undefined, true],
    ["a small SVG, base64", base64Url(rects(3)), true],
    ["a small SVG, percent-encoded", percentUrl(rects(3)), true],
    ["the probe's SVG, base64", base64Url(nestedUses(24)), false],
    ["the probe's SVG, percent-encoded", percentUrl(nestedUses(24)), false],
    ["an SVG address that cannot be read", "data:image/svg+xml;base64,@@@", false],
    [
      "an SVG address larger than any admitted one",
      "data:image/svg+xml;base64," + "A".repeat(SVG_MAX_BYTES * 2),
      false,
    ],
  ])("%s", (_, url, drawn) => {
    expect(pictureAdmitted(url)).toBe(drawn);
    // asked again, the remembered answer is the same
    expect(pictureAdmitted(url)).toBe(drawn);
    expect(admittedPicture(url)).toBe(drawn ? url : "");
  });
});

const gzip = async (text: string) => {
  const stream = new ReadableStream<Uint8Array>({
    start: (c) => (c.enqueue(new TextEncoder().encode(text)), c.close()),
  }).pipeThrough(new CompressionStream("gzip") as unknown as ReadableWritablePair<Uint8Array, Uint8Array>);
  return new Uint8Array(await new Response(stream).arrayBuffer());
};
const base64Of = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));
const bomb = nestedUses(24);
const cross = svg('<rect x="40" width="20" height="100"/><rect y="30" width="100" height="20"/>');
/** A 16 × 16 picture. */
const PNG_HEAD = pngHead(16, 16);

describe("an SVG address is told as the web view reads it, however it is spelt", () => {
  const plain = (text: string) => encodeURIComponent(text);
  const b64 = (text: string) => base64Of(new TextEncoder().encode(text));
  it.each([
    // [case, the address of a text], each drawn when the text is the cross and never for the probe
    ["a leading space", (t: string) => " data:image/svg+xml," + plain(t)],
    ["a tab inside the type", (t: string) => "data:image/svg\t+xml," + plain(t)],
    ["a space before the comma", (t: string) => "data:image/svg+xml ," + plain(t)],
    ["tabs inside the scheme", (t: string) => "da" + "\t".repeat(100) + "ta:image/svg+xml," + plain(t)],
    ["control characters before it", (t: string) => "\u0001\u001f ".repeat(50) + "data:image/svg+xml," + plain(t)],
    ["upper case with a space before ;base64", (t: string) => "DATA:IMAGE/SVG+XML ;BASE64," + b64(t)],
    ["a charset and then ; base64", (t: string) => "data:image/svg+xml;charset=utf-8; base64," + b64(t)],
    ["; base64", (t: string) => "data:image/svg+xml; base64," + b64(t)],
    ["a line break inside the type", (t: string) => "data:image/svg+\nxml;base64," + b64(t)],
    [
      "line breaks and spaces inside the base64 body",
      (t: string) => "data:image/svg+xml;base64," + b64(t).replace(/(.{60})/g, "$1\r\n "),
    ],
    ["a percent-encoded type", (t: string) => "data:image/svg%2Bxml," + plain(t)],
    [
      "a percent-encoded base64 body",
      (t: string) => "data:image/svg+xml;base64," + b64(t).replace(/[+/=]/g, encodeURIComponent),
    ],
    ["a bitmap type over SVG bytes", (t: string) => "data:image/png;base64," + b64(t)],
    ["no type at all", (t: string) => "data:," + plain(t)],
    ["a fragment after the body", (t: string) => "data:image/svg+xml," + plain(t) + "#x"],
    // read with its fragment whether or not the web view keeps it
    [
      "the probe after a bare # in a text body",
      (t: string) => "data:image/svg+xml," + plain(t).replace("%3Cdefs%3E", "#%3Cdefs%3E"),
    ],
    ["a fragment after a base64 body", (t: string) => "data:image/svg+xml;base64," + b64(t) + "#x"],
    ["a byte-order mark before the text", (t: string) => "data:image/svg+xml," + plain("\ufeff" + t)],
    [
      "UTF-16 text",
      (t: string) =>
        "data:image/svg+xml;base64," +
        base64Of(new Uint8Array(new Uint16Array([0xfeff, ...[...t].map((c) => c.charCodeAt(0))]).buffer)),
    ],
    [
      "an SVG that holds the address as its picture, oddly spelt",
      (t: string) => percentUrl(svg(`<image href=" data:image/svg&#9;+xml,${plain(t)}"/>`)),
    ],
    [
      "an SVG that holds the address in its style",
      (t: string) =>
        percentUrl(svg(`<rect style="fill: red; background: url('data:image/svg+xml;base64,${b64(t)}')"/>`)),
    ],
  ])("%s", (_, address) => {
    expect(pictureAdmitted(address(cross))).toBe(true);
    expect(pictureAdmitted(address(bomb))).toBe(false);
  });
});

describe("compressed pictures are opened and counted as plain ones", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["an svgz as a data address", (z: Uint8Array) => "data:image/svg+xml;base64," + base64Of(z)],
    ["an svgz under a bitmap type", (z: Uint8Array) => "data:image/png;base64," + base64Of(z)],
    [
      "an svgz inside an SVG",
      (z: Uint8Array) => percentUrl(svg(`<image href="data:image/svg+xml;base64,${base64Of(z)}"/>`)),
    ],
  ])("%s: not drawn before it is opened, then drawn when small", async (_, address) => {
    const small = address(await gzip(cross));
    const heavy = address(await gzip(bomb));
    const told = vi.fn();
    const stop = onPicturesTold(told);
    expect(pictureAdmitted(small)).toBe(false);
    expect(await pictureVerdict(small)).toBe(true);
    expect(told).toHaveBeenCalled();
    expect(pictureAdmitted(small)).toBe(true);
    expect(pictureAdmitted(heavy)).toBe(false);
    expect(await pictureVerdict(heavy)).toBe(false);
    expect(pictureAdmitted(heavy)).toBe(false);
    stop();
  });

  it("a gzip that opens past the SVG bound is refused", async () => {
    const huge = await gzip(svg(`<desc>${"x".repeat(SVG_MAX_BYTES)}</desc>`));
    expect(await pictureVerdict("data:image/svg+xml;base64," + base64Of(huge))).toBe(false);
  });

  it.each([
    ["an svgz file", "cross.svgz", true],
    ["the probe compressed, under a bitmap's name", "photo.png", false],
  ])("%s is read and opened", async (_, name, drawn) => {
    const files: Record<string, Uint8Array<ArrayBuffer>> = {
      "/m/cross.svgz": await gzip(cross),
      "/m/photo.png": await gzip(bomb),
    };
    vi.stubGlobal("fetch", async (url: string) => new Response(files[url]));
    expect(await pictureFileVerdict(`/m/${name}`)).toBe(drawn);
  });
});

describe("a picture that cannot be read right now", () => {
  afterEach(() => {
    forgetPictureAnswers();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const never = (_url: string, init?: RequestInit) =>
    new Promise<Response>((_, reject) =>
      init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
    );
  it.each([
    ["its read throws", () => Promise.reject(new TypeError("Load failed")), 0],
    ["its read gets an error status", async () => new Response("", { status: 503 }), 0],
    ["its read passes its time", never, PICTURE_READ_MS],
  ])("is not refused when %s, and is drawn once a later read tells it", async (_, failing, wait) => {
    vi.useFakeTimers();
    const url = "http://127.0.0.1:1/t/file/m/photo.png";
    let read: (url: string, init?: RequestInit) => Promise<Response> = failing;
    const fetch = vi.fn((u: string, init?: RequestInit) => read(u, init));
    vi.stubGlobal("fetch", fetch);
    const refusal = pictureFileRefusal(url);
    await vi.advanceTimersByTimeAsync(wait);
    expect(await refusal).toBeNull();
    // not drawn meanwhile, nor read again on every drawing
    expect(pictureAdmitted(url)).toBe(false);
    expect(fetch).toHaveBeenCalledTimes(1);
    read = async () => new Response(PNG_HEAD);
    let asked = 0;
    const stop = onPicturesTold(() => asked++);
    await vi.advanceTimersByTimeAsync(UNREAD_RETRY_MS);
    stop();
    expect(asked).toBeGreaterThan(0);
    expect(await pictureVerdict(url)).toBe(true);
    expect(pictureAdmitted(url)).toBe(true);
  });
});

describe("a picture by web address is read before it is drawn", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each([
    ["a photo", "https://example.org/photo.jpg", () => new Response(jpegHead(16, 16)), true],
    ["a small SVG", "https://example.org/cross.svg", () => new Response(cross), true],
    ["the probe's SVG under a bitmap's name", "http://example.org/cross.png", () => new Response(bomb), false],
    [
      "a photo larger than any SVG, its head read",
      "https://example.org/big.jpg",
      () =>
        new Response(
          new Uint8Array([0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, 0, 16, 0, 16, 3, ...new Array(2 * SVG_MAX_BYTES).fill(0)]),
        ),
      true,
    ],
    [
      "the probe after 200 KB of comment, read in pieces",
      "https://example.org/long.svg",
      () => {
        const text = new TextEncoder().encode(bomb.replace("<defs>", `<!--${"x".repeat(200_000)}--><defs>`));
        const pieces = Array.from({ length: Math.ceil(text.length / 16_384) }, (_, i) =>
          text.slice(i * 16_384, (i + 1) * 16_384),
        );
        return new Response(
          new ReadableStream({ pull: (c) => (pieces.length ? c.enqueue(pieces.shift()) : c.close()) }),
        );
      },
      false,
    ],
    [
      "an SVG larger than any admitted one",
      "https://example.org/big.svg",
      () => new Response(svg("<desc>" + "x".repeat(SVG_MAX_BYTES) + "</desc>")),
      false,
    ],
    ["bytes that are no picture", "https://example.org/a.png", () => new Response("GIF? no"), false],
    [
      "an address that answers an error",
      "https://example.org/gone.png",
      () => new Response(PNG_HEAD, { status: 404 }),
      false,
    ],
  ])("%s", async (_, url, answer, drawn) => {
    vi.stubGlobal("fetch", async () => answer());
    const told = vi.fn();
    const stop = onPicturesTold(told);
    expect(pictureAdmitted(url)).toBe(false);
    expect(await pictureVerdict(url)).toBe(drawn);
    expect(told).toHaveBeenCalledTimes(1);
    expect(admittedPicture(url)).toBe(drawn ? url : "");
    stop();
  });

  it("one that is not read in time is not drawn", async () => {
    vi.useFakeTimers();
    let aborted = false;
    vi.stubGlobal(
      "fetch",
      (_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) =>
          init.signal?.addEventListener("abort", () => ((aborted = true), reject(new Error("aborted")))),
        ),
    );
    const url = "https://example.org/slow.png";
    const verdict = pictureVerdict(url);
    await vi.runAllTimersAsync();
    expect(await verdict).toBe(false);
    expect(aborted).toBe(true);
    expect(pictureAdmitted(url)).toBe(false);
  });
});

describe("a bitmap is told by its header in the same read", () => {
  afterEach(() => vi.unstubAllGlobals());
  /** Serves the bytes in 16 KB pieces, counting the pieces read. */
  const pieces = (bytes: Uint8Array) => {
    const read = { pieces: 0 };
    vi.stubGlobal("fetch", async () => {
      let at = 0;
      return new Response(
        new ReadableStream<Uint8Array>({
          pull: (c) => {
            read.pieces++;
            if (at >= bytes.length) return c.close();
            c.enqueue(bytes.slice(at, at + 16_384));
            at += 16_384;
          },
        }),
      );
    });
    return read;
  };

  it.each([
    ["a 48 Mpx photo is drawn", pngHead(8000, 6000), null],
    ["a picture past 2^26 pixels is not", pngHead(20000, 20000), { kind: "large", width: 20000, height: 20000 }],
    // read on past its first piece while the header reader asks for more
    ["a photo whose frame header follows 100 KB of metadata is drawn", jpegHead(4000, 3000, 100_000), null],
    [
      "one past the bound after 100 KB of metadata is not",
      jpegHead(20000, 20000, 100_000),
      { kind: "large", width: 20000, height: 20000 },
    ],
    [
      "a photo that ends before its frame header is not",
      jpegHead(4000, 3000, 100_000).slice(0, 60_000),
      { kind: "unreadable" },
    ],
  ])("by web address: %s", async (_, bytes, refusal) => {
    const url = `https://example.org/${Math.random()}.jpg`;
    const read = pieces(bytes);
    expect(pictureAdmitted(url)).toBe(false);
    expect(await pictureRefusal(url)).toEqual(refusal);
    expect(pictureAdmitted(url)).toBe(refusal === null);
    // no further than the header: a piece past it at most, the stream filling its queue
    expect(read.pieces).toBeLessThanOrEqual(Math.ceil(Math.min(bytes.length, 100_030) / 16_384) + 2);
  });

  it.each([
    ["a small photo", jpegHead(640, 480), true],
    ["a photo past the bound", jpegHead(20000, 20000), false],
    // its header past the first bytes read of the address
    ["a photo whose frame header follows 200 bytes of metadata", jpegHead(640, 480, 200), true],
    ["one past the bound after 200 bytes of metadata", jpegHead(20000, 20000, 200), false],
  ])("inside its address: %s", (_, bytes, drawn) => {
    const url = "data:image/jpeg;base64," + btoa(String.fromCharCode(...bytes));
    expect(pictureAdmitted(url)).toBe(drawn);
  });

  it("inside an SVG, a picture past the bound refuses the SVG", () => {
    const inner = (b: Uint8Array) => `data:image/png;base64,${btoa(String.fromCharCode(...b))}`;
    const holding = (b: Uint8Array) => base64Url(svg(`<image href="${inner(b)}" width="10" height="10"/>`));
    expect(pictureAdmitted(holding(pngHead(100, 100)))).toBe(true);
    expect(pictureAdmitted(holding(pngHead(20000, 20000)))).toBe(false);
  });
});

// The web view draws an SVG by its type (the data address's, or the file listener's by the name):
// a comment first is well-formed SVG, and its bytes 4 to 7 may spell a bitmap box's name.
describe("an SVG whose first bytes look like a bitmap's", () => {
  afterEach(() => vi.unstubAllGlobals());
  const disguised = "<!--ftyp-->" + bomb;
  it("is counted as an SVG in a data address", () => {
    expect(pictureAdmitted("data:image/svg+xml," + encodeURIComponent(disguised))).toBe(false);
  });
  it("is counted as an SVG in a file", async () => {
    vi.stubGlobal("fetch", async () => new Response(disguised));
    expect(await pictureFileVerdict("http://127.0.0.1:1/t/file/m/disguised.svg")).toBe(false);
  });
});
