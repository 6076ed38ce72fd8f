import { describe, expect, it } from "vitest";
import type { TemplateLayer } from "../content/model";
import {
  imageLook,
  imageLookStyle,
  layerFontSize,
  textLook,
  textLookStyle,
  textShadowed,
  videoLook,
} from "./layerStyle";

const layer = (more: Partial<TemplateLayer>): TemplateLayer => ({
  id: "l",
  name: "l",
  type: "text",
  visible: true,
  ...more,
});

describe("layerFontSize", () => {
  it.each([
    ["a fitted dynamic layer", { isDynamic: true, fontSize: 60 }, { l: 133 }, true, 10, 133],
    ["fitting off", { isDynamic: true, fontSize: 60 }, { l: 133 }, false, 10, 70],
    ["a fitted size of a layer that does not fit", { fontSize: 50 }, { l: 99 }, true, 10, 50],
    ["a layer that fits by its own flag", { fontSize: 50, fontAutoScale: true }, { l: 99 }, true, 0, 99],
    ["not measured", { isDynamic: true, fontSize: 60 }, {}, true, 4, 64],
    ["a dynamic layer's floor", { isDynamic: true }, {}, true, -70, 8],
    ["a static layer keeps its size and takes no delta", { fontSize: 5 }, {}, true, 30, 5],
    ["the default size", {}, {}, true, 0, 72],
  ] as const)("%s", (_, more, fitted, autoFit, delta, want) => {
    expect(layerFontSize(layer(more), fitted, autoFit, delta)).toBe(want);
  });
});

describe("text look", () => {
  it.each([
    ["no shadow field", {}, false],
    ["an empty colour", { textShadowColor: "" }, true],
    ["an offset of 0", { textShadowOffsetX: 0 }, true],
    ["a blur", { textShadowBlur: 3 }, true],
  ] as const)("shadowed with %s: %s", (_, more, want) => {
    expect(textShadowed(layer(more))).toBe(want);
  });

  it("takes the layer's values, the defaults for absent ones, and keeps an empty colour empty", () => {
    expect(textLook(layer({}), false)).toEqual({
      justify: "center",
      fontFamily: "Tajawal, sans-serif",
      fontWeight: "bold",
      fontStyle: "normal",
      color: "#ffffff",
      textAlign: "center",
      direction: "rtl",
      lineHeight: 1.55,
    });
    const look = textLook(
      layer({
        textVerticalAlign: "bottom",
        fontWeight: "normal",
        fontStyle: "italic",
        color: "",
        textAlign: "left",
        textOutlineWidth: 2,
        textOutlinePosition: "center",
        textShadowOffsetY: 0,
      }),
      true,
      "X",
    );
    expect(look).toEqual({
      justify: "flex-end",
      fontFamily: "X",
      fontWeight: "normal",
      fontStyle: "italic",
      color: "",
      textAlign: "left",
      direction: "rtl",
      lineHeight: 1.55,
      outline: { stroke: 2, colour: "#000000" },
      shadow: { x: 0, y: 0, blur: 4, colour: "rgba(0,0,0,0.8)" },
    });
  });

  it("the canvas style writes the look at its scale", () => {
    const l = layer({ textShadowOffsetX: 1, textShadowColor: "red", textOutlineWidth: 1 });
    expect(textLookStyle(textLook(l, true), 50, 2)).toMatchObject({
      fontSize: 100,
      textShadow: "2px 4px 8px red",
      WebkitTextStroke: "4px #000000",
      paintOrder: "stroke fill",
    });
    expect(textLookStyle(textLook(l, false), 50, 2).textShadow).toBeUndefined();
  });
});

describe("image and video looks", () => {
  it.each([
    ["nothing set", {}, { fit: "contain", opacity: 1 }],
    [
      "a shadow colour: its offsets, 0 kept",
      { imageShadowColor: "red", imageShadowOffsetX: 0, imageOpacity: 40 },
      { fit: "contain", opacity: 0.4, shadow: { x: 0, y: 4, blur: 8, colour: "red" } },
    ],
    ["offsets without a colour draw none", { imageShadowOffsetX: 3, imageFit: "cover" }, { fit: "cover", opacity: 1 }],
    [
      "an outline width",
      { imageOutlineWidth: 3, imageOutlineColor: "" },
      { fit: "contain", opacity: 1, outline: { width: 3, colour: "#ffffff" } },
    ],
  ] as const)("image: %s", (_, more, want) => {
    expect(imageLook(layer({ type: "image", ...more }))).toEqual(want);
  });

  it("the image style writes the output's marks unless told otherwise", () => {
    const l = layer({ type: "image", imageShadowColor: "red", imageOutlineWidth: 2 });
    expect(imageLookStyle(imageLook(l), 2)).toMatchObject({
      filter: "drop-shadow(8px 8px 16px red)",
      outline: "4px solid #ffffff",
    });
    expect(imageLookStyle(imageLook(l, false, false), 2)).toMatchObject({ filter: undefined, outline: undefined });
  });

  it.each([
    [{}, { fit: "cover", opacity: 1, loop: true, muted: true }],
    [
      { videoFit: "fill", videoOpacity: 25, videoLoop: false, videoMuted: false },
      { fit: "fill", opacity: 0.25, loop: false, muted: false },
    ],
  ] as const)("video %o", (more, want) => {
    expect(videoLook(layer({ type: "video", ...more }))).toEqual(want);
  });
});
