// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { MotionGlobalConfig } from "framer-motion";
import type { Template, TemplateLayer } from "../../content/model";
import type { LiveContentPayload } from "../../render/payload";
import { pageNav } from "./address";
import { INITIAL_PAYLOAD, OutputPage } from "./OutputPage";
import { teardownOutputPage } from "./teardown";

const host = vi.hoisted(() => ({
  handlers: new Map<string, Set<(e: { event: string; payload: unknown; target: null }) => void>>(),
  sent: [] as { event: string; payload: unknown; target?: string }[],
  invoked: [] as string[],
  fullscreen: false as boolean | "fail",
  setFullscreen: [] as boolean[],
  focus: [] as ((focused: boolean, at?: number) => void)[],
}));

vi.mock("../../host/bridge", () => ({
  listen: async (event: string, h: (e: { event: string; payload: unknown; target: null }) => void) => {
    if (!host.handlers.has(event)) host.handlers.set(event, new Set());
    host.handlers.get(event)!.add(h);
    return () => host.handlers.get(event)?.delete(h);
  },
  emit: async (event: string, payload: unknown) => void host.sent.push({ event, payload }),
  emitTo: async (target: string, event: string, payload: unknown) => void host.sent.push({ target, event, payload }),
  invoke: async (cmd: string) => {
    host.invoked.push(cmd);
    return null;
  },
}));
vi.mock("../../host/windows", () => ({
  getCurrentWindow: () => ({
    isFullscreen: async () => {
      if (host.fullscreen === "fail") throw "unavailable";
      return host.fullscreen;
    },
    setFullscreen: async (v: boolean) => {
      host.setFullscreen.push(v);
      host.fullscreen = v;
      return null;
    },
    onFocusChanged: async (h: (focused: boolean, at?: number) => void) => {
      host.focus.push(h);
      return () => host.focus.splice(host.focus.indexOf(h), 1);
    },
  }),
}));

// ---- builders ------------------------------------------------------------------------------

const layer = (id: string, extra: Partial<TemplateLayer> = {}): TemplateLayer => ({
  id,
  type: "text",
  name: id,
  visible: true,
  isDynamic: true,
  fontAutoScale: false,
  ...extra,
});
const template = (layers: TemplateLayer[], id = "tpl-1"): Template => ({ id, name: id, defaultImageUrl: "", layers });
const videoBg = layer("bg", { type: "background", isDynamic: false, bgType: "video", bgUrl: "/media/bg.mp4" });
const payload = (extra: Partial<LiveContentPayload> = {}): LiveContentPayload => ({
  ...INITIAL_PAYLOAD,
  presetId: "pr-1",
  content: "المجد للآب",
  template: template([layer("txt"), videoBg]),
  transitionKey: "s1",
  transitionType: "none",
  ...extra,
});

// ---- page helpers --------------------------------------------------------------------------

const flush = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};
const deliver = async (event: string, body?: unknown) => {
  await act(async () => {
    for (const h of [...(host.handlers.get(event) ?? [])]) h({ event, payload: body ?? null, target: null });
  });
  await flush();
};
async function mount(query = "?outputMode=1&presetId=pr-1&fullscreen=1") {
  window.history.replaceState(null, "", `/${query}`);
  const view = render(<OutputPage />);
  await flush();
  return view;
}
const $ = (sel: string) => document.querySelector(sel) as HTMLElement | null;
const $$ = (sel: string) => Array.from(document.querySelectorAll<HTMLElement>(sel));
const layerIds = () => $$("[data-layer-id]").map((e) => e.dataset.layerId);
const keysSent = () => host.sent.filter((m) => m.event === "output-key").map((m) => m.payload);
const press = (init: KeyboardEventInit) =>
  act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })));

