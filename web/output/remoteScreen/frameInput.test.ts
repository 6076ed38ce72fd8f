// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaFile, OutputPreset } from "../../content/model";
import { DEFAULT_TEMPLATE, useAppStore } from "../../content/store";
import { freshStore, song } from "../../content/store/store.fixture";
import { sharedParts } from "../../render/onAir";

vi.mock("../../render/videoStill", () => ({ captureVideoStill: async () => null }));

import { buildWebScreenFrameInput, RemoteStills } from "./frameInput";

const remote: OutputPreset = {
  id: "r",
  name: "r",
  screenTarget: "remote-screen",
  templateId: DEFAULT_TEMPLATE.id,
  layerVisibility: {},
  isLive: true,
  canvasWidth: 1280,
  canvasHeight: 720,
};
const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
  useAppStore.setState({ templates: [DEFAULT_TEMPLATE], outputPresets: [remote], fontAutoScale: false });
});

describe("the remote screen's frame input", () => {
  it("carries the same texts as the live windows, and the preset's own canvas", () => {
    useAppStore.setState({ songs: [song("s1", ["أول", "ثاني", "ثالث"])], slideChunkSize: 0 });
    st().selectSong("s1");
    st().selectSlideIndex(1);
    const input = buildWebScreenFrameInput(st(), remote, new RemoteStills());
    const shared = sharedParts(st());
    expect(shared).toMatchObject({ content: "ثاني", nextContent: "ثالث", prevContent: "أول" });
    expect(input).toMatchObject({
      content: shared.content,
      nextContent: shared.nextContent,
      prevContent: shared.prevContent,
      verseReference: shared.verseReference,
      canvasW: 1280,
      canvasH: 720,
      mode: "current",
    });
  });

  // The live windows draw a labelled black cover for media without an address; a viewer has
  // nothing to load for it, so the remote screen leaves it out.
  const pdf: MediaFile = { id: "f-pdf", name: "ترانيم.pdf", type: "pdf", url: "/x.pdf", pages: [] };
  const video: MediaFile = { id: "f-vid", name: "مقطع", type: "video", url: "", pages: [] };
  const image: MediaFile = { id: "f-img", name: "صورة", type: "image", url: "/i.png", pages: [] };
  it.each([
    ["a document page not drawn yet", "f-pdf", {}, { type: "video", url: "", label: "ترانيم.pdf" }, null],
    ["a drawn document page", "f-pdf", { "f-pdf": ["/p0.png"] }, { type: "image", url: "/p0.png" }, "same"],
    ["a video without a file", "f-vid", {}, { type: "video", url: "", label: "مقطع" }, null],
    ["an image", "f-img", {}, { type: "image", url: "/i.png" }, "same"],
  ] as const)("%s", (_, id, slideImages, live, remoteOverlay) => {
    useAppStore.setState({
      mediaFiles: [pdf, video, image],
      liveContentMode: "media",
      liveMediaFileId: id,
      liveMediaPageIndex: 0,
      slideImages: slideImages as Record<string, string[]>,
    });
    expect(sharedParts(st()).mediaOverlay).toEqual(live);
    expect(buildWebScreenFrameInput(st(), remote, new RemoteStills()).mediaOverlay).toEqual(
      remoteOverlay === "same" ? live : null,
    );
  });
});
