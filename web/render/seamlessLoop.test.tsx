// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PlainVideo } from "./layers";
import { TieredVideo } from "./TieredVideo";
import { clipFragments, fragmentedMp4Type, loopClipTime, nextLoopStep } from "./seamlessLoop";

/** An MP4 box: its 32-bit size, its type, its body. */
function box(type: string, ...body: Uint8Array[]): Uint8Array {
  const size = 8 + body.reduce((n, b) => n + b.length, 0);
  const out = new Uint8Array(size);
  new DataView(out.buffer).setUint32(0, size);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  let at = 8;
  for (const b of body) {
    out.set(b, at);
    at += b.length;
  }
  return out;
}
const bytes = (n: number, ...first: number[]) => {
  const b = new Uint8Array(n);
  b.set(first);
  return b;
};
/** A video track's sample description: stsd (version, count) → avc1 or hvc1 (78 bytes) → its config. */
const track = (entry: "avc1" | "hvc1" | "mp4a") =>
  box(
    "trak",
    box(
      "mdia",
      box(
        "minf",
        box(
          "stbl",
          box(
            "stsd",
            bytes(8),
            entry === "mp4a"
              ? box(entry, bytes(28), box("esds", bytes(8)))
              : box(entry, bytes(78), box(entry === "avc1" ? "avcC" : "hvcC", bytes(8, 1, 0x64, 0x00, 0x1f))),
          ),
        ),
      ),
    ),
  );
const cat = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};
const FTYP = box("ftyp", bytes(8));
const FRAGMENTED = cat(FTYP, box("moov", box("mvhd", bytes(100)), track("avc1"), box("mvex", box("trex", bytes(24)))));
const H264 = 'video/mp4; codecs="avc1.64001f"';

describe("the clips that loop through a media source", () => {
  it.each([
    ["a fragmented H.264 clip", FRAGMENTED, H264],
    ["a progressive one (no mvex)", cat(FTYP, box("moov", box("mvhd", bytes(100)), track("avc1"))), null],
    ["a fragmented clip in another codec", cat(FTYP, box("moov", track("hvc1"), box("mvex"))), null],
    ["a fragmented clip with a sound track", cat(FTYP, box("moov", track("avc1"), track("mp4a"), box("mvex"))), null],
    ["a head that ends inside the description", FRAGMENTED.slice(0, FRAGMENTED.length - 10), null],
    ["a file whose description comes last", cat(FTYP, box("mdat", bytes(64))), null],
    ["nothing", new Uint8Array(0), null],
  ])("%s", (_what, file, type) => {
    expect(fragmentedMp4Type(file)).toBe(type);
  });

  it("takes the built-in loops in every size", () => {
    for (const name of ["loop1.mp4", "loop2.preview.mp4", "loop3.small.mp4", "loop4.mp4"]) {
      const file = new Uint8Array(readFileSync(join(__dirname, "../public/assets/background-videos", name)));
      expect(fragmentedMp4Type(file.slice(0, 64 * 1024)), name).toMatch(/^video\/mp4; codecs="avc1\.6400[0-9a-f]{2}"$/);
    }
  });
});

describe("the loop's next step", () => {
  // time, copies appended, clip length, start of the buffered range → step
  it.each([
    [0, 1, 6, 0, { append: 6 }],
    [0.5, 2, 6, 0, null],
    [5.9, 2, 6, 0, null],
    [6.0, 2, 6, 0, { append: 12 }],
    [11, 3, 6, 0, null],
    [12.2, 3, 6, 0, { append: 18 }],
    [12.2, 4, 6, 0, { remove: 6 }],
    [12.2, 4, 6, 6, null],
    [1000.5, 168, 6, 900, { remove: 990 }],
    // a 1 s clip keeps four seconds ahead
    [0, 1, 1, 0, { append: 1 }],
    [0.5, 4, 1, 0, { append: 4 }],
    [0.5, 5, 1, 0, null],
    [3.2, 5, 1, 0, { append: 5 }],
    [3.2, 8, 1, 0, { remove: 2 }],
  ])("at %s s with %s copies of %s s from %s", (time, copies, clip, start, step) => {
    expect(nextLoopStep(time, copies, clip, start)).toEqual(step);
  });
});

