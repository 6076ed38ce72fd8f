// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SupabaseClient } from "@supabase/supabase-js";
import type { OutputPreset, Template } from "../../content/model";
import { DEFAULT_PRESET } from "../../content/store";
import { freshStore, song } from "../../content/store/store.fixture";
import { SNACK_EVENT, type SnackMessage } from "../../notice/snack";

vi.mock("../../render/videoStill", () => ({ captureVideoStill: async () => null }));

import {
  ANSWER_INTERVAL_MS,
  CONNECT_FAILED_SNACK,
  PROOF_WINDOW_MS,
  OVERSIZE_SNACK,
  ROOM_STORAGE_KEY,
  RemoteScreenChannel,
} from "./channel";
import {
  ROOM_ALPHABET,
  formatRoomCode,
  fromBase64Url,
  signedFrameText,
  toBase64Url,
  type SignedWebScreenMessage,
  type WebScreenMessage,
} from "./signing";
import { RemoteScreenFeed } from "./feed";
import { screenOf } from "./testScreen";
import { jpegHead } from "../../content/bitmapHeads.fixture";

type Handler = (message?: { payload?: unknown }) => void;

/** A realtime channel that answers the subscription with a chosen status. */
class FakeChannel {
  handlers = new Map<string, Handler>();
  events: { event: string; payload: Record<string, unknown> }[] = [];
  tracked: unknown[] = [];
  presence: Record<string, { role: string }[]> = {};
  constructor(
    public name: string,
    public opts: unknown,
    private status: string,
  ) {}
  on(type: string, filter: { event: string }, cb: Handler) {
    this.handlers.set(`${type}:${filter.event}`, cb);
    return this;
  }
  subscribe(cb: (status: string) => void) {
    queueMicrotask(() => cb(this.status));
    return this;
  }
  async track(p: unknown) {
    this.tracked.push(p);
    return "ok";
  }
  async send(m: { event: string; payload: Record<string, unknown> }) {
    this.events.push({ event: m.event, payload: m.payload });
    return "ok";
  }
  /** The frames broadcast, in order. */
  get sent(): SignedWebScreenMessage[] {
    return this.events.filter((e) => e.event === "slide").map((e) => e.payload as unknown as SignedWebScreenMessage);
  }
  nonces(): string[] {
    return this.events.filter((e) => e.event === "challenge").map((e) => e.payload.nonce as string);
  }
  /** Someone on the channel broadcasts an event to the console. */
  say(event: string, payload: unknown = {}) {
    this.handlers.get(`broadcast:${event}`)?.({ payload });
  }
  presenceState() {
    return this.presence;
  }
  join(screens: number | string[]) {
    this.presence = { controller: [{ role: "controller" }] };
    const ids = typeof screens === "number" ? Array.from({ length: screens }, (_, i) => `s${i}`) : screens;
    for (const id of ids) this.presence[id] = [{ role: "screen" }];
    this.handlers.get("presence:sync")?.();
  }
}

const encoder = new TextEncoder();

/** Screens present on the channel that answer its last challenge, as screens opened on the link do. */
async function prove(c: FakeChannel, ids: string[]) {
  c.join(ids);
  const screen = await screenOf(await screenChannel.link());
  if (!c.nonces().length) c.say("hello");
  for (const id of ids) c.say("proof", await screen.proof(id, c.nonces().at(-1)!));
  await flush();
  return screen;
}

let channels: FakeChannel[] = [];
let removed: FakeChannel[] = [];
let status = "SUBSCRIBED";
const fakeClient = {
  channel: (name: string, opts: unknown) => {
    const c = new FakeChannel(name, opts, status);
    channels.push(c);
    return c;
  },
  removeChannel: async (c: FakeChannel) => {
    removed.push(c);
    return "ok";
  },
} as unknown as SupabaseClient;