let play: ReturnType<typeof vi.fn>;
let pause: ReturnType<typeof vi.fn>;
beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
beforeEach(() => {
  host.handlers.clear();
  host.sent.length = 0;
  host.invoked.length = 0;
  host.fullscreen = false;
  host.setFullscreen.length = 0;
  host.focus.length = 0;
  play = vi.fn(() => Promise.resolve());
  pause = vi.fn();
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(play as never);
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(pause as never);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  vi.spyOn(pageNav, "reload").mockImplementation(() => {});
  vi.spyOn(pageNav, "go").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// ---- tests ---------------------------------------------------------------------------------

describe("start", () => {
  it("listens, keeps rendering when hidden and reports ready with its preset id", async () => {
    await mount();
    expect([...host.handlers.keys()]).toEqual(
      expect.arrayContaining(["live-content", "output-park", "output-resume", "output-retarget"]),
    );
    expect(host.invoked).toEqual(["keep_rendering_when_hidden"]);
    expect(host.sent).toContainEqual({ event: "output-window-ready", payload: { presetId: "pr-1" } });
  });

  it.each([
    ["current screen", "?outputMode=1&presetId=pr-1&fullscreen=1", false],
    ["monitor", "?outputMode=1&presetId=pr-1&fullscreen=1&monitorMode=1", false],
    ["floating window", "?outputMode=1&presetId=pr-1", true],
  ])("a fresh %s page is black, no layers; hint shown: %s", async (_role, query, hint) => {
    await mount(query);
    expect(layerIds()).toEqual([]);
    expect($("[data-canvas-inner]")!.style.background).toBe("rgb(0, 0, 0)");
    expect(!!$("[data-fullscreen-hint]")).toBe(hint);
  });

  it("the floating hint goes after 2 s", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    await mount("?outputMode=1&presetId=pr-1");
    expect($("[data-fullscreen-hint]")!.textContent).toBe("انقر نقراً مزدوجاً للعرض بملء الشاشة");
    await act(async () => void vi.advanceTimersByTime(1999));
    expect($("[data-fullscreen-hint]")).not.toBeNull();
    await act(async () => void vi.advanceTimersByTime(1));
    expect($("[data-fullscreen-hint]")).toBeNull();
  });

  it('without a preset id the page is "default" and takes payloads without one', async () => {
    await mount("?outputMode=1");
    expect(host.sent).toContainEqual({ event: "output-window-ready", payload: { presetId: "default" } });
    await deliver("live-content", payload({ presetId: "" }));
    expect(layerIds()).toEqual(["txt"]);
  });
});

describe("payloads", () => {
  it("a payload for another preset is ignored", async () => {
    await mount();
    await deliver("live-content", payload({ presetId: "pr-2" }));
    expect(layerIds()).toEqual([]);
  });

  it("templateSame keeps the template drawn before", async () => {
    await mount();
    await deliver("live-content", payload());
    await deliver(
      "live-content",
      payload({ template: null, templateSame: true, content: "ثانية", transitionKey: "s2" }),
    );
    expect(layerIds()).toEqual(["txt"]);
    expect($("[data-layer-id=txt]")!.textContent).toBe("ثانية");
    // Without templateSame a null template draws nothing.
    await deliver("live-content", payload({ template: null, templateSame: false }));
    expect(layerIds()).toEqual([]);
  });

  it("without a transition the new text is in the page when the handler returns, before any scheduled work", async () => {
    await mount();
    await deliver("live-content", payload());
    const handler = [...host.handlers.get("live-content")!][0];
    // Outside act on purpose: nothing may be left to a later task or microtask.
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: string[] = [];
    for (const [k, text] of [
      ["s2", "ثانية"],
      ["s3", "ثالثة"],
    ]) {
      handler({ event: "live-content", payload: payload({ content: text, transitionKey: k }), target: null });
      seen.push($("[data-layer-id=txt]")!.textContent ?? "");
    }
    quiet.mockRestore();
    expect(seen).toEqual(["ثانية", "ثالثة"]);
    expect($$("[data-transition-key]").map((e) => e.dataset.transitionKey)).toEqual(["txt-s3"]);
    await flush();
  });

  it("the first listed of two overlapping layers is drawn on top", async () => {
    await mount();
    const t = template([
      layer("front", { x: 0, y: 0, w: 500, h: 500 }),
      layer("back", { x: 100, y: 100, w: 500, h: 500 }),
      videoBg,
    ]);
    await deliver("live-content", payload({ template: t }));
    expect(layerIds()).toEqual(["back", "front"]); // later in the document paints over
  });

  it("layerVisibility hides a shown layer and shows a hidden one", async () => {
    await mount();
    const t = template([layer("a"), layer("b", { visible: false }), videoBg]);
    await deliver("live-content", payload({ template: t, layerVisibility: { a: false, b: true } }));
    expect(layerIds()).toEqual(["b"]);
  });

  it("text, font, size and geometry come from the layer scaled to the canvas", async () => {
    await mount();
    const t = template([
      layer("t", { x: 192, y: 108, w: 960, h: 540, fontSize: 60, color: "#ff0000", textVerticalAlign: "bottom" }),
    ]);
    await deliver("live-content", payload({ template: t, canvasW: 960, canvasH: 540, fontDelta: 4 }));
    const el = $("[data-layer-id=t]")!;
    expect(el.style.left).toBe("96px");
    expect(el.style.top).toBe("54px");
    expect(el.style.width).toBe("480px");
    expect(el.style.fontSize).toBe("32px"); // (60 + 4) × 0.5
    expect(el.style.justifyContent).toBe("flex-end");
    expect(el.style.direction).toBe("rtl");
    expect(el.style.whiteSpace).toBe("pre-line");
    expect(el.style.fontFamily).toContain("Tajawal");
  });

  it.each([
    ["black", { isBlank: true }, "[data-black-screen]"],
    ["default", { isDefault: true, defaultImageUrl: "/assets/default-background/bg2.jpg" }, "[data-default-screen]"],
    ["default without an image", { isDefault: true, defaultImageUrl: "" }, null],
  ])("%s hides the layers while the background video keeps playing", async (_name, extra, cover) => {
    await mount();
    await deliver("live-content", payload());
    const bg = $("[data-background-video]");
    await deliver("live-content", payload(extra));
    expect(layerIds()).toEqual([]);
    expect($("[data-background-video]")).toBe(bg); // the same element, not restarted
    if (cover) expect($(cover)).not.toBeNull();
    else expect($("[data-default-screen]")).toBeNull();
  });
});

describe("media overlay", () => {
  const media = (extra: Partial<LiveContentPayload> = {}) =>
    payload({
      mediaOverlay: { type: "video", url: "http://127.0.0.1:9/t/file/clip.mp4", label: "clip" },
      videoPlaying: true,
      ...extra,
    });
  const mediaVideo = () => $("[data-media-overlay=video] video") as HTMLVideoElement;

  it("pauses in black or default and plays again from where it was in current", async () => {
    await mount();
    await deliver("live-content", media());
    const v = mediaVideo();
    expect(v.getAttribute("src")).toBe("http://127.0.0.1:9/t/file/clip.mp4");
    expect(v.loop).toBe(false);
    expect(play).toHaveBeenCalledTimes(1);
    const seeks: number[] = [];
    Object.defineProperty(v, "currentTime", { get: () => 0, set: (t) => void seeks.push(t), configurable: true });
    await deliver("live-content", media({ isBlank: true }));
    expect(pause).toHaveBeenCalledTimes(1);
    expect(v.style.visibility).toBe("hidden");
    await deliver("live-content", media());
    expect(play).toHaveBeenCalledTimes(2);
    await deliver("live-content", media({ isDefault: true, defaultImageUrl: "/x.jpg" }));
    expect(pause).toHaveBeenCalledTimes(2);
    await deliver("live-content", media());
    expect(play).toHaveBeenCalledTimes(3);
    await deliver("live-content", media({ videoPlaying: false }));
    expect(pause).toHaveBeenCalledTimes(3);
    expect(play).toHaveBeenCalledTimes(3);
    expect(seeks).toEqual([]); // resumed where it stood
    expect(mediaVideo()).toBe(v);
  });

  it("seeks only when the time moved more than 0.5 s from the last seek", async () => {
    await mount();
    await deliver("live-content", media({ videoCurrentTime: 0 }));
    const v = mediaVideo();
    const seeks: number[] = [];
    Object.defineProperty(v, "currentTime", { get: () => 0, set: (t) => void seeks.push(t), configurable: true });
    for (const t of [10, 10.4, 10.5, 10.6, 10.9, 11.2]) await deliver("live-content", media({ videoCurrentTime: t }));
    expect(seeks).toEqual([10, 10.6, 11.2]);
  });

  it("an image overlay is fitted inside; a video overlay without an address is black; loop follows videoLoop", async () => {
    await mount();
    await deliver("live-content", payload({ mediaOverlay: { type: "image", url: "/p.png" } }));
    expect(($("[data-media-overlay=image] img") as HTMLImageElement).style.objectFit).toBe("contain");
    await deliver("live-content", payload({ mediaOverlay: { type: "video", url: "", label: "deck.pdf" } }));
    expect($("[data-media-overlay=video]")!.querySelector("video")).toBeNull();
    await deliver("live-content", media({ videoLoop: true }));
    expect(mediaVideo().loop).toBe(true);
  });

  it("keeps the pages ahead decoded unseen, and a step to one shows that very element", async () => {
    const decoded: string[] = [];
    const decode = vi.fn(function (this: HTMLImageElement) {
      decoded.push(this.getAttribute("src")!);
      return Promise.resolve();
    });
    Object.defineProperty(HTMLImageElement.prototype, "decode", { value: decode, configurable: true });
    try {
      await mount();
      const page = (url: string, ahead: string[]) => payload({ mediaOverlay: { type: "image", url, ahead } });
      const images = () => [...document.querySelectorAll<HTMLImageElement>("[data-media-overlay=image] img")];
      const byUrl = (u: string) => images().find((i) => i.getAttribute("src") === u)!;
      const seen = () =>
        images()
          .filter((i) => i.style.visibility !== "hidden")
          .map((i) => i.getAttribute("src"));
      const load = (u: string) => act(() => void fireEvent.load(byUrl(u)));
      await deliver("live-content", page("/s-2.png", ["/s-3.png", "/s-1.png"]));
      // Nothing ahead competes with the shown page before it has loaded.
      expect(images().map((i) => i.getAttribute("src"))).toEqual(["/s-2.png"]);
      await load("/s-2.png");
      expect(seen()).toEqual(["/s-2.png"]);
      expect(images().map((i) => i.getAttribute("src"))).toEqual(["/s-1.png", "/s-2.png", "/s-3.png"]);
      await load("/s-3.png");
      expect(decoded.sort()).toEqual(["/s-1.png", "/s-3.png"]);
      expect(byUrl("/s-3.png").hasAttribute("data-ahead")).toBe(true);
      const next = byUrl("/s-3.png");
      const before = byUrl("/s-2.png");
      await deliver("live-content", page("/s-3.png", ["/s-4.png", "/s-2.png"]));
      expect(seen()).toEqual(["/s-3.png"]);
      expect(byUrl("/s-3.png")).toBe(next);
      expect(byUrl("/s-3.png").hasAttribute("data-ahead")).toBe(false);
      expect(byUrl("/s-2.png")).toBe(before);
      expect(byUrl("/s-1.png")).toBeUndefined();
      expect(decoded).toContain("/s-4.png");
      // A jump to a page not ahead waits for it alone again.
      await deliver("live-content", page("/s-9.png", ["/s-10.png", "/s-8.png"]));
      expect(images().map((i) => i.getAttribute("src"))).toEqual(["/s-9.png"]);
    } finally {
      delete (HTMLImageElement.prototype as { decode?: unknown }).decode;
    }
  });
});

describe("keys", () => {
  const current = "?outputMode=1&presetId=pr-1&fullscreen=1";
  const monitor = "?outputMode=1&presetId=pr-1&fullscreen=1&monitorMode=1";
  const floating = "?outputMode=1&presetId=pr-1";

  it.each([
    [{ key: "Escape" }, { key: "Escape:stop", presetId: "pr-1" }],
    [{ key: "1", ctrlKey: true }, { key: "mode:black" }],
    [{ key: "2", metaKey: true }, { key: "mode:default" }],
    [{ key: "3", ctrlKey: true }, { key: "mode:current" }],
    [{ key: "=" }, { key: "font:+" }],
    [{ key: "+" }, { key: "font:+" }],
    [{ key: "-" }, { key: "font:-" }],
    [{ key: "*" }, { key: "font:*" }],
    [{ key: "ArrowDown", shiftKey: true }, { key: "ArrowDown" }],
    [{ key: "ArrowLeft", ctrlKey: true }, { key: "ArrowLeft" }],
    [{ key: " " }, { key: " " }],
    [{ key: "Enter" }, { key: "Enter" }],
    [{ key: "Backspace" }, { key: "Backspace" }],
    [{ key: "7" }, { key: "7" }],
    [{ key: "7", ctrlKey: true }, null],
    [{ key: "=", ctrlKey: true }, null],
    [{ key: "a" }, null],
    [{ key: "F5" }, null],
    [{ key: "ArrowDown", repeat: true }, null],
  ] as [KeyboardEventInit, object | null][])("current screen: %j sends %j", async (init, want) => {
    await mount(current);
    const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    // As in a browser: the press on the page's own clock, sent as an absolute time.
    Object.defineProperty(e, "timeStamp", { value: 1234.5 });
    await act(() => void window.dispatchEvent(e));
    await flush();
    const sent = want && !("presetId" in want) ? { ...want, pressedAt: performance.timeOrigin + 1234.5 } : want;
    expect(keysSent()).toEqual(sent ? [sent] : []);
    expect(e.defaultPrevented).toBe(want !== null || (init as KeyboardEventInit).repeat === true);
    if (want) expect(host.sent.find((m) => m.event === "output-key")!.target).toBe("main");
  });

  it.each([
    ["no time", 0],
    ["a time that is not a number", Number.NaN],
    ["a negative time", -5],
  ])("a press with %s is sent without a time", async (_name, timeStamp) => {
    await mount(current);
    const e = new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true });
    Object.defineProperty(e, "timeStamp", { value: timeStamp });
    await act(() => void window.dispatchEvent(e));
    await flush();
    expect(keysSent()).toEqual([{ key: "ArrowDown" }]);
  });

  it('monitor: Escape sends "Escape" with the preset id', async () => {
    await mount(monitor);
    await press({ key: "Escape" });
    await flush();
    expect(keysSent()).toEqual([{ key: "Escape", presetId: "pr-1" }]);
  });

  it.each([
    ["full screen", true, [], [false]],
    ["windowed", false, [{ key: "Escape", presetId: "pr-1" }], []],
    ["query failing", "fail" as const, [{ key: "Escape", presetId: "pr-1" }], []],
  ])("floating window, %s: Escape", async (_name, fs, keys, sets) => {
    await mount(floating);
    host.fullscreen = fs;
    await press({ key: "Escape" });
    await flush();
    expect(keysSent()).toEqual(keys);
    expect(host.setFullscreen).toEqual(sets);
  });

  it("a double-click toggles full screen only in the floating role; the pointer hides while full screen", async () => {
    await mount(floating);
    const root = $("[data-output-page]")!;
    fireEvent.doubleClick(root);
    await flush();
    expect(host.setFullscreen).toEqual([true]);
    expect(root.style.cursor).toBe("none");
    fireEvent.doubleClick(root);
    await flush();
    expect(host.setFullscreen).toEqual([true, false]);
    expect(root.style.cursor).toBe("");
    cleanup();
    await mount(current);
    fireEvent.doubleClick($("[data-output-page]")!);
    await flush();
    expect(host.setFullscreen).toEqual([true, false]);
  });
});

