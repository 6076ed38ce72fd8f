// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaFile, OutputPreset, Template } from "../content/model";
import { DEFAULT_TEMPLATE, useAppStore } from "../content/store";
import { freshStore, song } from "../content/store/store.fixture";
import { jpegHead } from "../content/bitmapHeads.fixture";

const bridge = vi.hoisted(() => ({
  sent: [] as { label: string; event: string; payload: any }[],
  listeners: new Map<string, (e: { payload: unknown }) => void>(),
}));

vi.mock("../host/bridge", () => ({
  hostPresent: () => false,
  async emitTo(label: string, event: string, payload?: unknown) {
    bridge.sent.push({ label, event, payload });
  },
  async listen(event: string, h: (e: { payload: unknown }) => void) {
    bridge.listeners.set(event, h);
    return () => bridge.listeners.delete(event);
  },
}));

const { LIVE_CONTENT_FIELDS, LiveSender } = await import("./liveContent");
const { timerLabel } = await import("../render/onAir");
const { canvasSizeFor } = await import("../content/targets");

const st = () => useAppStore.getState();

function preset(id: string, extra: Partial<OutputPreset> = {}): OutputPreset {
  return {
    id,
    name: id,
    screenTarget: "external-window",
    templateId: "tpl-dark",
    layerVisibility: {},
    isLive: true,
    ...extra,
  };
}

const payloads = () => bridge.sent.map((s) => s.payload);
const lastFor = (id: string) => bridge.sent.filter((s) => s.label === `output-${id}`).at(-1)?.payload;

let sender: InstanceType<typeof LiveSender>;
const sendToLivePresets = () => sender.sendToLivePresets();

beforeEach(() => {
  bridge.sent = [];
  bridge.listeners.clear();
  sender = new LiveSender();
  freshStore();
  const s = song("s1", ["أول\nسطر", "قرار", "ثالث"]);
  s.slides[1].slideType = "chorus";
  useAppStore.setState({ songs: [s] });
  st().selectSong("s1");
  st().selectSlideIndex(1);
});

afterEach(() => {
  sender.stop();
  vi.restoreAllMocks();
});