// each test's console has a channel of its own
let screenChannel: RemoteScreenChannel;
let snacks: SnackMessage[] = [];
const onSnack = (e: Event) => snacks.push((e as CustomEvent<SnackMessage>).detail);
const fetches: [string, RequestInit][] = [];
const flush = async () => {
  for (let i = 0; i < 6; i++) await Promise.resolve();
  await screenChannel.idle();
};

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  channels = [];
  removed = [];
  status = "SUBSCRIBED";
  snacks = [];
  fetches.length = 0;
  screenChannel = new RemoteScreenChannel(async () => fakeClient);
  window.addEventListener(SNACK_EVENT, onSnack);
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    fetches.push([url, init]);
    return new Response(null);
  });
});
afterEach(() => {
  screenChannel.dispose();
  window.removeEventListener(SNACK_EVENT, onSnack);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("room", () => {
  it("draws code and key from the alphabet, stores them with a signing key, and keeps a valid stored room", async () => {
    const room = screenChannel.room();
    expect(room.code).toMatch(new RegExp(`^[${ROOM_ALPHABET}]{6}$`));
    expect(room.key).toMatch(new RegExp(`^[${ROOM_ALPHABET}]{16}$`));
    expect(JSON.parse(localStorage.getItem(ROOM_STORAGE_KEY)!)).toEqual(room);
    const link = await screenChannel.link();
    // the fragment: the key, and the public key as an uncompressed P-256 point
    const match = new RegExp(`/presentation\\.html\\?room=${room.code}#k=${room.key}&p=([A-Za-z0-9_-]{87})$`).exec(
      link,
    );
    expect(match).not.toBeNull();
    expect(fromBase64Url(match![1])[0]).toBe(4);
    const stored = JSON.parse(localStorage.getItem(ROOM_STORAGE_KEY)!);
    expect(stored).toMatchObject({ ...room, sign: { kty: "EC", crv: "P-256", d: expect.any(String) } });
    screenChannel.dispose();
    screenChannel = new RemoteScreenChannel(async () => fakeClient);
    expect(screenChannel.room()).toEqual(room);
    expect(await screenChannel.link()).toBe(link);
  });

  it.each([[undefined], [{ kty: "EC", crv: "P-256", d: "AAAA", x: "AAAA", y: "AAAA" }], ["not a key"]])(
    "keeps a stored room's code and key and makes a new signing key for the stored key %j",
    async (sign) => {
      localStorage.setItem(ROOM_STORAGE_KEY, JSON.stringify({ code: "ABCDEF", key: "ABCDEFGHJKMNPQRS", sign }));
      const link = await screenChannel.link();
      expect(link).toMatch(/\?room=ABCDEF#k=ABCDEFGHJKMNPQRS&p=[A-Za-z0-9_-]{87}$/);
      const stored = JSON.parse(localStorage.getItem(ROOM_STORAGE_KEY)!);
      expect(stored.sign).toMatchObject({ kty: "EC", crv: "P-256" });
      expect(stored.sign).not.toEqual(sign);
    },
  );

  it.each([['{"code":"","key":"ABCDEFGHJKMNPQRS"}'], ['{"code":"ABCDEF","key":""}'], ["not json"]])(
    "replaces the stored room %s with a new stored one",
    (raw) => {
      localStorage.setItem(ROOM_STORAGE_KEY, raw);
      const room = screenChannel.room();
      expect(room.code).toHaveLength(6);
      expect(room.key).toHaveLength(16);
      expect(JSON.parse(localStorage.getItem(ROOM_STORAGE_KEY)!)).toEqual(room);
    },
  );

  it("shows the code as three, a space and three", () => {
    expect(formatRoomCode("ABC234")).toBe("ABC 234");
  });
});

describe("channel", () => {
  it("joins screen:<code> as the controller and counts only screens in presence that proved", async () => {
    const counts: number[] = [];
    screenChannel.onScreenCountChange((n) => counts.push(n));
    await screenChannel.connect();
    const c = channels[0];
    expect(c.name).toBe(`screen:${screenChannel.room().code}`);
    expect(c.opts).toEqual({ config: { broadcast: { self: false }, presence: { key: "controller" } } });
    expect(c.tracked).toEqual([{ role: "controller" }]);
    c.join(2);
    expect(screenChannel.screenCount()).toBe(0);
    await prove(c, ["s0", "s1"]);
    expect(screenChannel.screenCount()).toBe(2);
    expect(counts).toEqual([0, 0, 1, 2]);
  });

  it("a failed subscription leaves no channel, removes it, and the next publish tries again", async () => {
    status = "CHANNEL_ERROR";
    expect(await screenChannel.publish({ type: "full-refresh", html: "<p>a</p>" })).toBe(false);
    expect(screenChannel.isConnected()).toBe(false);
    expect(removed).toEqual([channels[0]]);
    expect(snacks.map((s) => [s.text, s.kind])).toEqual([[CONNECT_FAILED_SNACK, "error"]]);
    status = "SUBSCRIBED";
    expect(await screenChannel.publish({ type: "full-refresh", html: "<p>b</p>" })).toBe(true);
    await flush();
    expect(channels).toHaveLength(2);
    expect(channels[1].sent.map((m) => m.html)).toEqual(["<p>b</p>"]);
  });

  it("a channel closed while it is joining is removed once joined, and counts no session", async () => {
    const joining = screenChannel.connect();
    await Promise.resolve();
    await Promise.resolve();
    screenChannel.disconnect();
    await expect(joining).rejects.toThrow();
    expect(removed).toContain(channels[0]);
    expect(screenChannel.isConnected()).toBe(false);
    expect(screenChannel.usage.sessions).toBe(0);
  });

  it("sends signed frames and counts one delivery per proven screen plus the server's", async () => {
    await screenChannel.connect();
    const c = channels[0];
    const screen = await prove(c, ["a", "b"]);
    expect(screenChannel.screenCount()).toBe(2);
    screenChannel.usage.messages = 0;
    screenChannel.usage.bytes = 0;
    screenChannel.send({ type: "full-refresh", html: "<p>نص</p>" });
    await flush();
    const payload = c.sent[0];
    expect(payload).toMatchObject({ type: "full-refresh", html: "<p>نص</p>" });
    expect(await screen.draws(payload)).toBe(true);
    expect(screenChannel.usage.messages).toBe(3);
    expect(screenChannel.usage.bytes).toBe(3 * new TextEncoder().encode(JSON.stringify(payload)).length);
  });

  it("answers a late screen's hello with a challenge, and its proof with the last full frame", async () => {
    await screenChannel.publish({ type: "full-refresh", html: "F1", font: "Amiri" });
    await screenChannel.publish({ type: "update-verse", html: "V2", full: "F2", duration: 300, font: "Amiri" });
    await flush();
    const c = channels[0];
    const screen = await screenOf(await screenChannel.link());
    c.say("hello");
    expect(c.nonces()).toHaveLength(1);
    expect(c.sent).toHaveLength(2);
    c.join(["late"]);
    c.say("proof", await screen.proof("late", c.nonces()[0]));
    await flush();
    const { seq, sig, ...answer } = c.sent.at(-1)!;
    expect(answer).toEqual({ type: "full-refresh", html: "F2", font: "Amiri" });
    expect(await screen.draws({ ...answer, seq, sig })).toBe(true);
    expect(screenChannel.screenCount()).toBe(1);
  });

  it("reports the counters as text every 120 s and not when only bytes are left", async () => {
    await screenChannel.connect();
    screenChannel.send({ type: "full-refresh", html: "x" });
    await flush();
    vi.advanceTimersByTime(120_000);
    expect(fetches).toHaveLength(1);
    const [url, init] = fetches[0];
    expect(url).toMatch(/\/realtime-usage\.php$/);
    expect(init).toMatchObject({ method: "POST", keepalive: true, mode: "no-cors" });
    expect(JSON.parse(init.body as string)).toEqual({ messages: 1, bytes: expect.any(Number), sessions: 1 });
    expect(screenChannel.usage).toEqual({ messages: 0, bytes: 0, sessions: 0 });
    screenChannel.usage.bytes = 10;
    screenChannel.flushUsage();
    expect(fetches).toHaveLength(1);
  });
});

describe("who draws and who counts", () => {
  async function joined() {
    await screenChannel.connect();
    const c = channels[0];
    const link = await screenChannel.link();
    return { c, link, screen: await screenOf(link) };
  }

  it("a screen draws only the console's frames, and no payload carries the room's key", async () => {
    const { c, link, screen } = await joined();
    c.say("hello");
    screenChannel.send({ type: "full-refresh", html: "<p>أ</p>" });
    screenChannel.send({ type: "update-verse", html: "<p>ب</p>", full: "<p>ب</p>", duration: 300 });
    await flush();
    const [first, second] = c.sent;
    const other = await crypto.subtle.generateKey({ name: "ECDSA", namedCurve: "P-256" }, false, ["sign"]);
    const signedByOther = async (m: WebScreenMessage & { seq: number }) => {
      const text = signedFrameText(screenChannel.room().code, m);
      const sig = await crypto.subtle.sign({ name: "ECDSA", hash: "SHA-256" }, other.privateKey, encoder.encode(text));
      return { ...m, sig: toBase64Url(new Uint8Array(sig)) };
    };
    const forged = '<img src="x" onerror="alert(1)">';
    const cases: [string, Partial<SignedWebScreenMessage>, boolean][] = [
      ["the first genuine frame", first, true],
      ["its html replaced", { ...second, html: forged }, false],
      [
        "the room's key instead of a signature",
        { type: "full-refresh", html: forged, k: screenChannel.room().key } as never,
        false,
      ],
      [
        "signed by another pair",
        await signedByOther({ type: "full-refresh", html: forged, seq: second.seq + 5 }),
        false,
      ],
      ["a later number on a genuine signature", { ...second, seq: second.seq + 5 }, false],
      ["the second genuine frame", second, true],
      ["the first one again", first, false],
    ];
    const drawn = [];
    for (const [, m] of cases) drawn.push(await screen.draws(m));
    expect(drawn).toEqual(cases.map(([, , want]) => want));
    const key = new URL(link, "https://site.invalid").hash.match(/k=([^&]+)/)![1];
    expect(c.events.length).toBeGreaterThan(2);
    for (const e of c.events) expect(JSON.stringify(e.payload)).not.toContain(key);
  });

  it("50 hellos make one challenge at once and one more at the end of the interval, and no frame", async () => {
    const { c } = await joined();
    await screenChannel.publish({ type: "full-refresh", html: "F" });
    await flush();
    for (let i = 0; i < 50; i++) c.say("hello");
    expect(c.nonces()).toHaveLength(1);
    vi.advanceTimersByTime(ANSWER_INTERVAL_MS);
    expect(c.nonces()).toHaveLength(2);
    vi.advanceTimersByTime(10 * ANSWER_INTERVAL_MS);
    await flush();
    expect(c.nonces()).toHaveLength(2);
    expect(c.sent).toHaveLength(1);
  });

  it("50 screens proving at once get one full frame at once and one at the end of the interval", async () => {
    const { c, screen } = await joined();
    await screenChannel.publish({ type: "full-refresh", html: "F" });
    c.say("hello");
    const ids = Array.from({ length: 50 }, (_, i) => `screen-${i}`);
    c.join(ids);
    const nonce = c.nonces()[0];
    for (const id of ids) c.say("proof", await screen.proof(id, nonce));
    await flush();
    expect(c.sent).toHaveLength(2);
    vi.advanceTimersByTime(ANSWER_INTERVAL_MS);
    await flush();
    expect(c.sent).toHaveLength(3);
    vi.advanceTimersByTime(10 * ANSWER_INTERVAL_MS);
    await flush();
    expect(c.sent).toHaveLength(3);
    expect(screenChannel.screenCount()).toBe(50);
  });

  it("counts only screens that proved they hold the link, each proof once", async () => {
    const { c, screen } = await joined();
    c.join(["a", "b", "c"]);
    expect(screenChannel.screenCount()).toBe(0);
    const [nonce] = c.nonces();
    const stranger = await screenOf(
      `https://site/presentation.html?room=${screenChannel.room().code}#k=WRONGKEY&p=${(await screenChannel.link()).split("p=")[1]}`,
    );
    const ofA = await screen.proof("a", nonce);
    const bad: [string, unknown][] = [
      ["a wrong key", await stranger.proof("a", nonce)],
      ["a's proof for b", { ...ofA, id: "b" }],
      ["a challenge never sent", await screen.proof("a", "bm90LXNlbnQ")],
      ["no mac", { id: "a", nonce }],
      ["a mac that is not base64", { id: "a", nonce, mac: "!!!" }],
    ];
    for (const [, proof] of bad) c.say("proof", proof);
    await flush();
    expect(screenChannel.screenCount()).toBe(0);
    c.say("proof", ofA);
    await flush();
    expect(screenChannel.screenCount()).toBe(1);
    // a leaves and comes back: its old proof is spent, a new challenge is answered
    c.join(["b", "c"]);
    c.join(["a", "b", "c"]);
    c.say("proof", ofA);
    await flush();
    expect(screenChannel.screenCount()).toBe(0);
    vi.advanceTimersByTime(ANSWER_INTERVAL_MS);
    const fresh = c.nonces().at(-1)!;
    expect(fresh).not.toBe(nonce);
    c.say("proof", await screen.proof("a", fresh));
    await flush();
    expect(screenChannel.screenCount()).toBe(1);
    // a challenge answered too late does not count
    vi.advanceTimersByTime(PROOF_WINDOW_MS + 1);
    c.say("proof", await screen.proof("b", fresh));
    await flush();
    expect(screenChannel.screenCount()).toBe(1);
  });
});

describe("fitRemoteScreenMessage", () => {
  // A message whose JSON text is exactly `bytes` long in UTF-8, with an embedded picture.
  function messageOf(bytes: number): WebScreenMessage {
    const img = '<img src="data:image/jpeg;base64,AAAA"><div style="background:url(\'data:image/png;base64,BB\')">';
    const base: WebScreenMessage = { type: "full-refresh", html: img };
    const left = bytes - new TextEncoder().encode(JSON.stringify(base)).length;
    const arabic = "ن".repeat(Math.floor(left / 2)) + (left % 2 ? "x" : "");
    return { type: "full-refresh", html: img + arabic };
  }

  it("keeps 180,000 bytes unchanged and strips data pictures from 180,001 on, warning once per run", () => {
    const at = messageOf(180_000);
    expect(new TextEncoder().encode(JSON.stringify(at)).length).toBe(180_000);
    expect(screenChannel.fit(at)).toBe(at);
    expect(snacks).toHaveLength(0);
    const over = messageOf(180_001);
    const fitted = screenChannel.fit(over);
    expect(fitted.html).toContain('<img src="">');
    expect(fitted.html).toContain("background:none");
    expect(fitted.html).not.toContain("data:");
    expect(fitted.html).toContain("ن".repeat(80_000));
    screenChannel.fit({ type: "update-verse", html: over.html, full: over.html, duration: 0 });
    expect(snacks.map((s) => [s.text, s.kind])).toEqual([[OVERSIZE_SNACK, "offline"]]);
  });

  it("also strips the full frame of a verse update", () => {
    const big = messageOf(180_500).html;
    const fitted = screenChannel.fit({ type: "update-verse", html: "v", full: big, duration: 300 });
    expect(fitted.full).not.toContain("data:");
    expect(fitted.html).toBe("v");
  });
});

describe("feed", () => {
  const remote = (extra: Partial<OutputPreset> = {}): OutputPreset => ({
    ...DEFAULT_PRESET,
    id: "pr-web",
    screenTarget: "remote-screen",
    isLive: true,
    ...extra,
  });
  const slide = (content: string) => ({ id: content, content });

  async function live(extra: Partial<OutputPreset> = {}) {
    const store = freshStore();
    store.setState({ outputPresets: [remote(extra)], liveSlide: slide("السلام لكم"), fontAutoScale: false });
    const feed = new RemoteScreenFeed(screenChannel);
    feed.start();
    await flush();
    return { store, feed, stop: () => feed.stop(), sent: () => channels[0]?.sent ?? [] };
  }

  it("sends a full frame, then a verse update of 300 ms (0 without transition) for a text change", async () => {
    for (const [transition, duration] of [
      ["fade", 300],
      ["none", 0],
    ] as const) {
      screenChannel.dispose();
      screenChannel = new RemoteScreenChannel(async () => fakeClient);
      channels = [];
      const { store, stop, sent } = await live({ transitionType: transition });
      expect(sent().map((m) => m.type)).toEqual(["full-refresh"]);
      expect(sent()[0].html).toContain("السلام لكم");
      store.setState({ liveSlide: slide("نعمة ربنا") });
      await flush();
      const update = sent()[1];
      expect(update).toMatchObject({ type: "update-verse", duration });
      expect(update.html).toContain("نعمة ربنا");
      expect(update.html).not.toContain('id="zm-remote"');
      expect(update.full).toContain("نعمة ربنا");
      stop();
    }
  });

  it("a slide's picture by web address is sent once it is read", async () => {
    let answer!: () => void;
    const read = new Promise<void>((r) => (answer = r));
    vi.stubGlobal("fetch", async () => {
      await read;
      return new Response(jpegHead(16, 16));
    });
    const url = "https://example.org/slide.jpg";
    const store = freshStore();
    store.setState({
      outputPresets: [remote()],
      liveSlide: { ...slide("السلام لكم"), background: url },
      fontAutoScale: false,
    });
    const feed = new RemoteScreenFeed(screenChannel);
    try {
      feed.start();
      await flush();
      const sent = () => channels[0]?.sent ?? [];
      expect(sent()).toHaveLength(1);
      expect(sent()[0].html).not.toContain(url);
      answer();
      await vi.waitFor(() => expect(sent().at(-1)?.html).toContain(url));
    } finally {
      feed.stop();
      vi.unstubAllGlobals();
    }
  });

  it("sends one black frame off the air, nothing while off, and a full frame when back on", async () => {
    const { store, stop, sent } = await live();
    store.setState({ outputPresets: [remote({ isLive: false })] });
    store.setState({ liveSlide: slide("غيره"), outputPresets: [remote({ isLive: false, name: "x" })] });
    await flush();
    expect(sent()).toHaveLength(2);
    expect(sent()[1].type).toBe("full-refresh");
    expect(sent()[1].html).toContain("background:#000;");
    expect(sent()[1].html).not.toContain("السلام");
    expect(sent()[1].font).toBeUndefined();
    store.setState({ outputPresets: [remote({ isLive: true })] });
    await flush();
    expect(sent()).toHaveLength(3);
    expect(sent()[2].type).toBe("full-refresh");
    expect(sent()[2].html).toContain("غيره");
    stop();
  });

  it("sends a full frame when the template changes and nothing when an unrelated field changes", async () => {
    const { store, stop, sent } = await live();
    store.setState({ searchQuery: "x" } as never);
    store.setState({ outputPresets: [remote({ layerVisibility: { bg: false } })] });
    await flush();
    expect(sent().map((m) => m.type)).toEqual(["full-refresh", "full-refresh"]);
    stop();
  });

  it("closes the channel, reports the counters and counts 0 when no preset targets the remote screen", async () => {
    const { store, stop } = await live();
    await prove(channels[0], ["s0"]);
    expect(screenChannel.screenCount()).toBe(1);
    store.setState({ outputPresets: [{ ...DEFAULT_PRESET }] });
    await flush();
    expect(screenChannel.isConnected()).toBe(false);
    expect(screenChannel.screenCount()).toBe(0);
    expect(removed).toContain(channels[0]);
    expect(fetches.map((f) => f[0])).toEqual([expect.stringMatching(/realtime-usage\.php$/)]);
    stop();
  });

  it("an edit of the next slide of the song on air reaches the next layer, nothing else changing", async () => {
    const next: Template = {
      id: "tpl-next",
      name: "n",
      defaultImageUrl: "",
      layers: [
        { id: "now", name: "now", type: "text", visible: true, isDynamic: true },
        {
          id: "next",
          name: "next",
          type: "text",
          visible: true,
          isDynamic: true,
          dynamicSource: "next",
          y: 900,
          h: 100,
        },
      ],
    };
    const { store, stop, sent } = await live({ templateId: next.id });
    const s = song("s1", ["الأولى", "الثانية"]);
    store.setState({
      templates: [next],
      songs: [s],
      selectedSongId: "s1",
      selectedSlideIndex: 0,
      selectedVirtualIndex: 0,
    });
    await flush();
    expect(sent().at(-1)!.html).toContain("الثانية");
    store.setState({
      songs: [{ ...s, slides: [s.slides[0], { ...s.slides[1], content: "الثانية بعد التعديل" }] }],
    });
    await flush();
    expect(sent().at(-1)!.html).toContain("الثانية بعد التعديل");
    stop();
  });

  it("starts once: a second start sends nothing more, and a stopped feed follows no change", async () => {
    const { store, feed, sent } = await live();
    feed.start();
    store.setState({ liveSlide: slide("نعمة ربنا") });
    await flush();
    expect(sent().map((m) => m.type)).toEqual(["full-refresh", "update-verse"]);
    feed.stop();
    store.setState({ liveSlide: slide("غيره") });
    await flush();
    expect(sent()).toHaveLength(2);
  });
});