// A media source as WebKit's behaves for this: appends complete after a turn, extending what is
// buffered; the element's time is driven by the test.
class FakeBuffer extends EventTarget {
  updating = false;
  timestampOffset = 0;
  appended: number[] = [];
  bytes: Uint8Array[] = [];
  removed: number[] = [];
  range: [number, number] | null = null;
  constructor(private clip: number) {
    super();
  }
  get buffered() {
    const r = this.range;
    return { length: r ? 1 : 0, start: () => r![0], end: () => r![1] };
  }
  appendBuffer(data: ArrayBuffer | Uint8Array) {
    this.appended.push(this.timestampOffset);
    this.bytes.push(new Uint8Array(data));
    this.updating = true;
    // a copy from within the clip, shifted before 0, fills what follows 0
    const end = this.timestampOffset + this.clip;
    this.range = [this.range?.[0] ?? Math.max(0, this.timestampOffset), end];
    queueMicrotask(() => {
      this.updating = false;
      this.dispatchEvent(new Event("updateend"));
    });
  }
  remove(_from: number, to: number) {
    this.removed.push(to);
    this.range = [to, this.range![1]];
  }
}
let buffers: FakeBuffer[] = [];
class FakeMediaSource extends EventTarget {
  readyState = "closed";
  static isTypeSupported = (t: string) => t === H264;
  addSourceBuffer() {
    const b = new FakeBuffer(6);
    buffers.push(b);
    return b;
  }
}

/** Every media source the page makes is kept in `sources`. */
function stubMediaSource(sources: FakeMediaSource[]) {
  vi.stubGlobal(
    "MediaSource",
    class extends FakeMediaSource {
      constructor() {
        super();
        sources.push(this);
      }
    },
  );
}

