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
