// A looping video played without a seek. WebKitGTK with GStreamer 1.22 can deadlock a web
// process when an element's loop seeks back to the start under load (the main thread flushing the
// pipeline while the video sink waits for that thread), and a looping background restarts every
// few seconds. A clip in fragmented MP4 is instead appended again to a media source at a later
// time offset before the playhead reaches its end, and the ranges behind the playhead are removed:
// the pipeline plays on and is never flushed. Any other file loops by the element as before.
import { useEffect, useState } from "react";

/** Largest file read whole for the loop; a longer clip loops by the element. */
export const SEAMLESS_MAX_BYTES = 32 * 1024 * 1024;

/** Reads the boxes of an MP4 (ISO BMFF) one level below `children`; calls `each(type, start, end)`. */
function boxes(bytes: Uint8Array, from: number, to: number, each: (type: string, start: number, end: number) => void) {
  let at = from;
  while (at + 8 <= to) {
    const size = ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
    const type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
    if (size < 8 || at + size > to) return;
    each(type, at + 8, at + size);
    at += size;
  }
}

const hex = (n: number) => n.toString(16).padStart(2, "0");

/** The media source type of a fragmented MP4 with one H.264 video track ("video/mp4;
 *  codecs=\"avc1.PPCCLL\""), or null when the file is not that (not fragmented, another codec,
 *  a sound track beside it: the source is made for the video alone). */
export function fragmentedMp4Type(bytes: Uint8Array): string | null {
  let fragmented = false;
  let codec: string | null = null;
  let tracks = 0;
  const walk = (from: number, to: number) =>
    boxes(bytes, from, to, (type, start, end) => {
      if (type === "mvex") fragmented = true;
      else if (type === "trak") {
        tracks++;
        walk(start, end);
      } else if (type === "moov" || type === "mdia" || type === "minf" || type === "stbl") walk(start, end);
      // the sample description: a count, then entries; avc1 has 78 bytes before its own boxes
      else if (type === "stsd") walk(start + 8, end);
      else if (type === "avc1") walk(start + 78, end);
      else if (type === "avcC" && end - start >= 4)
        codec = `avc1.${hex(bytes[start + 1])}${hex(bytes[start + 2])}${hex(bytes[start + 3])}`;
    });
  walk(0, bytes.length);
  return fragmented && codec && tracks === 1 ? `video/mp4; codecs="${codec}"` : null;
}

/** Where each fragment of a fragmented MP4 begins: its decode time in seconds and its byte
 *  offset. The built-in loops begin every fragment with a key frame, so the clip can be played
 *  from any of them. */
export function clipFragments(bytes: Uint8Array): { time: number; at: number }[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u32 = (at: number) => view.getUint32(at);
  let timescale = 0;
  const fragments: { time: number; at: number }[] = [];
  const walk = (from: number, to: number, fragment: number) =>
    boxes(bytes, from, to, (type, start, end) => {
      if (type === "moov" || type === "trak" || type === "mdia" || type === "traf") walk(start, end, fragment);
      else if (type === "moof") walk(start, end, start - 8);
      // version 1 boxes carry 64-bit times: the timescale follows two of them
      else if (type === "mdhd" && end - start >= 24) timescale = u32(start + (bytes[start] === 1 ? 20 : 12));
      else if (type === "tfdt" && fragment >= 0 && end - start >= 8) {
        const base =
          bytes[start] === 1 && end - start >= 12 ? u32(start + 4) * 2 ** 32 + u32(start + 8) : u32(start + 4);
        fragments.push({ time: base, at: fragment });
      }
    });
  walk(0, bytes.length, -1);
  return timescale ? fragments.map((f) => ({ time: f.time / timescale, at: f.at })) : [];
}

export type LoopStep = { append: number } | { remove: number } | null;

/** Seconds of the clip kept appended ahead of the playhead at least (a short clip's copies would
 *  otherwise run out while a busy page is late to its next time update). */
export const SEAMLESS_LEAD_SECONDS = 4;