// The page reads a clip once per address: each case that reads one plays an address of its own.
describe("a background that loops without a seek", () => {
  let sources: FakeMediaSource[];
  beforeEach(() => {
    buffers = [];
    sources = [];
    stubMediaSource(sources);
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init?: RequestInit) => {
        const range = (init?.headers as Record<string, string> | undefined)?.Range;
        return new Response(range ? FRAGMENTED.slice(0, 64 * 1024) : FRAGMENTED, {
          status: range ? 206 : 200,
          headers: range ? { "Content-Range": `bytes 0-${FRAGMENTED.length - 1}/${FRAGMENTED.length}` } : {},
        });
      }),
    );
    URL.createObjectURL = () => "blob:zlm/1";
    URL.revokeObjectURL = () => {};
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  /** The element with its time driven by the test, and every seek it is asked for. */
  async function mounted(props: { seamless: boolean }) {
    const ref = { current: null as HTMLVideoElement | null };
    const view = render(
      <PlainVideo
        ref={ref}
        src="http://127.0.0.1:1/t/asset/assets/background-videos/loop1.mp4"
        loop
        autoPlay
        {...props}
      />,
    );
    const video = ref.current!;
    let time = 0;
    const seeks: number[] = [];
    Object.defineProperty(video, "currentTime", { get: () => time, set: (t: number) => void seeks.push(t) });
    const playTo = async (t: number) => {
      time = t;
      await act(async () => void video.dispatchEvent(new Event("timeupdate")));
    };
    await act(async () => {
      await vi.waitFor(() => expect(fetch).toHaveBeenCalled());
    });
    return { video, seeks, playTo, view };
  }

  it("plays on across each end of the clip: appended again ahead, the old copies dropped, never a seek", async () => {
    const { video, seeks, playTo, view } = await mounted({ seamless: true });
    await vi.waitFor(() => expect(video.getAttribute("src")).toBe("blob:zlm/1"));
    expect(video.loop).toBe(false);
    sources[0].readyState = "open";
    await act(async () => void sources[0].dispatchEvent(new Event("sourceopen")));
    await vi.waitFor(() => expect(buffers[0].appended).toEqual([0, 6]));
    for (const t of [3, 6.1, 11.9, 12.3, 18.4, 24.6]) await playTo(t);
    await playTo(24.7);
    expect(buffers[0].appended).toEqual([0, 6, 12, 18, 24, 30]);
    expect(buffers[0].removed.at(-1)).toBe(18);
    expect(seeks).toEqual([]);
    view.unmount();
    expect(video.hasAttribute("src")).toBe(false);
  });

  it("keeps the clips of the last few backgrounds only: the earliest of five is read again", async () => {
    const at = (n: number) => `http://127.0.0.1:1/t/file/kept-${n}.mp4`;
    const reads = (n: number) => vi.mocked(fetch).mock.calls.filter(([url]) => url === at(n)).length;
    for (const n of [1, 2, 3, 4, 5, 5, 1]) {
      const view = render(<PlainVideo src={at(n)} loop seamless />);
      // played through a media source: its clip was read, or taken from those kept
      await vi.waitFor(() => expect(sources.length).toBe(1));
      view.unmount();
      sources.length = 0;
    }
    // a read is the head, then the whole file: the fifth background kept, the first read again
    expect([1, 2, 3, 4, 5].map(reads)).toEqual([4, 2, 2, 2, 2]);
  });

  it.each([
    ["not asked to", { seamless: false, progressive: false }],
    ["asked, a file that is not fragmented", { seamless: true, progressive: true }],
  ])("loops by the element when %s", async (_what, { seamless, progressive }) => {
    if (progressive) {
      const plain = cat(FTYP, box("moov", track("avc1")));
      vi.stubGlobal(
        "fetch",
        vi.fn(async () => new Response(plain, { status: 200 })),
      );
    }
    const ref = { current: null as HTMLVideoElement | null };
    render(<PlainVideo ref={ref} src="http://127.0.0.1:1/t/file/clip.mp4" loop seamless={seamless} />);
    await vi.waitFor(() => expect(ref.current!.getAttribute("src")).toBe("http://127.0.0.1:1/t/file/clip.mp4"));
    expect(ref.current!.loop).toBe(true);
    expect(sources).toEqual([]);
  });
});

/** A fragmented H.264 clip whose fragments start at these decode times (timescale 1000); the
 *  last one's time is written in 64 bits (version 1), as a long clip's are. */
function fragmentedClip(starts: number[]) {
  const u32 = (...n: number[]) => {
    const b = new Uint8Array(4 * n.length);
    n.forEach((v, i) => new DataView(b.buffer).setUint32(4 * i, v));
    return b;
  };
  // mdhd version 0: flags, creation, modification, timescale, duration, language
  const mdhd = box("mdhd", u32(0, 0, 0, 1000, 6000, 0));
  // the video track with its media header first in its mdia
  const withTimescale = box("trak", box("mdia", mdhd, track("avc1").subarray(16)));
  return cat(
    FTYP,
    box("moov", box("mvhd", bytes(100)), withTimescale, box("mvex", box("trex", bytes(24)))),
    ...starts.flatMap((t, i) => [
      box(
        "moof",
        box("mfhd", bytes(8)),
        box(
          "traf",
          box("tfhd", bytes(8)),
          box("tfdt", i === starts.length - 1 ? u32(1 << 24, 0, t * 1000) : u32(0, t * 1000)),
        ),
      ),
      box("mdat", bytes(16)),
    ]),
  );
}

