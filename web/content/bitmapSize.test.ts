import { describe, expect, it } from "vitest";
import { deflateSync } from "node:zlib";
import { readBitmapSize, type BitmapFormat, type BitmapRead } from "./bitmapSize";

// Minimal pictures built here: the headers as the formats lay them out, with little or no data.
const bytes = (...parts: (number[] | Uint8Array | string)[]) =>
  Uint8Array.from(parts.flatMap((p) => (typeof p === "string" ? [...p].map((c) => c.charCodeAt(0)) : [...p])));
const be16 = (n: number) => [(n >> 8) & 255, n & 255];
const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const le16 = (n: number) => [n & 255, (n >> 8) & 255];
const le24 = (n: number) => [n & 255, (n >> 8) & 255, (n >> 16) & 255];
const le32 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255, (n >>> 24) & 255];

const PNG_SIG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const chunk = (type: string, data: number[] | Uint8Array) => bytes(be32(data.length), type, data, be32(0));
const png = (w: number, h: number, after: Uint8Array = new Uint8Array()) =>
  bytes(PNG_SIG, chunk("IHDR", [...be32(w), ...be32(h), 8, 6, 0, 0, 0]), after);
/** A real PNG of zero rows: how a 20,000 × 20,000 picture fits in about a megabyte. */
function blankPng(w: number, h: number): Uint8Array {
  const rows = Buffer.alloc((w * 4 + 1) * Math.min(h, 64));
  const idat = deflateSync(rows);
  return bytes(png(w, h), chunk("IDAT", idat), chunk("IEND", []));
}

const segment = (marker: number, data: number[]) => [0xff, marker, ...be16(data.length + 2), ...data];
const sof = (marker: number, w: number, h: number) =>
  segment(marker, [8, ...be16(h), ...be16(w), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]);
const app = (n: number, size: number) => segment(0xe0 + n, new Array(size).fill(0x41));
const jpeg = (...segments: number[][]) => bytes([0xff, 0xd8], ...segments, [0xff, 0xd9]);

const riff = (fourcc: string, data: number[]) =>
  bytes("RIFF", le32(4 + 8 + data.length), "WEBP", fourcc, le32(data.length), data);
const vp8 = (w: number, h: number) => riff("VP8 ", [0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a, ...le16(w), ...le16(h), 0, 0]);
const vp8l = (w: number, h: number) => {
  const bits = (w - 1) | ((h - 1) << 14);
  return riff("VP8L", [0x2f, ...le32(bits >>> 0), 0, 0, 0, 0, 0]);
};
const vp8x = (w: number, h: number) => riff("VP8X", [0x10, 0, 0, 0, ...le24(w - 1), ...le24(h - 1)]);

const gifFrame = (left: number, top: number, w: number, h: number) => [
  0x2c,
  ...le16(left),
  ...le16(top),
  ...le16(w),
  ...le16(h),
  0,
  2,
  2,
  0x4c,
  0x01,
  0,
];
const gif = (w: number, h: number, ...frames: number[][]) =>
  bytes(
    "GIF89a",
    le16(w),
    le16(h),
    [0x80, 0, 0],
    new Array(6).fill(0),
    [0x21, 0xf9, 4, 0, 10, 0, 0, 0],
    ...frames,
    [0x3b],
  );

const box = (type: string, ...content: (number[] | Uint8Array)[]) => {
  const body = bytes(...content);
  return bytes(be32(8 + body.length), type, body);
};
const ispe = (w: number, h: number) => box("ispe", [0, 0, 0, 0], be32(w), be32(h));
const avif = (...sizes: [number, number][]) =>
  bytes(
    box("ftyp", bytes("avif"), be32(0), bytes("mif1avif")),
    box(
      "meta",
      [0, 0, 0, 0],
      box("hdlr", [0, 0, 0, 0], be32(0), bytes("pict"), new Array(13).fill(0)),
      box("iprp", box("ipco", ...sizes.map(([w, h]) => ispe(w, h)))),
    ),
    box("mdat", [1, 2, 3]),
  );