/** What the loop does next, given the playhead, the copies appended so far, the clip's length
 *  and the start of what is buffered: append the next copy at its offset once less than a clip
 *  (and less than the lead) lies ahead; else drop the copies that lie a whole clip behind. */
export function nextLoopStep(time: number, copies: number, clip: number, bufferedStart: number): LoopStep {
  const end = copies * clip;
  if (end - time <= Math.max(clip, SEAMLESS_LEAD_SECONDS)) return { append: end };
  const behind = Math.floor(time / clip - 1) * clip;
  if (behind > bufferedStart + 0.001) return { remove: behind };
  return null;
}

interface Clip {
  bytes: ArrayBuffer;
  type: string;
  fragments: { time: number; at: number }[];
}
// A cache keyed by the clip's address: each file is read once per page, and the clips of the last
// few addresses are kept (a long service moves through many backgrounds of up to 32 MB each).
const clips = new Map<string, Promise<Clip | null>>();
const CLIPS_KEPT = 4;

/** Bytes read first: a fragmented MP4's description of its tracks lies at its start. */
export const SEAMLESS_HEAD_BYTES = 64 * 1024;

/** The clip at an address when it can loop through a media source, else null (read once per
 *  page: its head first, the whole file only when the head shows a fragmented H.264 clip). */
function readClip(address: string): Promise<Clip | null> {
  let p = clips.get(address);
  if (p) {
    clips.delete(address);
    clips.set(address, p);
  } else {
    p = (async () => {
      try {
        const head = await fetch(address, { headers: { Range: `bytes=0-${SEAMLESS_HEAD_BYTES - 1}` } });
        if (!head.ok) return null;
        const total = Number(
          /\/(\d+)$/.exec(head.headers.get("Content-Range") ?? "")?.[1] ?? head.headers.get("Content-Length") ?? NaN,
        );
        const first = new Uint8Array(await head.arrayBuffer());
        const type = fragmentedMp4Type(first);
        if (!type || !(total <= SEAMLESS_MAX_BYTES) || !MediaSource.isTypeSupported(type)) return null;
        const bytes = head.status === 200 ? first.buffer : await (await fetch(address)).arrayBuffer();
        return bytes.byteLength === total ? { bytes, type, fragments: clipFragments(new Uint8Array(bytes)) } : null;
      } catch {
        return null;
      }
    })();
    clips.set(address, p);
    for (const old of clips.keys()) if (clips.size > CLIPS_KEPT) clips.delete(old);
  }
  return p;
}

export const canLoopSeamlessly = (): boolean => typeof MediaSource !== "undefined" && typeof fetch !== "undefined";

/** Where in its clip each element playing a seamless loop is: the clip time at the element's time
 *  0, and the clip's length once the first copy is buffered (0 before). */
const playing = new WeakMap<HTMLVideoElement, { base: number; length: () => number }>();

/** The clip time an element playing a seamless loop shows, or null for any other element. */
export function loopClipTime(video: HTMLVideoElement): number | null {
  const at = playing.get(video);
  if (!at) return null;
  const t = video.currentTime + at.base;
  const length = at.length();
  return length > 0 ? t % length : t;
}

/** Plays the clip on the element through a media source, appended again ahead of the playhead;
 *  its first copy from the fragment at or before clip time `from` (the element's time 0 showing
 *  that fragment's start: a new source starts there, where a seek is what the loop avoids).
 *  Answers the stop (the element's source is then released). */