describe("the fragments a loop can start from", () => {
  it("are read from each fragment's decode time, version 0 and 1 alike", () => {
    const clip = fragmentedClip([0, 2, 4]);
    const fragments = clipFragments(clip);
    expect(fragments.map((f) => f.time)).toEqual([0, 2, 4]);
    expect(fragments.map((f) => String.fromCharCode(...clip.subarray(f.at + 4, f.at + 8)))).toEqual([
      "moof",
      "moof",
      "moof",
    ]);
    expect(fragmentedMp4Type(clip)).toBe(H264);
  });

  it("are those of the built-in loops, one at each key frame", () => {
    const file = new Uint8Array(readFileSync(join(__dirname, "../public/assets/background-videos/loop1.preview.mp4")));
    const times = clipFragments(file).map((f) => f.time);
    expect(times[0]).toBe(0);
    expect(times.length).toBeGreaterThan(1);
    expect(times.at(-1)!).toBeLessThan(6);
  });
});

// The console's preview grows past the small tier while its loop plays through a media source.
describe("a seamless loop's tier switch", () => {
  const SMALL = fragmentedClip([0, 1, 2, 3, 4, 5]);
  const PREVIEW = fragmentedClip([0, 2, 4]);
  let sources: FakeMediaSource[];
  let width = 400;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    buffers = [];
    sources = [];
    width = 400;
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
      () => ({ width, height: width / 2, x: 0, y: 0, top: 0, left: 0, right: width, bottom: width / 2 }) as DOMRect,
    );
    stubMediaSource(sources);
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => {
        const file = url.includes(".small.") ? SMALL : url.includes(".preview.") ? PREVIEW : null;
        return file
          ? new Response(file, { status: 200, headers: { "Content-Length": String(file.length) } })
          : new Response(null, { status: 404 });
      }),
    );
    let n = 0;
    URL.createObjectURL = () => `blob:zlm/tier-${++n}`;
    URL.revokeObjectURL = () => {};
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  // the reads and the page's answers to them, run out
  const settle = () =>
    act(async () => {
      for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
    });
  const advance = (ms: number) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });

  it.each([
    // element time (clip time) at the switch → seconds played on, clip time the new tier starts at
    [8.7, 1.3, 4],
    [7.0, 1.0, 2],
    [10.5, 1.5, 0],
  ])("at %s s plays on %s s, then the new tier starts at its clip time %s, never seeking", async (at, wait, from) => {
    const { container } = render(
      <TieredVideo src="/assets/background-videos/loop1.mp4" loop seamless autoPlay muted />,
    );
    const video = container.querySelector("video")!;
    let time = 0;
    const seeks: number[] = [];
    Object.defineProperty(video, "currentTime", { get: () => time, set: (t: number) => void seeks.push(t) });
    const open = async (source: FakeMediaSource) => {
      source.readyState = "open";
      await act(async () => void source.dispatchEvent(new Event("sourceopen")));
      await settle();
    };
    await settle();
    expect(video.getAttribute("src")).toBe("blob:zlm/tier-1");
    await open(sources[0]);
    expect(buffers[0].appended).toEqual([0, 6]);

    time = at;
    await act(async () => void video.dispatchEvent(new Event("timeupdate")));
    expect(loopClipTime(video)).toBeCloseTo(at % 6);
    width = 700;
    await advance(500 + 250); // the check, then the upgrade's delay
    await settle();
    if (wait > 0) {
      await advance(wait * 1000 - 10);
      await settle();
      expect(sources.length, "still on the small tier").toBe(1);
      time = at + wait; // played on to the join
      await advance(10);
    }
    await settle();
    expect(sources.length).toBe(2);
    expect(video.getAttribute("src")).toBe("blob:zlm/tier-2");
    time = 0; // a new source's time starts at 0
    await open(sources[1]);
    // the first copy holds the preview clip from that fragment on, its start at the element's 0;
    // the next copy follows the clip's end
    const first = clipFragments(buffers[1].bytes[0]);
    expect(first[0]?.time).toBe(from);
    expect(buffers[1].appended).toEqual([0 - from, 6 - from]);
    expect(loopClipTime(video)).toBeCloseTo(from);
    time = 6 - from + 0.1;
    await act(async () => void video.dispatchEvent(new Event("timeupdate")));
    expect(buffers[1].appended).toEqual([0 - from, 6 - from, 12 - from]);
    expect(seeks).toEqual([]);
  });
});
