// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { fitFontSize, isAutoFitLayer, measureAutoFitSize, searchFitSize, verticalAlignToJustify } from "./fitText";

describe("searchFitSize", () => {
  it.each([
    ["everything fits", 300, 300],
    ["up to 137", 137, 137],
    ["only 8", 8, 8],
    ["nothing fits", 0, 8],
  ])("%s → %d", (_name, largest, want) => {
    const tried: number[] = [];
    const got = searchFitSize((s) => (tried.push(s), s <= largest), 8, 300, 14, 8);
    expect(got).toBe(want);
    expect(tried.length).toBeLessThanOrEqual(14);
    expect(tried[0]).toBe(154); // ⌊(8 + 300) ÷ 2⌋
  });

  it("stops after its step count even when the bounds have not met", () => {
    const tried: number[] = [];
    expect(searchFitSize((s) => (tried.push(s), true), 0, 1 << 20, 3, -1)).toBe(917504);
    expect(tried).toHaveLength(3);
  });
});

describe("isAutoFitLayer", () => {
  it.each([
    [{ type: "text", isDynamic: true }, true],
    [{ type: "text", isDynamic: true, fontAutoScale: false }, false],
    [{ type: "text", isDynamic: false, fontAutoScale: true }, true],
    [{ type: "text" }, false],
    [{ type: "image", isDynamic: true, fontAutoScale: true }, false],
  ] as const)("%j → %s", (layer, want) => {
    expect(isAutoFitLayer(layer)).toBe(want);
  });
});

it.each([
  ["top", "flex-start"],
  ["bottom", "flex-end"],
  ["middle", "center"],
  [undefined, "center"],
])("verticalAlignToJustify(%s) is %s", (v, want) => {
  expect(verticalAlignToJustify(v)).toBe(want);
});

// jsdom lays nothing out: the content height is modelled as font size × lines per size.
function fakeLayout(linesPerPx: (el: HTMLElement) => number) {
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
    return parseFloat(this.style.fontSize || "0") * linesPerPx(this);
  });
}
afterEach(() => vi.restoreAllMocks());

describe("measureAutoFitSize", () => {
  it("searches against 0.94 × the box height, in one reused off-screen box with the layer's font", () => {
    fakeLayout(() => 4);
    // Default box 1728 × 640: limit 601.6, 4 px per px of font → 150.
    expect(measureAutoFitSize("سطر\nسطر", {})).toBe(150);
    const box = document.querySelector<HTMLElement>("[data-fit-measure]")!;
    expect(box.style.width).toBe("1728px");
    expect(box.style.whiteSpace).toBe("pre-line");
    expect(box.style.lineHeight).toBe("1.55");
    expect(box.style.direction).toBe("rtl");
    expect(box.style.fontWeight).toBe("bold");
    expect(box.textContent).toBe("سطر\nسطر");
    expect(measureAutoFitSize("x", { w: 500, h: 100, liturgyLanguage: "coptic", fontWeight: "normal" })).toBe(23);
    expect(document.querySelectorAll("[data-fit-measure]")).toHaveLength(1);
    expect(box.style.width).toBe("500px");
    expect(box.style.fontFamily).toContain("Coptic");
  });

  it("gives 8 when not even 8 fits, 300 when everything does", () => {
    fakeLayout(() => 1000);
    expect(measureAutoFitSize("كلمة", {})).toBe(8);
    fakeLayout(() => 0);
    expect(measureAutoFitSize("كلمة", {})).toBe(300);
  });
});

describe("measureAutoFitSize with the page's font set", () => {
  afterEach(() => {
    delete (document as { fonts?: unknown }).fonts;
  });

  it("reuses a size for the same text and box, and measures again once fonts finish loading or while they load", () => {
    const fonts = Object.assign(new EventTarget(), { status: "loaded" as FontFaceSetLoadStatus });
    Object.defineProperty(document, "fonts", { value: fonts, configurable: true });
    let perPx = 4;
    fakeLayout(() => perPx);
    expect(measureAutoFitSize("القرار", {})).toBe(150);
    perPx = 8; // what the layout gives once the real font is in
    // The same text in the same box: the size measured before.
    expect(measureAutoFitSize("القرار", {})).toBe(150);
    // Another box or font is another size.
    expect(measureAutoFitSize("القرار", { h: 320 })).toBe(37);
    expect(measureAutoFitSize("القرار", { fontWeight: "normal" })).toBe(75);
    fonts.dispatchEvent(new Event("loadingdone"));
    expect(measureAutoFitSize("القرار", {})).toBe(75);
    // Nothing is kept while fonts are loading.
    fonts.status = "loading";
    perPx = 4;
    expect(measureAutoFitSize("القرار", { w: 900 })).toBe(150);
    perPx = 8;
    expect(measureAutoFitSize("القرار", { w: 900 })).toBe(75);
  });
});

describe("fitFontSize", () => {
  it.each([
    ["an empty text", "", 1, 72],
    ["a text that fits nowhere", "نص", 1000, 72],
    ["a text that fits at 50", "نص", 2, 50],
    ["a text that fits at the maximum", "نص", 0.5, 72],
  ])("%s", (_name, text, perPx, want) => {
    fakeLayout(() => perPx);
    const before = document.body.children.length;
    expect(fitFontSize(text, 300, 100, "Tajawal, sans-serif", "bold", 72)).toBe(want);
    expect(document.body.children).toHaveLength(before); // its box is removed again
  });
});
