// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SupabaseClient } from "@supabase/supabase-js";
import type { OutputPreset } from "../../content/model";
import { DEFAULT_PRESET } from "../../content/store";
import { freshStore } from "../../content/store/store.fixture";
import { SNACK_EVENT, type SnackMessage } from "../../notice/snack";

vi.mock("../../render/videoStill", () => ({ captureVideoStill: async () => null }));

import {
  CONNECT_FAILED_SNACK,
  OVERSIZE_SNACK,
  ROOM_ALPHABET,
  ROOM_STORAGE_KEY,
  connectRemoteScreen,
  disconnectRemoteScreen,
  fitRemoteScreenMessage,
  flushRealtimeUsage,
  formatRoomCode,
  getRemoteScreenCount,
  getRemoteScreenRoom,
  isRemoteScreenConnected,
  onRemoteScreenCountChange,
  publishRemoteScreenFrame,
  remoteScreenLink,
  resetRemoteScreenChannelForTest,
  sendRemoteScreenMessage,
  usage,
  type WebScreenMessage,
} from "./channel";
import { startRemoteScreenFeed } from "./feed";

type Handler = (payload?: unknown) => void;

/** A realtime channel that answers the subscription with a chosen status. */
class FakeChannel {
  handlers = new Map<string, Handler>();
  sent: WebScreenMessage[] = [];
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
  async send(m: { payload: WebScreenMessage }) {
    this.sent.push(m.payload);
    return "ok";
  }
  presenceState() {
    return this.presence;
  }
  join(screens: number) {
    this.presence = { controller: [{ role: "controller" }] };
    for (let i = 0; i < screens; i++) this.presence[`s${i}`] = [{ role: "screen" }];
    this.handlers.get("presence:sync")?.();
  }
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

let snacks: SnackMessage[] = [];
const onSnack = (e: Event) => snacks.push((e as CustomEvent<SnackMessage>).detail);
const fetches: [string, RequestInit][] = [];
const flush = async () => {
  for (let i = 0; i < 6; i++) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  channels = [];
  removed = [];
  status = "SUBSCRIBED";
  snacks = [];
  fetches.length = 0;
  resetRemoteScreenChannelForTest(async () => fakeClient);
  window.addEventListener(SNACK_EVENT, onSnack);
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    fetches.push([url, init]);
    return new Response(null);
  });
});
afterEach(() => {
  window.removeEventListener(SNACK_EVENT, onSnack);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("room", () => {
  it("draws code and key from the alphabet, stores them, and keeps a valid stored room", () => {
    const room = getRemoteScreenRoom();
    expect(room.code).toMatch(new RegExp(`^[${ROOM_ALPHABET}]{6}$`));
    expect(room.key).toMatch(new RegExp(`^[${ROOM_ALPHABET}]{16}$`));
    expect(JSON.parse(localStorage.getItem(ROOM_STORAGE_KEY)!)).toEqual(room);
    resetRemoteScreenChannelForTest(async () => fakeClient);
    expect(getRemoteScreenRoom()).toEqual(room);
    expect(remoteScreenLink()).toMatch(new RegExp(`/presentation\\.html\\?room=${room.code}#k=${room.key}$`));
  });

  it.each([['{"code":"","key":"ABCDEFGHJKMNPQRS"}'], ['{"code":"ABCDEF","key":""}'], ["not json"]])(
    "replaces the stored room %s with a new stored one",
    (raw) => {
      localStorage.setItem(ROOM_STORAGE_KEY, raw);
      const room = getRemoteScreenRoom();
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
  it("joins screen:<code> as the controller and counts only screens in presence", async () => {
    const counts: number[] = [];
    onRemoteScreenCountChange((n) => counts.push(n));
    await connectRemoteScreen();
    const c = channels[0];
    expect(c.name).toBe(`screen:${getRemoteScreenRoom().code}`);
    expect(c.opts).toEqual({ config: { broadcast: { self: false }, presence: { key: "controller" } } });
    expect(c.tracked).toEqual([{ role: "controller" }]);
    c.join(2);
    expect(getRemoteScreenCount()).toBe(2);
    expect(counts).toEqual([2]);
  });

  it("a failed subscription leaves no channel, removes it, and the next publish tries again", async () => {
    status = "CHANNEL_ERROR";
    expect(await publishRemoteScreenFrame({ type: "full-refresh", html: "<p>a</p>" })).toBe(false);
    expect(isRemoteScreenConnected()).toBe(false);
    expect(removed).toEqual([channels[0]]);
    expect(snacks.map((s) => [s.text, s.kind])).toEqual([[CONNECT_FAILED_SNACK, "error"]]);
    status = "SUBSCRIBED";
    expect(await publishRemoteScreenFrame({ type: "full-refresh", html: "<p>b</p>" })).toBe(true);
    expect(channels).toHaveLength(2);
    expect(channels[1].sent.map((m) => m.html)).toEqual(["<p>b</p>"]);
  });

  it("a channel closed while it is joining is removed once joined, and counts no session", async () => {
    const joining = connectRemoteScreen();
    await Promise.resolve();
    await Promise.resolve();
    disconnectRemoteScreen();
    await expect(joining).rejects.toThrow();
    expect(removed).toContain(channels[0]);
    expect(isRemoteScreenConnected()).toBe(false);
    expect(usage.sessions).toBe(0);
  });

  it("sends with the room key and counts one delivery per screen plus the server's", async () => {
    await connectRemoteScreen();
    const c = channels[0];
    c.join(2);
    usage.messages = 0;
    usage.bytes = 0;
    sendRemoteScreenMessage({ type: "full-refresh", html: "<p>نص</p>" });
    const payload = c.sent[0];
    expect(payload.k).toBe(getRemoteScreenRoom().key);
    expect(usage.messages).toBe(3);
    expect(usage.bytes).toBe(3 * new TextEncoder().encode(JSON.stringify(payload)).length);
  });

  it("answers a late screen's hello with the last full frame, even after a verse update", async () => {
    await publishRemoteScreenFrame({ type: "full-refresh", html: "F1", font: "Amiri" });
    await publishRemoteScreenFrame({ type: "update-verse", html: "V2", full: "F2", duration: 300, font: "Amiri" });
    const c = channels[0];
    c.handlers.get("broadcast:hello")!();
    expect(c.sent.at(-1)).toEqual({ type: "full-refresh", html: "F2", font: "Amiri", k: getRemoteScreenRoom().key });
  });

  it("reports the counters as text every 120 s and not when only bytes are left", async () => {
    await connectRemoteScreen();
    sendRemoteScreenMessage({ type: "full-refresh", html: "x" });
    vi.advanceTimersByTime(120_000);
    expect(fetches).toHaveLength(1);
    const [url, init] = fetches[0];
    expect(url).toMatch(/\/realtime-usage\.php$/);
    expect(init).toMatchObject({ method: "POST", keepalive: true, mode: "no-cors" });
    expect(JSON.parse(init.body as string)).toEqual({ messages: 1, bytes: expect.any(Number), sessions: 1 });
    expect(usage).toEqual({ messages: 0, bytes: 0, sessions: 0 });
    usage.bytes = 10;
    flushRealtimeUsage();
    expect(fetches).toHaveLength(1);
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
    expect(fitRemoteScreenMessage(at)).toBe(at);
    expect(snacks).toHaveLength(0);
    const over = messageOf(180_001);
    const fitted = fitRemoteScreenMessage(over);
    expect(fitted.html).toContain('<img src="">');
    expect(fitted.html).toContain("background:none");
    expect(fitted.html).not.toContain("data:");
    expect(fitted.html).toContain("ن".repeat(80_000));
    fitRemoteScreenMessage({ type: "update-verse", html: over.html, full: over.html, duration: 0 });
    expect(snacks.map((s) => [s.text, s.kind])).toEqual([[OVERSIZE_SNACK, "offline"]]);
  });

  it("also strips the full frame of a verse update", () => {
    const big = messageOf(180_500).html;
    const fitted = fitRemoteScreenMessage({ type: "update-verse", html: "v", full: big, duration: 300 });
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
    const stop = startRemoteScreenFeed();
    await flush();
    return { store, stop, sent: () => channels[0]?.sent ?? [] };
  }

  it("sends a full frame, then a verse update of 300 ms (0 without transition) for a text change", async () => {
    for (const [transition, duration] of [
      ["fade", 300],
      ["none", 0],
    ] as const) {
      resetRemoteScreenChannelForTest(async () => fakeClient);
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
    channels[0].join(1);
    expect(getRemoteScreenCount()).toBe(1);
    store.setState({ outputPresets: [{ ...DEFAULT_PRESET }] });
    await flush();
    expect(isRemoteScreenConnected()).toBe(false);
    expect(getRemoteScreenCount()).toBe(0);
    expect(removed).toContain(channels[0]);
    expect(fetches.map((f) => f[0])).toEqual([expect.stringMatching(/realtime-usage\.php$/)]);
    stop();
  });

  it("starts once: a second start answers the same stop function", async () => {
    const { stop } = await live();
    expect(startRemoteScreenFeed()).toBe(stop);
    stop();
  });
});