describe("focus loss in the current-screen role", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] }));
  const lose = async () => {
    await act(async () => host.focus.forEach((h) => h(false)));
    await flush();
  };
  const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  it("1 s after a resume sends nothing; 2 s after sends Escape:stop", async () => {
    await mount("?outputMode=1&presetId=pr-1&fullscreen=1&parked=1");
    await wait(5000);
    await lose();
    expect(keysSent()).toEqual([]); // parked
    await deliver("output-resume");
    await wait(1000);
    await lose();
    expect(keysSent()).toEqual([]);
    await wait(1000);
    await lose();
    expect(keysSent()).toEqual([{ key: "Escape:stop", presetId: "pr-1" }]);
  });

  it("a loss is timed from when it happened: one from the showing heard late sends nothing", async () => {
    await mount("?outputMode=1&presetId=pr-1&fullscreen=1&parked=1");
    await wait(5000);
    await deliver("output-resume");
    const shown = Date.now();
    await wait(3000);
    // lost 0.5 s after the showing (or while still parked), heard 3 s after it
    for (const at of [shown + 500, shown - 2000]) {
      await act(async () => host.focus.forEach((h) => h(false, at)));
      await flush();
    }
    expect(keysSent()).toEqual([]);
    await act(async () => host.focus.forEach((h) => h(false, shown + 2500)));
    await flush();
    expect(keysSent()).toEqual([{ key: "Escape:stop", presetId: "pr-1" }]);
  });

  it("the page start counts as shown; other roles never stop on focus loss", async () => {
    await mount();
    await wait(1000);
    await lose();
    await wait(1000);
    await lose();
    expect(keysSent()).toEqual([{ key: "Escape:stop", presetId: "pr-1" }]);
    cleanup();
    host.sent.length = 0;
    await mount("?outputMode=1&presetId=pr-1&fullscreen=1&monitorMode=1");
    await wait(3000);
    await lose();
    expect(keysSent()).toEqual([]);
  });
});

