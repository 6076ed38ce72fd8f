// A raster picture's decoded size, read from the first bytes of its file. A page decodes a
// picture at its full size whatever box shows it (four bytes a pixel), so a 1 MB PNG of
// 20,000 × 20,000 holds 1.6 GB in the page that draws it: the size is told before it is drawn.
// Readers for what WebKitGTK here decodes: PNG (APNG too), JPEG, WebP, GIF, AVIF, BMP and ICO.

export type BitmapFormat = "png" | "jpeg" | "webp" | "gif" | "avif" | "bmp" | "ico";

export interface BitmapSize {
  format: BitmapFormat;
  width: number;
  height: number;
}

/**
 * What the bytes tell: the size; "more" when they end before it (more of the file would tell);
 * "bad" for a picture of a known kind whose size cannot be read (cut short, corrupt); null for
 * bytes that are no picture of these kinds.
 */
export type BitmapRead = BitmapSize | "more" | "bad" | null;

const be16 = (b: Uint8Array, at: number) => (b[at] << 8) | b[at + 1];
const le16 = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8);
const be32 = (b: Uint8Array, at: number) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
const le32 = (b: Uint8Array, at: number) => ((b[at + 3] << 24) | (b[at + 2] << 16) | (b[at + 1] << 8) | b[at]) >>> 0;
const le24 = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
const ascii = (b: Uint8Array, at: number, n: number) => String.fromCharCode(...b.subarray(at, at + n));

const size = (format: BitmapFormat, width: number, height: number): BitmapRead =>
  width > 0 && height > 0 ? { format, width, height } : "bad";

/** Bytes ended: more of the file would tell, unless the file is all there. */
const short = (complete: boolean): BitmapRead => (complete ? "bad" : "more");

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function png(b: Uint8Array, complete: boolean): BitmapRead {
  // the first chunk is IHDR: its length 13, then the width and height
  if (b.length < 24) return short(complete);
  if (be32(b, 8) !== 13 || ascii(b, 12, 4) !== "IHDR") return "bad";
  return size("png", be32(b, 16), be32(b, 20));
}

/** Start-of-frame markers: C0–CF but DHT (C4), JPG (C8) and DAC (CC). */
const isSof = (m: number) => m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc;

function jpeg(b: Uint8Array, complete: boolean): BitmapRead {
  let at = 2;
  for (;;) {
    if (at >= b.length) return short(complete);
    if (b[at] !== 0xff) return "bad";
    // a marker may be preceded by any number of fill bytes
    while (at < b.length && b[at] === 0xff) at++;
    if (at >= b.length) return short(complete);
    const marker = b[at++];
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue; // no length
    // the picture's data or its end before any frame header: no size to tell
    if (marker === 0xd8 || marker === 0xd9 || marker === 0xda || marker === 0x00) return "bad";
    if (at + 2 > b.length) return short(complete);
    const length = be16(b, at);
    if (length < 2) return "bad";
    if (isSof(marker)) {
      if (length < 7) return "bad";
      if (at + 7 > b.length) return short(complete);
      return size("jpeg", be16(b, at + 5), be16(b, at + 3));
    }
    at += length;
  }
}

