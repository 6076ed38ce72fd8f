// @vitest-environment jsdom
// One template drawn by the live windows' canvas, the console's preview, the drawing stage, the
// remote screen's markup and a slide tile: the same layers in the same order, in the same boxes,
// colours, alignment, direction, font sizes and opacity.
import { act, cleanup, render } from "@testing-library/react";
import { MotionGlobalConfig } from "framer-motion";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { OutputPreset, Template } from "../content/model";
import { layer } from "../content/templates.fixture";

vi.mock("../render/videoStill", () => ({ useVideoStill: () => null, captureVideoStill: async () => null }));
// jsdom lays nothing out: a text's fitted size is told by its length, so that two texts differ.
vi.mock("../render/fitText", async (original) => ({
  ...(await original<typeof import("../render/fitText")>()),
  measureAutoFitSize: (text: string) => 100 + text.length,
}));

const { OutputCanvas } = await import("../output/page/OutputCanvas");
const { INITIAL_PAYLOAD } = await import("../output/page/OutputPage");
const { buildWebScreenFrame } = await import("../output/remoteScreen/frames");
const { blankFrameInput, buildWebScreenFrameInput, RemoteStills } = await import("../output/remoteScreen/frameInput");
const { MiniOutputRenderer } = await import("../library/MiniOutputRenderer");
const { LiveControlPanel } = await import("../output/live/LiveControlPanel");
const { DrawStage } = await import("../output/tools/Drawing");
const { LiveSender } = await import("../output/liveContent");
const { presetParts, sharedParts } = await import("../render/onAir");
const { useAppStore } = await import("../content/store");
const { freshStore, song } = await import("../content/store/store.fixture");

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

// A template of the layers the drawings once disagreed on.
const TEMPLATE: Template = {
  id: "t",
  name: "t",
  defaultImageUrl: "",
  layers: [
    // The store's new line: 600 × 12, white, a black border colour at width 0.
    layer("line", {
      type: "shape",
      shapeKind: "line",
      x: 660,
      y: 900,
      w: 600,
      h: 12,
      fill: "#ffffff",
      strokeColor: "#000000",
      strokeWidth: 0,
    }),
    layer("blob", { type: "shape", x: 100, y: 100, fill: "#3366ff" }),
    layer("title", { staticText: "ترنيمة", x: 96, y: 40, w: 900, h: 160, color: "#ffcc00", textShadowOffsetX: 3 }),
    layer("verse", {
      isDynamic: true,
      fontAutoScale: false,
      textVerticalAlign: "bottom",
      textAlign: "right",
      color: "#00ff00",
    }),
    // English reads left to right on every drawing; its fixed size is the same everywhere.
    layer("en", {
      staticText: "Holy, holy, holy.",
      liturgyLanguage: "english",
      x: 96,
      y: 900,
      w: 1200,
      h: 120,
      fontSize: 48,
    }),
    layer("logo", { type: "image", imageUrl: "/assets/Logo.png", x: 1600, y: 20, imageOpacity: 70 }),
    layer("loop", { type: "video", videoUrl: "/assets/background-videos/loop1.mp4", videoOpacity: 50 }),
    layer("bg", { type: "background", bgType: "color", bgColor: "#101010" }),
  ],
};
const CONTENT = "قدوس قدوس قدوس";

interface Drawn {
  box: number[];
  /** Every direction written on the layer's box and inside it, as a style or a `dir`. */
  direction?: string;
  size?: number;
  /** The product of the opacities on the box and inside it. */
  opacity?: number;
  colour?: string;
  justify?: string;
  align?: string;
  shadow?: string;
  fill?: string;
  border?: string;
  round?: boolean;
}

const probe = document.createElement("div");
const colour = (c: string | undefined) => {
  if (!c) return undefined;
  probe.style.color = "";
  probe.style.color = c;
  return probe.style.color;
};
const px = (v: string) => Number(v.replace(/px$/, ""));
/** The remote's design units as pixels at scale 1. */
const units = (v: string) => v.replace(/calc\(var\(--u\) \* ([\d.-]+)\)/g, (_, n: string) => `${Number(n)}px`);
const declarations = (el: Element): Record<string, string> =>
  Object.fromEntries(
    (el.getAttribute("style") ?? "")
      .split(";")
      .filter(Boolean)
      .map((d) => [d.slice(0, d.indexOf(":")), d.slice(d.indexOf(":") + 1)]),
  );
