// The built-in loops as shipped: the ".small" file, which only the console's small previews play,
// shows the same clip at half the frames; and each file's frames lie end to end from time 0, so a
// copy appended at the clip's length (seamlessLoop.ts) follows the last frame without a gap.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const DIR = join(__dirname, "../public/assets/background-videos");

const u32 = (b: Uint8Array, at: number) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
const i32 = (b: Uint8Array, at: number) => u32(b, at) | 0;
const u64 = (b: Uint8Array, at: number) => u32(b, at) * 2 ** 32 + u32(b, at + 4);

/** Each box one level below [from, to): [type, body start, end]. */
function children(b: Uint8Array, from: number, to: number): [string, number, number][] {
  const out: [string, number, number][] = [];
  let at = from;
  while (at + 8 <= to) {
    const size = u32(b, at);
    if (size < 8 || at + size > to) break;
    out.push([String.fromCharCode(...b.subarray(at + 4, at + 8)), at + 8, at + size]);
    at += size;
  }
  return out;
}
const find = (b: Uint8Array, from: number, to: number, ...path: string[]): [number, number] | null => {
  let range: [number, number] = [from, to];
  for (const type of path) {
    const hit = children(b, ...range).find(([t]) => t === type);
    if (!hit) return null;
    range = [hit[1], hit[2]];
  }
  return range;
};

/** A fragmented MP4's one video track: its timescale and each frame's [presented at, duration]. */
function frames(name: string): { timescale: number; frames: [number, number][] } {
  const b = new Uint8Array(readFileSync(join(DIR, name)));
  const mdhd = find(b, 0, b.length, "moov", "trak", "mdia", "mdhd")!;
  const timescale = u32(b, mdhd[0] + (b[mdhd[0]] === 1 ? 20 : 12));
  const trex = find(b, 0, b.length, "moov", "mvex", "trex");
  const trexDuration = trex ? u32(b, trex[0] + 12) : 0;
  const out: [number, number][] = [];
  for (const [type, start, end] of children(b, 0, b.length)) {
    if (type !== "moof") continue;
    const traf = find(b, start, end, "traf")!;
    const tfhd = find(b, ...traf, "tfhd")!;
    const tfhdFlags = u32(b, tfhd[0]) & 0xffffff;
    let at = tfhd[0] + 8 + (tfhdFlags & 0x1 ? 8 : 0) + (tfhdFlags & 0x2 ? 4 : 0);
    const fallback = tfhdFlags & 0x8 ? u32(b, at) : trexDuration;
    const tfdt = find(b, ...traf, "tfdt")!;
    let decode = b[tfdt[0]] === 1 ? u64(b, tfdt[0] + 4) : u32(b, tfdt[0] + 4);
    const trun = find(b, ...traf, "trun")!;
    const version = b[trun[0]];
    const flags = u32(b, trun[0]) & 0xffffff;
    const count = u32(b, trun[0] + 4);
    at = trun[0] + 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
    for (let i = 0; i < count; i++) {
      let duration = fallback;
      let offset = 0;
      if (flags & 0x100) {
        duration = u32(b, at);
        at += 4;
      }
      if (flags & 0x200) at += 4;
      if (flags & 0x400) at += 4;
      if (flags & 0x800) {
        offset = version === 1 ? i32(b, at) : u32(b, at);
        at += 4;
      }
      out.push([decode + offset, duration]);
      decode += duration;
    }
  }
  return { timescale, frames: out.sort((x, y) => x[0] - y[0]) };
}

/** Frames a second, the first frame's time and the end of the last, in seconds; and whether each
 *  frame starts where the one before it ends. */
function clip(name: string) {
  const { timescale, frames: f } = frames(name);
  const last = f[f.length - 1];
  return {
    rate: f.length / ((last[0] + last[1] - f[0][0]) / timescale),
    first: f[0][0] / timescale,
    end: (last[0] + last[1]) / timescale,
    endToEnd: f.every(([t], i) => i === 0 || t === f[i - 1][0] + f[i - 1][1]),
  };
}

describe("the built-in loops' files", () => {
  it.each([1, 2, 3, 4])("loop %i: the small file shows the same clip at half the frames, from time 0", (n) => {
    const full = clip(`loop${n}.mp4`);
    const preview = clip(`loop${n}.preview.mp4`);
    const small = clip(`loop${n}.small.mp4`);
    expect(full.rate).toBeCloseTo(25, 6);
    expect(preview.rate).toBeCloseTo(25, 6);
    expect(small.rate).toBeCloseTo(12.5, 6);
    // the same length as the clip the outputs play, its frames from 0 to its end without a gap
    expect(small.first).toBe(0);
    expect(small.endToEnd).toBe(true);
    expect(small.end).toBeCloseTo(full.end - full.first, 6);
  });
});
