// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import type { MediaFile, OutputPreset, Template } from "../../content/model";
import { useAppStore } from "../../content/store";
import { freshStore } from "../../content/store/store.fixture";
import { TemplateThumbnail } from "../TemplateThumbnail";
import { OutputPreview } from "./OutputPreview";
import { previewMediaOverlay, previewPropsOf } from "./panelModel";
import { pictureVerdict } from "../../content/pictureCost";
import { pngHead } from "../../content/bitmapHeads.fixture";

const template: Template = {
  id: "tpl",
  name: "t",
  defaultImageUrl: "",
  layers: [
    { id: "txt", type: "text", name: "نص", visible: true, isDynamic: true, dynamicSource: "current" },
    { id: "img", type: "image", name: "صورة", visible: true, x: 10, y: 10, w: 100, h: 100 },
    { id: "bg1", type: "background", name: "خلفية", visible: true, bgType: "color", bgColor: "rgb(255, 0, 0)" },
    { id: "bg2", type: "background", name: "خلفية 2", visible: true, bgType: "color", bgColor: "rgb(0, 0, 255)" },
  ],
};
const preset = (patch: Partial<OutputPreset> = {}): OutputPreset => ({
  id: "p",
  name: "p",
  screenTarget: "external-window",
  templateId: "tpl",
  layerVisibility: {},
  isLive: false,
  ...patch,
});
const pdf: MediaFile = {
  id: "f-pdf",
  name: "عظة.pdf",
  type: "pdf",
  url: "http://127.0.0.1/file/a.pdf",
  pages: [{ id: "pg-1-0", index: 0, label: "صفحة 1" }],
};
const video: MediaFile = {
  id: "f-vid",
  name: "مقدمة.mp4",
  type: "video",
  url: "http://127.0.0.1/file/v.mp4",
  pages: [{ id: "pg-2-0", index: 0, label: "الفيديو" }],
};
const image: MediaFile = {
  id: "f-img",
  name: "صورة.png",
  type: "image",
  url: "http://127.0.0.1/file/i.png",
  pages: [],
};

beforeEach(() => {
  freshStore();
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      disconnect() {}
    },
  );
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue({ width: 384, height: 216 } as DOMRect);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("preview media overlay", () => {
  // the image file has been read (a PNG): a picture by address is drawn once told
  beforeEach(async () => {
    vi.stubGlobal("fetch", async () => new Response(pngHead(16, 16)));
    expect(await pictureVerdict(image.url)).toBe(true);
  });
  const media = (fileId: string | null, extra: Record<string, unknown> = {}) =>
    useAppStore.setState({
      mediaFiles: [pdf, video, image],
      liveContentMode: fileId ? "media" : "song",
      liveMediaFileId: fileId,
      liveMediaPageIndex: 0,
      ...extra,
    });
  it.each<[string, () => void, unknown]>([
    [
      "a slide background",
      () => media(null, { liveSlide: { id: "x", content: "c", background: "/bg.jpg" } }),
      { type: "image", url: "/bg.jpg" },
    ],
    ["nothing on air", () => media(null), undefined],
    ["an image file", () => media("f-img"), { type: "image", url: image.url, label: "صورة.png" }],
    [
      "an unrendered PDF page: a black cover, never the document as a video",
      () => media("f-pdf"),
      { type: "video", url: "", label: "صفحة 1" },
    ],
    [
      "a rendered PDF page",
      () => media("f-pdf", { slideImages: { "f-pdf": ["/pages/1.png"] } }),
      { type: "image", url: "/pages/1.png", label: "صفحة 1" },
    ],
    ["a video file", () => media("f-vid"), { type: "video", url: video.url, label: "الفيديو" }],
  ])("%s", (_name, arrange, overlay) => {
    arrange();
    expect(previewMediaOverlay(useAppStore.getState())).toEqual(overlay);
  });

  it("the transition key follows the media page on air, else the live slide", () => {
    media("f-pdf", { liveMediaPageIndex: 3 });
    expect(previewPropsOf(useAppStore.getState(), preset()).transitionKey).toBe("media-f-pdf-3");
    media(null, { liveSlide: { id: "slide-7", content: "c" } });
    expect(previewPropsOf(useAppStore.getState(), preset()).transitionKey).toBe("slide-7");
    media(null, { liveSlide: null });
    expect(previewPropsOf(useAppStore.getState(), preset()).transitionKey).toBe("empty");
  });
});

describe("OutputPreview", () => {
  const draw = async (p: OutputPreset, extra: Partial<Parameters<typeof OutputPreview>[0]> = {}) => {
    await act(async () => {
      render(
        <OutputPreview
          template={template}
          preset={p}
          currentContent="نص الشريحة"
          transitionKey="k"
          transitionType="rise"
          {...extra}
        />,
      );
    });
  };
  const canvasBackground = () => (document.querySelector("[data-canvas-inner]") as HTMLElement).style.background;

  it("a layer the preset hides is not drawn, while the thumbnail judges by the layer's own flag", async () => {
    await draw(preset({ layerVisibility: { bg1: false, img: false } }));
    expect(canvasBackground()).toBe("rgb(0, 0, 255)");
    expect(document.querySelector("[data-image-placeholder]")).toBeNull();
    render(<TemplateThumbnail template={template} />);
    expect((document.querySelector("[data-template-thumbnail]") as HTMLElement).style.background).toBe(
      "rgb(255, 0, 0)",
    );
  });

  it("an image layer without an image shows the dashed placeholder", async () => {
    await draw(preset());
    expect(document.querySelector('[data-image-placeholder="img"]')).not.toBeNull();
  });

  it.each(["black", "default"] as const)("a preset in %s mode still shows the slide", async (screenMode) => {
    await draw(preset({ screenMode }));
    expect(screen.getByText("نص الشريحة")).toBeTruthy();
    expect(document.querySelector("[data-black-screen], [data-default-screen]")).toBeNull();
  });

  it("the live ring carries the LIVE badge; the highlight outlines the hovered layer", async () => {
    await draw(preset(), { isLiveRing: true, highlightLayerId: "img" });
    expect(screen.getByTestId("output-preview").dataset.live).toBe("true");
    expect(screen.getByText("LIVE")).toBeTruthy();
    const box = screen.getByTestId("layer-highlight").style;
    expect([box.left, box.width, box.zIndex]).toEqual([`${(10 / 1920) * 100}%`, `${(100 / 1920) * 100}%`, "60"]);
  });

  it("scales the canvas to the box width", async () => {
    await draw(preset(), { canvasW: 1280, canvasH: 720 });
    expect((document.querySelector("[data-canvas-inner]") as HTMLElement).style.transform).toBe("scale(0.3)");
  });
});