const shadowOf = (v: string | undefined) => {
  if (!v) return undefined;
  const [x, y, blur, ...c] = units(v).split(" ");
  return `${x} ${y} ${blur} ${colour(c.join(" "))}`;
};

const directions = (found: (string | null | undefined)[]) =>
  [...new Set(found.filter(Boolean))].sort().join(" ") || undefined;
const product = (found: string[]) => found.filter(Boolean).reduce((p, v) => p * Number(v), 1);

/** A React drawing's boxes and looks, read from the element styles. */
function fromReact(root: Element, idAttr: string): [string[], Record<string, Drawn>] {
  const boxes = [...root.querySelectorAll(`[${idAttr}]`)] as HTMLElement[];
  const out: Record<string, Drawn> = {};
  for (const el of boxes) {
    const id = el.getAttribute(idAttr)!;
    const d: Drawn = { box: [el.style.left, el.style.top, el.style.width, el.style.height].map(px) };
    const all = [el, ...el.querySelectorAll<HTMLElement>("*")];
    d.opacity = product(all.map((e) => e.style?.opacity ?? ""));
    d.direction = directions(all.flatMap((e) => [e.style?.direction, e.getAttribute("dir")]));
    const shape = el.querySelector("[data-shape]") as HTMLElement | null;
    if (shape) {
      d.fill = colour(shape.style.backgroundColor || shape.style.background);
      d.border = shape.style.border || undefined;
      d.round = shape.style.borderRadius === "50%";
    }
    // The text's look is on its box or on the box's one child, as each drawing places it.
    const look = [el, el.firstElementChild as HTMLElement | null].find((e) => e?.style.color) ?? null;
    if (look) {
      d.colour = colour(look.style.color);
      d.align = look.style.textAlign;
      d.shadow = shadowOf(look.style.textShadow);
      d.justify = el.style.justifyContent;
      d.size = px(look.style.fontSize);
    }
    out[id] = d;
  }
  return [boxes.map((b) => b.getAttribute(idAttr)!), out];
}

