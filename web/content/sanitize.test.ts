// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { sanitizeInstructionHtml, sanitizeStyle } from "./sanitize";

describe("sanitizeInstructionHtml", () => {
  it.each([
    ["a bold element loses onclick", `<b onclick="alert(1)">x</b>`, `<b>x</b>`],
    ["a script disappears with its text", `a<script>alert(1)</script>b`, `ab`],
    ["a link element is replaced by its text", `<a href="https://x.test">here</a>`, `here`],
    [
      "a span with url( in its style loses the style",
      `<span style="background: url(http://x.test/a.png)">t</span>`,
      `<span>t</span>`,
    ],
    [
      "a font keeps color and face",
      `<font color="red" face="Tajawal" onmouseover="x()">t</font>`,
      `<font color="red" face="Tajawal">t</font>`,
    ],
    ["an svg disappears with its content", `<svg><text>t</text></svg>after`, `after`],
    ["a comment disappears", `a<!-- note -->b`, `ab`],
    ["text outside elements stays", `plain <i>it</i> text`, `plain <i>it</i> text`],
    [
      "unknown elements unwrap recursively, cleaned",
      `<section><img src="x" onerror="y()"><em id="k">e</em></section>`,
      `<em>e</em>`,
    ],
    ["a dropped element inside an unwrapped one", `<article>a<iframe src="x"></iframe>b</article>`, `ab`],
    ["tag names ignore case", `<SCRIPT>x</SCRIPT><B>b</B>`, `<b>b</b>`],
    ["a javascript: value is dropped", `<div align="javascript:x">d</div>`, `<div>d</div>`],
    [
      "safe style properties stay",
      `<p style="color: red; text-align: center; font-weight: bold">p</p>`,
      `<p style="color: red; text-align: center; font-weight: bold">p</p>`,
    ],
    [
      "a CSS escape does not get url( through",
      `<span style="background-image: u\\72l(http://x.test/a.png)">t</span>`,
      `<span>t</span>`,
    ],
    [
      "an escaped url in an allowed property is dropped",
      `<span style="color: red; background-color: u\\72l(http://x.test/)">t</span>`,
      `<span style="color: red">t</span>`,
    ],
    [
      "properties outside the list go",
      `<div style="position: fixed; top: 0; color: blue; behavior: url(x.htc)">d</div>`,
      `<div>d</div>`,
    ],
  ])("%s", (_name, html, want) => {
    expect(sanitizeInstructionHtml(html)).toBe(want);
  });
});

describe("sanitizeStyle", () => {
  it.each([
    ["color: red; background-color: rgba(0, 0, 0, 0.5)", "color: red; background-color: rgba(0, 0, 0, 0.5)"],
    ["font-family: 'Tajawal', sans-serif; direction: rtl", "font-family: 'Tajawal', sans-serif; direction: rtl"],
    ['font: bold 12px/1.5 "A;B"', 'font: bold 12px/1.5 "A;B"'],
    ["COLOR: Blue !important", "color: Blue"],
    ["colo\\72: green", "color: green"],
    ["background-color: image-set('x.png' 1x)", ""],
    ["background-color: expression(alert(1))", ""],
    ["font-family: \\5c 75rl(x)", ""],
    ["background: red", ""],
    ["color: red /* ; background-image: url(x) */", "color: red"],
    ["font-family: x; color: var(--c)", "font-family: x"],
    ["color: @import", ""],
    ["font-family: x\\3b position\\3a fixed; color: red", "color: red"],
    ["font-family: \\22 a\\a \\3b position\\3a fixed", 'font-family: "a ;position:fixed'],
    ["font-family: 'Arial',\n  sans-serif", "font-family: 'Arial',   sans-serif"],
  ])("%s", (style, want) => {
    expect(sanitizeStyle(style)).toBe(want);
  });
});

describe("escaped separators", () => {
  it.each(["font-family: x\\3b position\\3a fixed\\3b inset\\3a 0", "font-family: \\22 a\\a \\3b position\\3a fixed"])(
    "%s adds no declaration the page would read",
    (style) => {
      const el = document.createElement("div");
      el.innerHTML = sanitizeInstructionHtml(`<div style="${style}">d</div>`);
      expect((el.firstElementChild as HTMLElement).style.position).toBe("");
    },
  );
});