const tkhd = (w: number, h: number) => box("tkhd", [0, 0, 0, 0], new Array(72).fill(0), be32(w << 16), be32(h << 16));
const avifSequence = (w: number, h: number) =>
  bytes(box("ftyp", bytes("avis"), be32(0), bytes("avismsf1")), box("moov", box("trak", tkhd(w, h))));

const bmp = (w: number, h: number, header = 40) =>
  bytes(
    "BM",
    le32(54),
    le32(0),
    le32(54),
    le32(header),
    le32(w),
    le32(h >>> 0),
    le16(1),
    le16(24),
    new Array(24).fill(0),
  );
const ico = (entries: (number[] | Uint8Array)[]) => {
  let at = 6 + 16 * entries.length;
  const dir: number[] = [];
  for (const e of entries) {
    const isPng = e[0] === 0x89;
    dir.push(isPng ? 0 : 32, isPng ? 0 : 32, 0, 0, ...le16(1), ...le16(32), ...le32(e.length), ...le32(at));
    at += e.length;
  }
  return bytes([0, 0, 1, 0], le16(entries.length), dir, ...entries);
};
const bmpEntry = new Array(40).fill(0);

const cut = (b: Uint8Array, n: number) => b.subarray(0, n);
const size = (format: BitmapFormat, width: number, height: number) => ({ format, width, height });

