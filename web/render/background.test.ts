import { describe, expect, it } from "vitest";
import type { TemplateLayer } from "../content/model";
import {
  backgroundCss,
  backgroundStyle,
  CANVAS_BACKGROUND,
  cssUrl,
  SWATCH_BACKGROUND,
  TILE_BACKGROUND,
  VIDEO_PLACEHOLDER_GRADIENT,
} from "./background";

describe("cssUrl", () => {
  it.each([
    ["a\nb.jpg", 'url("a%0Ab.jpg")'],
    ["a\rb.jpg", 'url("a%0Db.jpg")'],
    ['say "amen"\\.jpg', 'url("say %22amen%22%5C.jpg")'],
  ])("%j", (url, want) => {
    expect(cssUrl(url)).toBe(want);
  });
});

describe("the places' rules", () => {
  const layer = (patch: Partial<TemplateLayer>) => patch as Pick<TemplateLayer, "bgType">;
  it.each([
    ["no type, a colour", { bgColor: "#123" }, "#000", "#111", "#123"],
    ["a type nobody paints", { bgType: "odd" as never }, "#000", "#111", "#000"],
    ["a video", { bgType: "video", bgUrl: "/v.mp4" }, "#000", "#111", VIDEO_PLACEHOLDER_GRADIENT],
    ["an image without an address", { bgType: "image" }, "#111", "#111", "#111"],
  ] as const)("%s: canvas, tile, swatch", (_name, patch, canvas, tile, swatch) => {
    expect(backgroundCss(layer(patch), CANVAS_BACKGROUND)).toBe(canvas);
    expect(backgroundCss(layer(patch), TILE_BACKGROUND)).toBe(tile);
    expect(backgroundCss(layer(patch), SWATCH_BACKGROUND)).toBe(swatch);
  });

  it.each([SWATCH_BACKGROUND, TILE_BACKGROUND])(
    "a line break or backslash of a file name stays in the address",
    (rules) => {
      expect(backgroundCss(layer({ bgType: "image", bgUrl: "a\nb\\c.jpg" }), rules)).toBe(
        'url("a%0Ab%5Cc.jpg") center/cover no-repeat',
      );
    },
  );

  it("the canvas style puts an image over black; without a layer it is the place's colour", () => {
    expect(backgroundStyle(layer({ bgType: "image", bgUrl: "/b.jpg" }), CANVAS_BACKGROUND)).toEqual({
      backgroundColor: "#000",
      backgroundImage: 'url("/b.jpg")',
      backgroundSize: "cover",
      backgroundPosition: "center",
      backgroundRepeat: "no-repeat",
    });
    expect(backgroundStyle(undefined, CANVAS_BACKGROUND)).toEqual({ background: "#000" });
    expect(backgroundStyle(undefined, TILE_BACKGROUND)).toEqual({ background: "#111" });
  });
});
