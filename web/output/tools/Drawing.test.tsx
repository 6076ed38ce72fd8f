// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import type { Template, TemplateLayer } from "../../content/model";
import { useAppStore } from "../../content/store";
import { freshStore, song } from "../../content/store/store.fixture";
import { DrawStage } from "./Drawing";
import { layer } from "../../content/templates.fixture";

function stage(layers: TemplateLayer[], content: string[] = ["قدوس"]) {
  const template: Template = { id: "tpl-d", name: "d", defaultImageUrl: "", layers };
  useAppStore.setState({
    templates: [template],
    outputPresets: [
      { id: "pr-d", name: "d", screenTarget: "none", templateId: "tpl-d", layerVisibility: {}, isLive: false },
    ],
    activePresetId: "pr-d",
  });
  useAppStore.getState().loadSongsData([song("s1", content)]);
  useAppStore.getState().selectSong("s1");
  useAppStore.getState().selectSlideIndex(0);
  const { container } = render(<DrawStage />);
  return container.querySelector("[data-draw-stage]")!;
}

beforeEach(() => {
  freshStore();
});
afterEach(() => cleanup());

describe("the drawing stage's stand-in text", () => {
  it.each([
    // [case, layers, stand-in shown]
    ["no layer at all", [], true],
    ["only a background", [layer("bg", { type: "background", bgType: "color", bgColor: "#123" })], true],
    ["only a shape", [layer("sh", { type: "shape" })], false],
    ["only a video", [layer("v", { type: "video", videoUrl: "/v.mp4" })], false],
    ["an image without an address", [layer("im", { type: "image" })], false],
    ["a hidden text", [layer("t", { visible: false })], true],
  ])("%s", (_, layers, shown) => {
    const el = stage(layers);
    expect(el.textContent?.includes("قدوس")).toBe(shown);
    expect(el.querySelector("img")).toBeNull();
  });

  it("a text layer draws the slide itself, once", () => {
    const el = stage([layer("t", { isDynamic: true, dynamicSource: "current" })]);
    expect(el.querySelectorAll("[data-layer-id]")).toHaveLength(1);
    expect(el.textContent).toBe("قدوس");
  });
});