describe("park, resume and retarget", () => {
  it("a park blanks the page and reloads it once at the parked address; a second park does not reload", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    await mount();
    await deliver("live-content", payload());
    await deliver("output-park");
    expect($("[data-output-page]")!.hasAttribute("data-parked")).toBe(true);
    expect($("[data-output-canvas]")).toBeNull();
    expect(new URLSearchParams(window.location.search).get("parked")).toBe("1");
    await act(async () => void vi.advanceTimersByTime(49));
    expect(pageNav.reload).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(pageNav.reload).toHaveBeenCalledTimes(1);
    await deliver("output-park");
    await act(async () => void vi.advanceTimersByTime(500));
    expect(pageNav.reload).toHaveBeenCalledTimes(1);
  });

  it("a page started parked shows black until a resume, which drops the parameter and reports ready", async () => {
    await mount("?outputMode=1&presetId=pr-1&fullscreen=1&parked=1");
    expect($("[data-output-canvas]")).toBeNull();
    host.sent.length = 0;
    await deliver("output-resume");
    expect(new URLSearchParams(window.location.search).has("parked")).toBe(false);
    expect(window.location.search).toBe("?outputMode=1&presetId=pr-1&fullscreen=1");
    expect(host.sent).toEqual([{ event: "output-window-ready", payload: { presetId: "pr-1" } }]);
    expect($("[data-output-canvas]")).not.toBeNull();
    expect(pageNav.reload).not.toHaveBeenCalled();
  });

  it("a payload takes the page out of the parked state", async () => {
    await mount("?outputMode=1&presetId=pr-1&fullscreen=1&parked=1");
    await deliver("live-content", payload());
    expect(layerIds()).toEqual(["txt"]);
  });

  it.each([
    ["?outputMode=1&presetId=pr-1", "/?outputMode=1&presetId=pr-1"],
    ["?presetId=pr-1", null],
    [{ q: "?outputMode=1" }, null],
  ])("retarget %j", async (query, want) => {
    await mount();
    await deliver("output-retarget", query);
    if (want) expect(pageNav.go).toHaveBeenCalledWith(want);
    else expect(pageNav.go).not.toHaveBeenCalled();
  });
});