export function playSeamlessLoop(video: HTMLVideoElement, clip: Clip, from = 0): () => void {
  const source = new MediaSource();
  const url = URL.createObjectURL(source);
  let stopped = false;
  let copies = 0;
  let length = 0;
  let buffer: SourceBuffer | null = null;
  let first: Clip["fragments"][number] | undefined;
  for (const f of clip.fragments) if (from > 0 && f.time <= from + 1e-6) first = f;
  // the clip time of the element's time 0: the first copy holds the clip from there on
  const base = first?.time ?? 0;
  const head = () => {
    const init = new Uint8Array(clip.bytes, 0, clip.fragments[0].at);
    const rest = new Uint8Array(clip.bytes, first!.at);
    const out = new Uint8Array(init.length + rest.length);
    out.set(init);
    out.set(rest, init.length);
    return out;
  };
  const append = (offset: number) => {
    if (!buffer) return;
    buffer.timestampOffset = offset - base;
    buffer.appendBuffer(copies === 0 && base > 0 ? head() : clip.bytes);
    copies++;
  };
  const step = () => {
    if (stopped || !buffer || buffer.updating || source.readyState !== "open") return;
    if (!length && buffer.buffered.length) length = buffer.buffered.end(0) + base;
    if (!length) return;
    const bufferedStart = buffer.buffered.length ? buffer.buffered.start(0) : 0;
    const next = nextLoopStep(video.currentTime + base, copies, length, bufferedStart + base);
    try {
      if (next && "append" in next) append(next.append);
      else if (next) buffer.remove(0, next.remove - base);
    } catch {
      // a buffer the element gave up on (its error is the element's); nothing more to add
    }
  };
  source.addEventListener("sourceopen", () => {
    if (stopped) return;
    try {
      buffer = source.addSourceBuffer(clip.type);
      buffer.addEventListener("updateend", step);
      append(0);
    } catch {
      // the element reports what it cannot play
    }
  });
  video.addEventListener("timeupdate", step);
  video.src = url;
  const at = { base, length: () => length };
  playing.set(video, at);
  return () => {
    stopped = true;
    if (playing.get(video) === at) playing.delete(video);
    video.removeEventListener("timeupdate", step);
    video.removeAttribute("src");
    video.load();
    URL.revokeObjectURL(url);
  };
}

/** Where an element playing a seamless loop can go on in the clip at `address` (another encoding
 *  of the same loop): the next of that clip's fragment starts at or after the clip time the
 *  element shows, and the seconds of playing until it gets there. Null when either cannot loop
 *  through a media source. */
export async function nextJoin(
  video: HTMLVideoElement,
  address: string,
): Promise<{ from: number; wait: number } | null> {
  const clip = await readClip(address);
  const at = playing.get(video);
  const now = loopClipTime(video);
  if (!clip || !at || now === null) return null;
  const join = clip.fragments.find((f) => f.time >= now - 1e-3);
  // past the last fragment start: on at the clip's next pass, from its beginning
  if (!join) return { from: 0, wait: Math.max(0, at.length() - now) };
  return { from: join.time, wait: Math.max(0, join.time - now) };
}

/** How an element loops the clip at `address`: "pending" while the clip is read (no source
 *  yet), "seamless" through a media source, "element" by its own loop. */
export type LoopMode = "pending" | "seamless" | "element";

/** Plays `address` looping on the element without a seek where it can; answers the mode, and
 *  the element gets `src` and `loop` from the caller only in "element" mode. A new source starts
 *  at the clip time `startAt` holds (taken once: 0 after). */
export function useSeamlessLoop(
  video: HTMLVideoElement | null,
  address: string | undefined,
  loop: boolean,
  startAt?: { current: number },
): LoopMode {
  const wanted = loop && !!address && canLoopSeamlessly();
  const [state, setState] = useState<{ address?: string; mode: LoopMode }>({ mode: "element" });
  const mode: LoopMode = !wanted ? "element" : state.address === address ? state.mode : "pending";
  useEffect(() => {
    if (!wanted || !address) return;
    let live = true;
    void readClip(address).then((clip) => {
      if (live) setState({ address, mode: clip ? "seamless" : "element" });
    });
    return () => {
      live = false;
    };
  }, [wanted, address]);
  useEffect(() => {
    if (mode !== "seamless" || !video || !address) return;
    let stop: (() => void) | null = null;
    void readClip(address).then((clip) => {
      if (!clip || stop !== null) return;
      const from = startAt?.current ?? 0;
      if (startAt) startAt.current = 0;
      stop = playSeamlessLoop(video, clip, from);
    });
    return () => {
      const s = stop;
      stop = () => {};
      s?.();
    };
  }, [mode, video, address, startAt]);
  return mode;
}
