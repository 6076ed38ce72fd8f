// The first bytes of a picture file, as the readers of a bitmap's size see them: made here so that
// each test names the size it serves instead of spelling a header out.

const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];

/** A PNG's signature and its IHDR chunk (8-bit RGBA, its CRC left as zeros): all a reader needs. */
export const pngHead = (w: number, h: number) =>
  Uint8Array.from([
    ...[0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10],
    ...be32(13),
    ...[73, 72, 68, 82],
    ...be32(w),
    ...be32(h),
    ...[8, 6, 0, 0, 0],
    ...[0, 0, 0, 0],
  ]);

const be16 = (n: number) => [(n >>> 8) & 255, n & 255];

/** A JPEG whose frame header follows `skip` bytes of APP1 segments (metadata), 50,000 at most each. */
export const jpegHead = (w: number, h: number, skip = 0) =>
  Uint8Array.from([
    0xff,
    0xd8,
    ...Array.from({ length: Math.ceil(skip / 50_000) }, (_, i) => {
      const n = Math.min(50_000, skip - i * 50_000);
      return [0xff, 0xe1, ...be16(n + 2), ...new Array(n).fill(0x45)];
    }).flat(),
    ...[0xff, 0xc0, 0, 17, 8, ...be16(h), ...be16(w), 3],
    ...new Array(15).fill(0),
  ]);