describe("opened again without its pictures and videos", () => {
  const picture = layer("pic", {
    type: "image",
    isDynamic: false,
    imageUrl: "/media/huge.png",
    x: 0,
    y: 0,
    w: 400,
    h: 300,
  });
  const film = layer("film", {
    type: "video",
    isDynamic: false,
    videoUrl: "/media/film.mp4",
    x: 0,
    y: 400,
    w: 400,
    h: 300,
  });
  const bgImage = layer("bg", { type: "background", isDynamic: false, bgType: "image", bgUrl: "/media/bg.png" });
  const drawn = () => ({
    text: $('[data-layer-id="txt"]')?.textContent ?? null,
    layers: layerIds(),
    images: $$("img").map((i) => i.getAttribute("src")),
    videos: $$("video").length,
    backgroundPicture: /url\(/.test($("[data-canvas-inner]")?.getAttribute("style") ?? ""),
  });

  it.each([
    ["a video background, a picture and a video layer", [layer("txt"), picture, film, videoBg]],
    ["a picture background", [layer("txt"), picture, bgImage]],
  ])("draws the text and shapes of %s, none of its pictures and videos, and says so", async (_name, layers) => {
    await mount("?outputMode=1&presetId=pr-1&fullscreen=1&reduced=1");
    expect($("[data-output-page]")?.hasAttribute("data-reduced")).toBe(true);
    expect(host.sent.find((m) => m.event === "output-window-ready")?.payload).toEqual({
      presetId: "pr-1",
      reduced: true,
    });
    await deliver("live-content", payload({ template: template(layers), defaultImageUrl: "/media/default.png" }));
    expect(drawn()).toEqual({ text: "المجد للآب", layers: ["txt"], images: [], videos: 0, backgroundPicture: false });
    // The default screen's picture is the template's too.
    await deliver("live-content", payload({ template: template(layers), isDefault: true, defaultImageUrl: "/x.png" }));
    expect($("[data-default-screen]")).toBeNull();
    expect($$("img")).toHaveLength(0);
  });

  it("a page opened whole draws them all, and the operator's word draws a reduced page whole again", async () => {
    await mount();
    await deliver("live-content", payload({ template: template([layer("txt"), picture, bgImage]) }));
    expect(drawn().images).toEqual(["/media/huge.png"]);
    expect(drawn().backgroundPicture).toBe(true);
    expect(host.sent.find((m) => m.event === "output-window-ready")?.payload).toEqual({ presetId: "pr-1" });
    await deliver("output-whole");
    expect(pageNav.go).not.toHaveBeenCalled();
    cleanup();

    await mount("?outputMode=1&presetId=pr-1&reduced=1&fullscreen=1");
    await deliver("output-whole");
    expect(pageNav.go).toHaveBeenCalledWith("/?outputMode=1&presetId=pr-1&fullscreen=1");
  });
});

describe("fit", () => {
  it.each([
    [1920, 1080, 1280, 720, 1.5],
    [1000, 1000, 1280, 720, 0.78125],
  ])("a %d × %d window shows a %d × %d canvas at %d", async (vw, vh, cw, ch, fit) => {
    vi.spyOn(window, "innerWidth", "get").mockReturnValue(vw);
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(vh);
    await mount();
    await deliver("live-content", payload({ canvasW: cw, canvasH: ch }));
    const outer = $("[data-output-canvas]")!;
    expect(outer.style.width).toBe(`${cw * fit}px`);
    expect(outer.style.height).toBe(`${ch * fit}px`);
    expect($("[data-canvas-inner]")!.style.transform).toBe(`scale(${fit})`);
  });
});

describe("teardownOutputPage", () => {
  // Clearing timers by number is checked in Chromium: Node's timers are objects.
  it("empties media, unmounts and leaves a black empty body", async () => {
    await mount();
    await deliver(
      "live-content",
      payload({ mediaOverlay: { type: "video", url: "http://h/clip.mp4" }, videoPlaying: true }),
    );
    const media = $$("video") as HTMLVideoElement[];
    expect(media.length).toBe(2);
    const src = document.createElement("source");
    media[0].appendChild(src);
    const unmount = vi.fn();
    const before = pause.mock.calls.length;
    teardownOutputPage(unmount);
    expect(pause.mock.calls.length - before).toBe(2);
    for (const v of media) expect(v.hasAttribute("src")).toBe(false);
    expect(media[0].querySelector("source")).toBeNull();
    expect(unmount).toHaveBeenCalledTimes(1);
    expect(document.body.childElementCount).toBe(0);
    expect(document.body.style.background).toBe("rgb(0, 0, 0)");
    expect(document.documentElement.style.background).toBe("rgb(0, 0, 0)");
  });

  it("a failing unmount or element does not stop the rest", () => {
    const a = document.body.appendChild(document.createElement("video"));
    a.setAttribute("src", "http://h/a.mp4");
    const b = document.body.appendChild(document.createElement("audio"));
    b.setAttribute("src", "http://h/b.mp3");
    pause.mockImplementationOnce(() => {
      throw new Error("broken");
    });
    expect(() =>
      teardownOutputPage(() => {
        throw new Error("gone");
      }),
    ).not.toThrow();
    expect(b.hasAttribute("src")).toBe(false);
    expect(document.body.childElementCount).toBe(0);
  });
});