describe("one payload per live window", () => {
  it("sends the template once per window, then templateSame until the template is edited", () => {
    useAppStore.setState({ outputPresets: [preset("a"), preset("b")] });
    sendToLivePresets();
    expect(payloads().map((p) => [p.presetId, p.template?.id ?? null, p.templateSame])).toEqual([
      ["a", "tpl-dark", false],
      ["b", "tpl-dark", false],
    ]);
    bridge.sent = [];
    sendToLivePresets();
    expect(payloads().map((p) => [p.presetId, p.template, p.templateSame])).toEqual([
      ["a", null, true],
      ["b", null, true],
    ]);
    bridge.sent = [];
    const edited: Template = { ...DEFAULT_TEMPLATE, name: "معدل" };
    useAppStore.setState({ templates: [edited] });
    sendToLivePresets();
    expect(payloads().map((p) => p.template)).toEqual([edited, edited]);
  });

  it("holds the slide texts, the reference, the transition and the preset's own font settings", () => {
    useAppStore.setState({
      outputPresets: [preset("a", { transitionType: "bogus" as never, fontDelta: 8, fontAutoScale: false })],
    });
    useAppStore.setState({ liveSlide: { ...st().liveSlide!, reference: "يو 3: 16" } });
    sendToLivePresets();
    const p = lastFor("a");
    expect(p).toMatchObject({
      content: "قرار",
      prevContent: "أول\nسطر",
      nextContent: "ثالث",
      verseReference: "يو 3: 16",
      transitionType: "rise",
      transitionKey: st().liveSlide!.id,
      fontDelta: 8,
      fontAutoScale: false,
      layerVisibility: {},
      isBlank: false,
      isDefault: false,
      videoPlaying: false,
      videoLoop: false,
      videoCurrentTime: 0,
    });
    expect("liturgyContents" in p).toBe(false);
    expect("defaultImageUrl" in p).toBe(false);
    expect("mediaOverlay" in p).toBe(false);
  });

  it.each([
    ["black", { isBlank: true, isDefault: false }, undefined],
    ["default", { isBlank: false, isDefault: true }, "/assets/default-background/bg2.jpg"],
  ] as const)("in %s mode: the flag, the content kept, the media overlay but no tool overlays", (mode, flags, url) => {
    useAppStore.setState({
      outputPresets: [preset("a", { screenMode: mode })],
      timerRunning: true,
      timerSeconds: 10,
      instructionRunning: true,
      drawVisible: true,
      drawStrokes: [
        {
          id: "stroke-1",
          points: [
            { x: 1, y: 1 },
            { x: 2, y: 2 },
          ],
          color: "#f00",
          size: 4,
          mode: "pen",
        },
      ],
      liveSlide: { ...st().liveSlide!, background: "/bg.jpg" },
    });
    sendToLivePresets();
    const p = lastFor("a");
    expect(p).toMatchObject({ ...flags, content: "قرار", mediaOverlay: { type: "image", url: "/bg.jpg" } });
    expect(p.defaultImageUrl).toBe(url);
    expect(p.timerOverlay).toBeUndefined();
    expect(p.instructionOverlay).toBeUndefined();
    expect(p.drawOverlay).toBeUndefined();
  });

  it("a default screen by web address goes once it is read; a default video goes unread", async () => {
    const read = vi.fn(async () => new Response(jpegHead(16, 16)));
    vi.stubGlobal("fetch", read);
    const withDefault = (url: string) =>
      useAppStore.setState({
        templates: st().templates.map((t) => (t.id === "tpl-dark" ? { ...t, defaultImageUrl: url } : t)),
        outputPresets: [preset("a", { screenMode: "default" })],
      });
    withDefault("https://example.org/loop.webm");
    sendToLivePresets();
    expect(lastFor("a").defaultImageUrl).toBe("https://example.org/loop.webm");
    expect(read).not.toHaveBeenCalled();
    withDefault("https://example.org/default.jpg");
    try {
      sender.start();
      expect(lastFor("a").defaultImageUrl).toBe("");
      await vi.waitFor(() => expect(lastFor("a").defaultImageUrl).toBe("https://example.org/default.jpg"));
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("default mode without a template sends an empty default image", () => {
    useAppStore.setState({ outputPresets: [preset("a", { screenMode: "default", templateId: null })] });
    sendToLivePresets();
    expect(lastFor("a")).toMatchObject({ template: null, isDefault: true, defaultImageUrl: "" });
  });

  it("in the current mode the tool overlays ride along", () => {
    useAppStore.setState({
      outputPresets: [preset("a")],
      timerRunning: true,
      timerSeconds: 3725,
      timerTitle: "الوقت",
      instructionRunning: true,
      instructionHtml: "<b>قفوا</b>",
      drawVisible: true,
      drawStrokes: [],
    });
    sendToLivePresets();
    const p = lastFor("a");
    expect(p.timerOverlay).toEqual({
      label: "1:02:05",
      bgColor: "rgba(0,0,0,0.88)",
      fontSize: 120,
      title: "الوقت",
      titlePosition: "above",
    });
    expect(p.instructionOverlay).toEqual({ html: "<b>قفوا</b>", bgColor: "rgba(0,0,0,0.88)", fontSize: 64 });
    expect(p.drawOverlay).toBeUndefined();
  });

  it.each([
    [65, "01:05"],
    [307, "05:07"],
    [3725, "1:02:05"],
    [3907, "1:05:07"],
    [0, "00:00"],
  ])("timer %i s → %s", (seconds, label) => {
    expect(timerLabel(seconds)).toBe(label);
  });

  it("a liturgy record gives every language, empty where missing", () => {
    useAppStore.setState({
      outputPresets: [preset("a")],
      liveSlide: {
        id: "bible-x-1-1",
        content: "في البدء",
        liturgy: { SlideID: 1, Arabic: "في البدء", English: "In the beginning" },
      },
    });
    sendToLivePresets();
    expect(lastFor("a").liturgyContents).toEqual({
      arabic: "في البدء",
      coptic: "",
      copticArabic: "",
      english: "In the beginning",
    });
  });

  it.each(["none", "remote-screen"])("a live preset aimed at %s gets nothing", (target) => {
    useAppStore.setState({ outputPresets: [preset("a", { screenTarget: target }), preset("b", { isLive: false })] });
    sendToLivePresets();
    expect(bridge.sent).toEqual([]);
  });
});

describe("media on air", () => {
  const pdf: MediaFile = { id: "file-1", name: "ترانيم.pdf", type: "pdf", url: "/x.pdf", pages: [] };
  const video: MediaFile = { id: "file-2", name: "مقطع.mp4", type: "video", url: "/v.mp4", pages: [] };
  const image: MediaFile = { id: "file-3", name: "صورة", type: "image", url: "/i.png", pages: [] };

  beforeEach(() => {
    useAppStore.setState({
      outputPresets: [preset("a", { screenMode: "black" })],
      mediaFiles: [pdf, video, image],
      liveContentMode: "media",
      liveMediaPageIndex: 1,
    });
  });

  it("empties the texts and keeps the transition key", () => {
    useAppStore.setState({ liveMediaFileId: "file-2" });
    sendToLivePresets();
    expect(lastFor("a")).toMatchObject({
      content: "",
      nextContent: "",
      prevContent: "",
      verseReference: "",
      transitionKey: st().liveSlide!.id,
      mediaOverlay: { type: "video", url: "/v.mp4", label: "مقطع.mp4" },
    });
    useAppStore.setState({ liveSlide: null });
    sendToLivePresets();
    expect(lastFor("a").transitionKey).toBe("empty");
  });

  it("a PDF page not rendered yet is a black video cover, then its image", () => {
    useAppStore.setState({ liveMediaFileId: "file-1" });
    sendToLivePresets();
    expect(lastFor("a").mediaOverlay).toEqual({ type: "video", url: "", label: "ترانيم.pdf" });
    useAppStore.setState({ slideImages: { "file-1": ["/p0.png", "/p1.png"] } });
    sendToLivePresets();
    expect(lastFor("a").mediaOverlay).toEqual({ type: "image", url: "/p1.png", ahead: ["/p0.png"] });
  });

  it.each([
    ["a middle page: the next, then the one before", ["/p0.png", "/p1.png", "/p2.png"], 1, ["/p2.png", "/p0.png"]],
    ["the first page", ["/p0.png", "/p1.png", "/p2.png"], 0, ["/p1.png"]],
    ["the last page", ["/p0.png", "/p1.png", "/p2.png"], 2, ["/p1.png"]],
    ["a neighbour not rendered yet", ["/p0.png", "/p1.png", ""], 1, ["/p0.png"]],
    ["a neighbour with the same image", ["/p1.png", "/p1.png", "/p2.png"], 1, ["/p2.png"]],
    ["a document of one page", ["/p0.png"], 0, undefined],
  ])("pages ahead of %s", (_name, pages, at, ahead) => {
    useAppStore.setState({ liveMediaFileId: "file-1", liveMediaPageIndex: at, slideImages: { "file-1": pages } });
    sendToLivePresets();
    expect(lastFor("a").mediaOverlay).toEqual({ type: "image", url: pages[at], ...(ahead ? { ahead } : {}) });
  });

  it("an image file is shown as itself", () => {
    useAppStore.setState({ liveMediaFileId: "file-3" });
    sendToLivePresets();
    expect(lastFor("a").mediaOverlay).toEqual({ type: "image", url: "/i.png" });
  });
});

describe("canvas size", () => {
  const monitors = [{ id: "monitor:0", label: "A", width: 1280, height: 1024, x: 1366, y: 0, scaleFactor: 1 }];
  it.each([
    ["own size", { screenTarget: "external-window", canvasWidth: 1280, canvasHeight: 720 }, null, [1280, 720]],
    ["1280 without a height", { screenTarget: "external-window", canvasWidth: 1280 }, null, [1920, 1080]],
    ["a connected monitor", { screenTarget: "monitor:0", canvasWidth: 1280 }, null, [1280, 1024]],
    ["an unplugged monitor", { screenTarget: "monitor:4" }, { width: 1366, height: 768 }, [1920, 1080]],
    ["pr-main on a 1366 × 768 console", { screenTarget: "current-screen" }, { width: 1366, height: 768 }, [1366, 768]],
    ["current screen, size unknown", { screenTarget: "current-screen" }, null, [1920, 1080]],
  ])("%s", (_name, p, consoleSize, [width, height]) => {
    expect(canvasSizeFor(p, monitors, consoleSize)).toEqual({ width, height });
  });

  it("the default preset live on a 1366 × 768 console is sent 1366 × 768", () => {
    useAppStore.setState({ currentMonitorSize: { width: 1366, height: 768 } });
    st().togglePresetLive("pr-main");
    sendToLivePresets();
    expect(lastFor("pr-main")).toMatchObject({ canvasW: 1366, canvasH: 768 });
  });
});

describe("the sender started", () => {
  it("sends once started, on every payload input, and in full when a window is ready", async () => {
    useAppStore.setState({ outputPresets: [preset("a")] });
    sender.start();
    expect(bridge.sent).toHaveLength(1);
    expect(bridge.sent[0]).toMatchObject({ label: "output-a", event: "live-content" });

    // Each input, the ones that used to be missed included, sends again.
    const changes: Record<string, unknown> = {
      connectedMonitors: [],
      currentMonitorSize: { width: 1366, height: 768 },
      slideChunkSize: 1,
      selectedSongId: "s9",
      selectedSlideIndex: 2,
      selectedVirtualIndex: 2,
      songs: [...st().songs],
      mediaFiles: [],
      liveSlide: { id: "x", content: "y" },
      timerSeconds: 5,
    };
    for (const [field, value] of Object.entries(changes)) {
      expect(LIVE_CONTENT_FIELDS).toContain(field);
      const before = bridge.sent.length;
      useAppStore.setState({ [field]: value } as never);
      expect(bridge.sent.length, field).toBe(before + 1);
    }
    // A field that is not an input sends nothing.
    const before = bridge.sent.length;
    useAppStore.setState({ searchQuery: "abc" });
    expect(bridge.sent.length).toBe(before);

    await Promise.resolve();
    const ready = bridge.listeners.get("output-window-ready")!;
    ready({ payload: { presetId: "a" } });
    expect(bridge.sent.at(-1)!.payload).toMatchObject({
      presetId: "a",
      templateSame: false,
      template: { id: "tpl-dark" },
    });
    const n = bridge.sent.length;
    ready({ payload: { presetId: "nobody" } });
    expect(bridge.sent.length).toBe(n);
    sender.stop();
    useAppStore.setState({ timerSeconds: 6 });
    expect(bridge.sent.length).toBe(n);
  });
});