function webp(b: Uint8Array, complete: boolean): BitmapRead {
  if (b.length < 30) return short(complete);
  const chunk = ascii(b, 12, 4);
  if (chunk === "VP8 ") {
    // a key frame's start code, then 14-bit width and height
    if (b[23] !== 0x9d || b[24] !== 0x01 || b[25] !== 0x2a) return "bad";
    return size("webp", le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff);
  }
  if (chunk === "VP8L") {
    if (b[20] !== 0x2f) return "bad";
    const bits = le32(b, 21);
    return size("webp", (bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1);
  }
  if (chunk === "VP8X") return size("webp", le24(b, 24) + 1, le24(b, 27) + 1);
  return "bad";
}

/** Skips a GIF's data sub-blocks from `at`; the position after their end, or -1 when the bytes end. */
function gifSubBlocks(b: Uint8Array, at: number): number {
  while (at < b.length) {
    const n = b[at];
    if (n === 0) return at + 1;
    at += n + 1;
  }
  return -1;
}

/**
 * A GIF draws on its logical screen, grown to its first frame when that frame reaches past it;
 * the frames in the bytes at hand are read too, the screen taken as large as the largest.
 */
function gif(b: Uint8Array, complete: boolean): BitmapRead {
  if (b.length < 13) return short(complete);
  let width = le16(b, 6);
  let height = le16(b, 8);
  const flags = b[10];
  let at = 13 + (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0);
  let frames = 0;
  const answer = () => size("gif", width, height);
  for (;;) {
    if (at >= b.length) return frames > 0 ? answer() : short(complete);
    const block = b[at];
    if (block === 0x3b) return frames > 0 ? answer() : "bad";
    if (block === 0x21) {
      const next = at + 2 <= b.length ? gifSubBlocks(b, at + 2) : -1;
      if (next < 0) return frames > 0 ? answer() : short(complete);
      at = next;
    } else if (block === 0x2c) {
      if (at + 10 > b.length) return frames > 0 ? answer() : short(complete);
      width = Math.max(width, le16(b, at + 1) + le16(b, at + 5));
      height = Math.max(height, le16(b, at + 3) + le16(b, at + 7));
      frames++;
      const local = b[at + 9];
      // the colour table, then the LZW code size
      const data = at + 10 + (local & 0x80 ? 3 << ((local & 7) + 1) : 0) + 1;
      const next = data <= b.length ? gifSubBlocks(b, data) : -1;
      if (next < 0) return answer();
      at = next;
    } else {
      return frames > 0 ? answer() : "bad";
    }
  }
}

interface Box {
  type: string;
  start: number;
  end: number;
}

/** The ISOBMFF boxes between `from` and `to`; "cut" when the bytes end first. */
function boxes(b: Uint8Array, from: number, to: number): { list: Box[]; end: "cut" | "bad" | "end" } {
  const list: Box[] = [];
  let at = from;
  while (at < to) {
    if (at + 8 > b.length) return { list, end: "cut" };
    let length = be32(b, at);
    const type = ascii(b, at + 4, 4);
    let start = at + 8;
    if (length === 1) {
      if (at + 16 > b.length) return { list, end: "cut" };
      length = be32(b, at + 8) * 2 ** 32 + be32(b, at + 12);
      start = at + 16;
    } else if (length === 0) length = Math.max(to, b.length) - at;
    if (length < start - at) return { list, end: "bad" };
    list.push({ type, start, end: at + length });
    at += length;
  }
  return { list, end: "end" };
}

const FTYP_BRANDS = /^(avif|avis|mif1|msf1|heic|heix|hevc|heim|heis|hevm|hevs|miaf)$/;

/**
 * AVIF (and HEIF): the largest `ispe` (image spatial extent) among the properties of the meta
 * box, which is at least the primary picture's (grids and thumbnails are told there too); for a
 * sequence without one, the largest track header's size.
 */
function heif(b: Uint8Array, complete: boolean): BitmapRead {
  let width = 0;
  let height = 0;
  let cut = false;
  let bad = false;
  const take = (w: number, h: number) => {
    if (w * h > width * height) [width, height] = [w, h];
  };
  // within what the bytes hold; a box that runs past them is read as far as they go
  const walk = (from: number, to: number, visit: (box: Box) => void) => {
    const { list, end } = boxes(b, from, to);
    if (end === "cut") cut = true;
    if (end === "bad") bad = true;
    for (const box of list) {
      if (box.end > b.length) cut = true;
      visit({ ...box, end: Math.min(box.end, b.length) });
    }
  };
  const inside = (type: string, visit: (box: Box) => void) => (box: Box) => {
    if (box.type === type) walk(box.start, box.end, visit);
  };
  walk(0, Infinity, (box) => {
    if (box.type === "meta")
      walk(
        box.start + 4,
        box.end,
        inside(
          "iprp",
          inside("ipco", (p) => {
            if (p.type === "ispe" && p.start + 12 <= p.end) take(be32(b, p.start + 4), be32(b, p.start + 8));
          }),
        ),
      );
    else if (box.type === "moov")
      walk(
        box.start,
        box.end,
        inside("trak", (t) => {
          if (t.type !== "tkhd") return;
          // version 1 has 64-bit times and duration
          const at = t.start + (b[t.start] === 1 ? 88 : 76);
          if (at + 8 <= t.end) take(be32(b, at) >>> 16, be32(b, at + 4) >>> 16);
        }),
      );
  });
  if (width > 0 && height > 0) return { format: "avif", width, height };
  return cut && !bad ? short(complete) : "bad";
}

function bmp(b: Uint8Array, complete: boolean): BitmapRead {
  if (b.length < 26) return short(complete);
  const header = le32(b, 14);
  if (header === 12) return size("bmp", le16(b, 18), le16(b, 20));
  if (header < 40) return "bad";
  // a negative height is a picture stored top row first
  return size("bmp", Math.abs(le32(b, 18) | 0), Math.abs(le32(b, 22) | 0));
}

/** An icon draws its largest entry; an entry holding a PNG is as large as that PNG says. */
function ico(b: Uint8Array, complete: boolean): BitmapRead {
  const count = le16(b, 4);
  if (count === 0) return "bad";
  if (b.length < 6 + 16 * count) return short(complete);
  let width = 0;
  let height = 0;
  for (let i = 0; i < count; i++) {
    const entry = 6 + 16 * i;
    let w = b[entry] || 256;
    let h = b[entry + 1] || 256;
    const at = le32(b, entry + 12);
    if (at + 8 > b.length) return short(complete);
    if (PNG.every((v, k) => b[at + k] === v)) {
      const inner = png(b.subarray(at), complete);
      if (inner === "more" || inner === "bad" || inner === null) return inner ?? "bad";
      ({ width: w, height: h } = inner);
    }
    if (w * h > width * height) [width, height] = [w, h];
  }
  return size("ico", width, height);
}

interface Kind {
  /** The first bytes; null matches any byte. */
  magic: (number | null)[];
  read: (b: Uint8Array, complete: boolean) => BitmapRead;
}

const KINDS: Kind[] = [
  { magic: PNG, read: png },
  { magic: [0xff, 0xd8, 0xff], read: jpeg },
  { magic: [0x52, 0x49, 0x46, 0x46, null, null, null, null, 0x57, 0x45, 0x42, 0x50], read: webp },
  { magic: [0x47, 0x49, 0x46, 0x38, null, 0x61], read: gif },
  { magic: [null, null, null, null, 0x66, 0x74, 0x79, 0x70, null, null, null, null], read: heif },
  { magic: [0x42, 0x4d], read: bmp },
  { magic: [0, 0, 1, 0, null, null], read: ico },
  { magic: [0, 0, 2, 0, null, null], read: ico },
];

/** The decoded size the first bytes of a picture file tell; `complete` when they are the whole file. */
export function readBitmapSize(bytes: Uint8Array, complete = false): BitmapRead {
  let partial = false;
  for (const kind of KINDS) {
    const n = Math.min(kind.magic.length, bytes.length);
    if (!kind.magic.slice(0, n).every((v, k) => v === null || v === bytes[k])) continue;
    if (n < kind.magic.length) {
      partial = true;
      continue;
    }
    if (kind.read === heif && !FTYP_BRANDS.test(ascii(bytes, 8, 4))) continue;
    return kind.read(bytes, complete);
  }
  return partial && !complete ? "more" : null;
}
