// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import type { TemplateLayer } from "../content/model";
import { shapeLook } from "./layerPlan";
import { videoLook } from "./layerStyle";
import { ShapeView, VideoPlaceholder, VideoView } from "./layers";

const shape = (extra: Partial<TemplateLayer>): TemplateLayer => ({
  id: "s",
  type: "shape",
  name: "s",
  visible: true,
  ...extra,
});
const video = (extra: Partial<TemplateLayer>): TemplateLayer => ({
  id: "v",
  type: "video",
  name: "v",
  visible: true,
  ...extra,
});
const first = (ui: React.ReactElement) => render(ui).container.firstElementChild as HTMLElement | null;
// The road every drawing takes: the plan's look of the layer, written by the view.
const ShapeOf = ({ layer, scale }: { layer: TemplateLayer; scale?: number }) => (
  <ShapeView look={shapeLook(layer)} scale={scale} />
);
const VideoOf = ({ layer, live }: { layer: TemplateLayer; live?: boolean }) => (
  <VideoView url={layer.videoUrl ?? ""} look={videoLook(layer)} live={live} />
);

describe("a shape layer", () => {
  it("a circle by default: white, round, no border, opaque", () => {
    const el = first(<ShapeOf layer={shape({})} />)!;
    expect(el.dataset.shape).toBe("circle");
    expect(el.style.borderRadius).toBe("50%");
    expect(el.style.background).toBe("rgb(255, 255, 255)");
    expect(el.style.border).toBe("");
    expect(el.style.opacity).toBe("1");
  });

  it("a border is scaled, drawn inside the box and never enlarges it", () => {
    const el = first(
      <ShapeOf layer={shape({ shapeKind: "line", strokeWidth: 4, strokeColor: "#ff0000", opacity: 40 })} scale={0.5} />,
    )!;
    expect(el.style.border).toBe("2px solid rgb(255, 0, 0)");
    expect(el.style.boxSizing).toBe("border-box");
    expect(el.style.borderRadius).toBe("");
    expect(el.style.opacity).toBe("0.4");
  });

  it("a plain triangle is a stretched vector polygon stroked at a quarter of the width", () => {
    const el = first(<ShapeOf layer={shape({ shapeKind: "triangle", fill: "#00ff00", strokeWidth: 8 })} scale={3} />)!;
    expect(el.tagName.toLowerCase()).toBe("svg");
    expect(el.getAttribute("preserveAspectRatio")).toBe("none");
    const poly = el.querySelector("polygon")!;
    expect(poly.getAttribute("points")).toBe("50,3 97,97 3,97");
    expect(poly.getAttribute("fill")).toBe("#00ff00");
    expect(poly.getAttribute("stroke")).toBe("#000000");
    expect(poly.getAttribute("stroke-width")).toBe("2");
    expect(poly.getAttribute("stroke-linejoin")).toBe("round");
  });

  it("a gradient triangle is clipped and has no border even with a stroke width", () => {
    const el = first(
      <ShapeOf layer={shape({ shapeKind: "triangle", fill: "linear-gradient(red, blue)", strokeWidth: 5 })} />,
    )!;
    expect(el.tagName.toLowerCase()).toBe("div");
    expect(el.style.clipPath).toBe("polygon(50% 3%, 97% 97%, 3% 97%)");
    expect(el.style.border).toBe("");
  });

  it("strokeWidth 0 draws no triangle stroke", () => {
    const poly = first(<ShapeOf layer={shape({ shapeKind: "triangle", strokeWidth: 0 })} />)!.querySelector("polygon")!;
    expect(poly.hasAttribute("stroke")).toBe(false);
  });
});

describe("a video layer", () => {
  it("draws nothing without an address", () => {
    expect(first(<VideoOf layer={video({ videoUrl: "" })} />)).toBeNull();
    expect(first(<VideoOf layer={video({})} live />)).toBeNull();
  });

  it("plays looping and muted by default, with its fit and opacity", () => {
    const el = first(
      <VideoOf layer={video({ videoUrl: "/media/a.mp4", videoOpacity: 50 })} live />,
    ) as HTMLVideoElement;
    expect(el.tagName).toBe("VIDEO");
    expect(el.loop).toBe(true);
    expect(el.muted).toBe(true);
    expect(el.autoplay).toBe(true);
    expect(el.style.objectFit).toBe("cover");
    expect(el.style.opacity).toBe("0.5");
  });

  it("honours loop, muted and fit switched off", () => {
    const el = first(
      <VideoOf layer={video({ videoUrl: "/media/a.mp4", videoLoop: false, videoMuted: false, videoFit: "contain" })} />,
    ) as HTMLVideoElement;
    expect(el.loop).toBe(false);
    expect(el.muted).toBe(false);
    expect(el.style.objectFit).toBe("contain");
  });

  it("live plays the full loop file; a preview plays a lighter one", () => {
    const layer = video({ videoUrl: "/assets/background-videos/loop2.mp4" });
    expect(first(<VideoOf layer={layer} live />)!.getAttribute("src")).toBe("/assets/background-videos/loop2.mp4");
    expect(first(<VideoOf layer={layer} />)!.getAttribute("src")).toBe("/assets/background-videos/loop2.small.mp4");
  });

  it("a new address makes a new element", () => {
    const view = render(<VideoOf layer={video({ videoUrl: "/media/a.mp4" })} live />);
    const before = view.container.querySelector("video");
    view.rerender(<VideoOf layer={video({ videoUrl: "/media/b.mp4" })} live />);
    expect(view.container.querySelector("video")).not.toBe(before);
  });
});

it("VideoPlaceholder shows the left-to-right label", () => {
  const el = first(<VideoPlaceholder />)!;
  expect(el.textContent).toBe("▶ Video");
  expect(el.style.direction).toBe("ltr");
  expect(el.style.border).toContain("dashed");
});