function fromRemote(html: string): [string[], Record<string, Drawn>] {
  const root = document.createElement("div");
  root.innerHTML = html;
  const boxes = [...root.querySelectorAll("[data-layer]")];
  const out: Record<string, Drawn> = {};
  for (const el of boxes) {
    const s = declarations(el);
    const d: Drawn = { box: ["left", "top", "width", "height"].map((k) => px(units(s[k]))) };
    const all = [el, ...el.querySelectorAll("*")];
    d.opacity = product(all.map((e) => declarations(e).opacity ?? ""));
    d.direction = directions(all.flatMap((e) => [declarations(e).direction, e.getAttribute("dir")]));
    const child = el.firstElementChild;
    if (el.querySelector("svg, [style*='background']") && !s.color && child && !child.matches("img, video")) {
      const c = declarations(child);
      d.fill = colour(c.background);
      d.border = c.border
        ? units(c.border).replace(/ (#[0-9a-f]+|[a-z]+)$/i, (_, k: string) => ` ${colour(k)}`)
        : undefined;
      d.round = c["border-radius"] === "50%";
    }
    if (s.color) {
      d.colour = colour(s.color);
      d.align = s["text-align"];
      d.shadow = shadowOf(s["text-shadow"]);
      d.justify = s["justify-content"];
      d.size = px(units(s["font-size"]));
    }
    out[el.getAttribute("data-layer")!] = d;
  }
  return [boxes.map((b) => b.getAttribute("data-layer")!), out];
}

describe("the same slide on every drawing", () => {
  it("the live canvas, the remote screen and the tile agree on order, boxes, looks, direction, sizes and opacity", () => {
    const { presetId: _p, templateSame: _s, ...payload } = INITIAL_PAYLOAD;
    const canvas = render(
      <OutputCanvas content={{ ...payload, template: TEMPLATE, content: CONTENT, transitionType: "none" }} />,
    ).container;
    const live = fromReact(canvas, "data-layer-id");
    cleanup();

    const remote = fromRemote(
      buildWebScreenFrame({ ...blankFrameInput("current"), template: TEMPLATE, content: CONTENT }).full,
    );

    const tileRoot = render(
      <MiniOutputRenderer template={TEMPLATE} content={CONTENT} index={0} isActive={false} isLive={false} />,
    ).container;
    const tile = fromReact(tileRoot, "data-layer-id");

    // Back to front: the first listed in front.
    expect(live[0]).toEqual(["loop", "logo", "en", "verse", "title", "blob", "line"]);
    // The remote screen keeps its dynamic texts in one container over the fixed layers, so that a
    // new slide replaces only that container; within each part the order is the same.
    const dynamic = new Set(["verse"]);
    expect(remote[0]).toEqual([
      ...live[0].filter((id) => !dynamic.has(id)),
      ...live[0].filter((id) => dynamic.has(id)),
    ]);
    expect(tile[0]).toEqual(live[0]);

    expect(live[1]).toMatchObject({
      line: { box: [660, 900, 600, 12], fill: colour("#ffffff"), border: undefined, round: false, opacity: 1 },
      blob: { box: [100, 100, 400, 400], fill: colour("#3366ff"), border: undefined, round: true },
      title: {
        box: [96, 40, 900, 160],
        colour: colour("#ffcc00"),
        justify: "center",
        shadow: `3px 2px 4px ${colour("rgba(0,0,0,0.8)")}`,
        direction: "rtl",
        size: 72,
      },
      verse: {
        box: [96, 220, 1728, 640],
        colour: colour("#00ff00"),
        justify: "flex-end",
        align: "right",
        direction: "rtl",
        size: 72,
      },
      en: { box: [96, 900, 1200, 120], direction: "ltr", size: 48 },
      logo: { box: [1600, 20, 200, 200], opacity: 0.7 },
      loop: { box: [0, 0, 1920, 1080], opacity: 0.5 },
    });
    expect(remote[1]).toEqual(live[1]);
    expect(tile[1]).toEqual(live[1]);
  });
});

describe("the text measured once", () => {
  // A "next slide" layer is fitted to the next slide's text, the current one to the current text,
  // on the projector as on every drawing of the console.
  const FITTED: Template = {
    id: "fit",
    name: "fit",
    defaultImageUrl: "",
    layers: [
      layer("now", { isDynamic: true, dynamicSource: "current", x: 96, y: 120, w: 1728, h: 480 }),
      layer("next", { isDynamic: true, dynamicSource: "next", x: 96, y: 700, w: 1728, h: 300, color: "#cccccc" }),
      layer("bg", { type: "background", bgType: "color", bgColor: "#000000" }),
    ],
  };
  const SLIDES = ["الأولى", "الثانية قصيرة", "الثالثة وهي أطول الثلاث بكثير"];
  const PRESET: OutputPreset = {
    id: "p",
    name: "p",
    screenTarget: "external-window",
    templateId: "fit",
    layerVisibility: {},
    isLive: true,
    screenMode: "current",
    fontAutoScale: true,
  };

  it("the output, the preview, the stage and the remote screen fit each layer to its own text", async () => {
    freshStore();
    useAppStore.setState({
      templates: [FITTED],
      outputPresets: [PRESET],
      activePresetId: "p",
      isLive: true,
      songs: [song("s", SLIDES)],
      selectedSongId: "s",
      selectedSlideIndex: 1,
      selectedVirtualIndex: 1,
      slideChunkSize: 0,
      liveSlide: { id: "s-v1-0", content: SLIDES[1], reference: "" },
    });
    // The console's boxes have a width once laid out.
    vi.stubGlobal(
      "ResizeObserver",
      class {
        observe() {}
        disconnect() {}
      },
    );
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 480, 270));
    const want = { now: 100 + SLIDES[1].length, next: 100 + SLIDES[2].length };
    const sizes = ([, drawn]: [string[], Record<string, Drawn>]) =>
      Object.fromEntries(Object.entries(drawn).map(([id, d]) => [id, d.size]));

    const s = useAppStore.getState();
    const {
      presetId: _p,
      templateSame: _s,
      ...payload
    } = new LiveSender().send(PRESET, presetParts(s, PRESET, sharedParts(s)));
    const output = render(<OutputCanvas content={{ ...payload, template: FITTED }} />).container;
    expect(sizes(fromReact(output, "data-layer-id"))).toEqual(want);
    cleanup();

    let console!: HTMLElement;
    await act(async () => {
      console = render(
        <>
          <LiveControlPanel />
          <DrawStage />
        </>,
      ).container;
    });
    const preview = console.querySelector("[data-testid=output-preview]")!;
    const stage = console.querySelector("[data-draw-stage]")!;
    expect(sizes(fromReact(preview, "data-layer-id"))).toEqual(want);
    expect(sizes(fromReact(stage, "data-layer-id"))).toEqual(want);

    const remote = fromRemote(
      buildWebScreenFrame(buildWebScreenFrameInput(useAppStore.getState(), PRESET, new RemoteStills())).full,
    );
    expect(sizes(remote)).toEqual(want);
  });
});