describe("a picture's decoded size read from its first bytes", () => {
  const progressive = jpeg(
    segment(0xfe, [0x41, 0x42]),
    app(1, 3000),
    app(2, 500),
    segment(0xdb, new Array(65).fill(1)),
    sof(0xc2, 8000, 6000),
  );
  it.each<[string, Uint8Array, boolean, BitmapRead]>([
    ["a PNG", png(3840, 2160), false, size("png", 3840, 2160)],
    ["a PNG of 20,000 × 20,000 with its data", blankPng(20000, 20000), true, size("png", 20000, 20000)],
    [
      "an APNG (its IHDR is the canvas)",
      png(640, 480, chunk("acTL", [...be32(2), ...be32(0)])),
      false,
      size("png", 640, 480),
    ],
    ["a PNG cut inside its IHDR", cut(png(100, 100), 20), false, "more"],
    ["a PNG cut inside its IHDR, the whole file", cut(png(100, 100), 20), true, "bad"],
    ["a PNG whose first chunk is not IHDR", bytes(PNG_SIG, chunk("tEXt", new Array(13).fill(0))), false, "bad"],
    ["a PNG of width 0", png(0, 100), false, "bad"],
    ["a baseline JPEG", jpeg(app(0, 14), sof(0xc0, 4000, 3000)), false, size("jpeg", 4000, 3000)],
    ["a progressive JPEG after a comment, EXIF, ICC and tables", progressive, false, size("jpeg", 8000, 6000)],
    [
      "a JPEG with fill bytes and a restart marker before its frame",
      jpeg([0xff, 0xff, 0xff, 0xd0], sof(0xc1, 300, 200)),
      false,
      size("jpeg", 300, 200),
    ],
    [
      "a JPEG's tables (C4) are no frame header",
      jpeg(segment(0xc4, [0, ...be16(9), ...be16(9)]), sof(0xc0, 16, 8)),
      false,
      size("jpeg", 16, 8),
    ],
    ["a JPEG cut inside a long EXIF", cut(progressive, 1000), false, "more"],
    ["a JPEG cut inside a long EXIF, the whole file", cut(progressive, 1000), true, "bad"],
    ["a JPEG whose data starts before any frame header", jpeg(segment(0xda, [1, 1, 0, 0, 63, 0])), false, "bad"],
    [
      "a JPEG with garbage where a marker belongs",
      bytes([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0x12, 0x34]),
      false,
      "bad",
    ],
    ["a JPEG segment of length 1", bytes([0xff, 0xd8, 0xff, 0xe1, 0, 1, 0, 0]), false, "bad"],
    ["a lossy WebP (VP8)", vp8(1920, 1080), false, size("webp", 1920, 1080)],
    ["a lossless WebP (VP8L)", vp8l(16383, 2), false, size("webp", 16383, 2)],
    ["an extended WebP (VP8X) past 16,383", vp8x(20000, 20000), false, size("webp", 20000, 20000)],
    ["a VP8 WebP without its start code", riff("VP8 ", new Array(10).fill(0)), false, "bad"],
    ["a WebP cut in its header", cut(vp8x(10, 10), 20), false, "more"],
    ["a GIF on its logical screen", gif(500, 400, gifFrame(0, 0, 500, 400)), false, size("gif", 500, 400)],
    [
      "a GIF whose frame reaches past the screen",
      gif(10, 10, gifFrame(5, 5, 30000, 20)),
      false,
      size("gif", 30005, 25),
    ],
    [
      "a GIF's later frame past the screen",
      gif(100, 100, gifFrame(0, 0, 100, 100), gifFrame(0, 0, 100, 25000)),
      true,
      size("gif", 100, 25000),
    ],
    ["a GIF cut before its first frame", cut(gif(100, 100, gifFrame(0, 0, 100, 100)), 24), false, "more"],
    [
      "a GIF with an unknown block before any frame",
      bytes("GIF87a", le16(9), le16(9), [0, 0, 0], [0x99]),
      false,
      "bad",
    ],
    [
      "an AVIF: the largest of its extents (a grid and its tiles)",
      avif([512, 512], [8000, 6000], [256, 256]),
      false,
      size("avif", 8000, 6000),
    ],
    ["an AVIF sequence by its track header", avifSequence(1280, 720), false, size("avif", 1280, 720)],
    ["an AVIF cut before its properties", cut(avif([20000, 20000]), 40), false, "more"],
    ["an AVIF cut before its properties, the whole file", cut(avif([20000, 20000]), 40), true, "bad"],
    ["an AVIF box shorter than its header", bytes(box("ftyp", bytes("avif"), be32(0)), be32(3), "meta"), false, "bad"],
    ["a BMP", bmp(1024, 768), false, size("bmp", 1024, 768)],
    ["a BMP stored top row first (negative height)", bmp(1024, -768), false, size("bmp", 1024, 768)],
    ["a BMP with an unknown header size", bmp(10, 10, 20), false, "bad"],
    ["an icon: its largest entry", ico([bmpEntry, png(20000, 20000)]), false, size("ico", 20000, 20000)],
    ["an icon of BMP entries", ico([bmpEntry]), false, size("ico", 32, 32)],
    ["an icon cut in its directory", cut(ico([bmpEntry, bmpEntry]), 20), false, "more"],
    ["an SVG is no bitmap", bytes('<svg xmlns="http://www.w3.org/2000/svg"/>'), false, null],
    ["a text file is no bitmap", bytes("hello world, no picture"), true, null],
    ["two bytes of a PNG signature", bytes([0x89, 0x50]), false, "more"],
    ["an empty file", new Uint8Array(), true, null],
  ])("%s", (_case, file, complete, expected) => {
    expect(readBitmapSize(file, complete)).toEqual(expected);
  });

  it("reads a size from the first bytes alone, each format", () => {
    // every reader answers from a prefix: the header, never the picture's data
    for (const [file, width] of [
      [blankPng(20000, 20000), 20000],
      [jpeg(app(1, 60000), sof(0xc2, 9000, 9000), new Array(100000).fill(0)), 9000],
      [vp8x(20000, 20000), 20000],
    ] as const) {
      const read = readBitmapSize(file.subarray(0, 64 * 1024));
      expect(read !== null && typeof read === "object" && read.width).toBe(width);
    }
  });
});
