import { describe, expect, it } from "vitest";
import {
  admittedPicture,
  pictureAdmitted,
  SVG_MAX_BYTES,
  SVG_MAX_DRAWN_ELEMENTS,
  svgDrawnElements,
} from "./pictureCost";

const svg = (body: string, head = "") =>
  `${head}<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 100">${body}</svg>`;

/** The probe's picture: each level two uses of the one below, 2^levels rectangles in about 2 KB. */
function nestedUses(levels: number, attr = "href"): string {
  let defs = '<g id="l0"><rect width="1" height="1" fill="red"/></g>';
  for (let k = 1; k <= levels; k++)
    defs += `<g id="l${k}"><use ${attr}="#l${k - 1}"/><use ${attr}="#l${k - 1}" x="1"/></g>`;
  return svg(`<defs>${defs}</defs><use ${attr}="#l${levels}"/>`);
}

/** What nestedUses draws: a level is its group and two copies of the level below, each use one more. */
function nestedCost(levels: number): number {
  const level = [2];
  for (let k = 1; k <= levels; k++) level.push(1 + 2 * (1 + level[k - 1]));
  // the svg and defs elements, every level once inside defs, and the last use with what it copies
  return 2 + level.reduce((a, b) => a + b, 0) + 1 + level[levels];
}

const rects = (n: number) => svg('<rect width="1" height="1"/>'.repeat(n));
const base64Url = (text: string) =>
  "data:image/svg+xml;base64," + btoa(String.fromCharCode(...new TextEncoder().encode(text)));
const percentUrl = (text: string) => "data:image/svg+xml;charset=utf-8," + encodeURIComponent(text);

describe("what an SVG draws", () => {
  it.each([
    // [case, text, drawn elements (Infinity: refused)]
    ["a cross of four shapes", svg('<rect x="40" width="20" height="100"/><rect y="30" width="100" height="20"/>'), 3],
    // the path weighs 2: its point and a half adds one
    [
      "a shape used three times counts each copy",
      svg('<defs><path id="p" d="M0 0h1"/></defs><use href="#p"/><use xlink:href="#p"/><use href="#p"/>'),
      13,
    ],
    [
      "a pattern named by url(#…) counts what it draws",
      svg(
        '<defs><pattern id="t"><circle r="1"/></pattern></defs><rect fill="url(#t)"/><rect style="fill: url(\'#t\')"/>',
      ),
      10,
    ],
    [
      "comments, text and declarations without entities cost nothing",
      svg("<!-- <rect/><rect/> --><text>a &lt; b</text>", '<?xml version="1.0"?><!DOCTYPE svg>'),
      2,
    ],
    ["nested uses at ten levels", nestedUses(10), nestedCost(10)],
    ["the probe's nested uses at 24 levels", nestedUses(24), Infinity],
    ["the same through xlink:href", nestedUses(24, "xlink:href"), Infinity],
    ["a use that reaches itself", svg('<g id="a"><use href="#b"/></g><g id="b"><use href="#a"/></g>'), Infinity],
    ["an element that names itself by url(#…)", svg('<g id="a" filter="url(#a)"><rect/></g>'), Infinity],
    ["declared entities", svg("<text>&e;</text>", '<!DOCTYPE svg [<!ENTITY e "aaaaaaaa">]>'), Infinity],
    ["more shapes than the bound", rects(SVG_MAX_DRAWN_ELEMENTS), Infinity],
    ["exactly the bound", rects(SVG_MAX_DRAWN_ELEMENTS - 1), SVG_MAX_DRAWN_ELEMENTS],
    ["a picture inside that draws too much", svg(`<image href="${base64Url(nestedUses(24))}"/>`), Infinity],
    ["a picture inside that is small", svg(`<image href="${percentUrl(rects(2))}"/>`), 1 + 3 + 1],
    // a point of a path weighs a quarter of an element, a filter step 2,000
    ["a path of 8 points", svg('<path d="M0 0L1 1 2 2,3 3l4-4 5.5 5e1 6 6 7 7"/>'), 1 + 1 + 2],
    ["a polygon of 80,000 points", svg(`<polygon points="${"1,2 ".repeat(80_000)}"/>`), Infinity],
    [
      "a drop shadow",
      svg(
        '<filter id="s"><feGaussianBlur/><feOffset/><feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter><rect filter="url(#s)"/>',
      ),
      1 + (1 + 3 * 2000 + 2) + 1 + (1 + 3 * 2000 + 2),
    ],
    ["eleven filter steps", svg(`<filter id="f">${"<feGaussianBlur/>".repeat(11)}</filter>`), Infinity],
    [
      "a style sheet's filter reaches every element",
      svg(`<style>* { filter: url(#b) }</style><filter id="b"><feGaussianBlur/></filter>${"<rect/>".repeat(9)}`),
      Infinity,
    ],
    [
      "a style sheet's small pattern is counted on every element",
      svg('<style><![CDATA[rect { fill: url(#t) }]]></style><pattern id="t"><circle r="1"/></pattern><rect/><rect/>'),
      // the svg, style, pattern with its circle, two rects; then six elements pay the pattern's 2
      6 + 6 * 2,
    ],
    ["a text larger than any picture drawn", svg(`<desc>${"x".repeat(SVG_MAX_BYTES)}</desc>`), Infinity],
    ["nested deeper than the stack", svg("<g>".repeat(200_000) + "</g>".repeat(200_000)), Infinity],
  ])("%s", (_, text, drawn) => {
    expect(svgDrawnElements(text)).toBe(drawn);
  });
});

describe("which picture addresses are drawn", () => {
  it.each([
    ["a file's address", "zlm-media://localhost/a.svg", true],
    ["a web address", "https://example.org/cross.png", true],
    ["a raster inside the address", "data:image/png;base64,iVBORw0KGgo=", true],
    ["no address", undefined, true],
    ["a small SVG, base64", base64Url(rects(3)), true],
    ["a small SVG, percent-encoded", percentUrl(rects(3)), true],
    ["the probe's SVG, base64", base64Url(nestedUses(24)), false],
    ["the probe's SVG, percent-encoded", percentUrl(nestedUses(24)), false],
    ["an SVG address that cannot be read", "data:image/svg+xml;base64,@@@", false],
    [
      "an SVG address larger than any admitted one",
      "data:image/svg+xml;base64," + "A".repeat(SVG_MAX_BYTES * 2),
      false,
    ],
  ])("%s", (_, url, drawn) => {
    expect(pictureAdmitted(url)).toBe(drawn);
    // asked again, the remembered answer is the same
    expect(pictureAdmitted(url)).toBe(drawn);
    expect(admittedPicture(url)).toBe(drawn ? url : "");
  });
});
