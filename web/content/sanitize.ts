// Cleans the instruction overlay's rich text (often pasted from word processors
// or web pages) before the store keeps it: only simple formatting survives, and
// nothing in it may run script or make the outputs fetch anything.

export const SANITIZER_ALLOWED_TAGS: ReadonlySet<string> = new Set([
  "B",
  "STRONG",
  "I",
  "EM",
  "U",
  "S",
  "STRIKE",
  "SPAN",
  "DIV",
  "P",
  "BR",
  "FONT",
  "UL",
  "OL",
  "LI",
  "SUB",
  "SUP",
  "H1",
  "H2",
  "H3",
]);

export const SANITIZER_ALLOWED_ATTRIBUTES: ReadonlySet<string> = new Set([
  "style",
  "color",
  "face",
  "size",
  "dir",
  "align",
]);

export const SANITIZER_DROPPED_TAGS: ReadonlySet<string> = new Set([
  "SCRIPT",
  "STYLE",
  "IFRAME",
  "OBJECT",
  "EMBED",
  "LINK",
  "META",
  "TEMPLATE",
  "SVG",
  "MATH",
]);

/** Style properties kept from a style attribute; none of them can name a resource. */
export const SANITIZER_ALLOWED_STYLE_PROPERTIES: ReadonlySet<string> = new Set([
  "color",
  "background-color",
  "font",
  "font-family",
  "font-size",
  "font-style",
  "font-weight",
  "font-variant",
  "text-align",
  "text-decoration",
  "text-decoration-line",
  "text-decoration-color",
  "text-decoration-style",
  "direction",
  "unicode-bidi",
  "line-height",
  "letter-spacing",
  "vertical-align",
  "white-space",
]);

const UNSAFE_ATTRIBUTE_TEXT = ["url(", "expression(", "javascript:"];
const ALLOWED_STYLE_FUNCTIONS = new Set(["rgb", "rgba", "hsl", "hsla"]);

/** Resolves CSS escapes (\72, \r, an escaped line break) so filters see what the browser sees. */
function decodeCssEscapes(text: string): string {
  return text.replace(/\\(?:([0-9a-fA-F]{1,6})[ \t\n\r\f]?|(\r\n|[\n\r\f])|([\s\S]))/g, (_m, hex, nl, ch) => {
    if (hex) {
      const cp = parseInt(hex, 16);
      return cp === 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) ? "\ufffd" : String.fromCodePoint(cp);
    }
    if (nl) return "";
    return ch ?? "";
  });
}

/** Splits a style attribute into declarations, keeping ";" and ":" inside quotes and brackets. */
export function parseStyleDeclarations(style: string): Array<[string, string]> {
  const text = style.replace(/\/\*[\s\S]*?(\*\/|$)/g, " ");
  const out: Array<[string, string]> = [];
  let start = 0;
  let depth = 0;
  let quote = "";
  const flush = (end: number) => {
    const decl = text.slice(start, end);
    const colon = findTopLevelColon(decl);
    if (colon > 0) out.push([decl.slice(0, colon).trim(), decl.slice(colon + 1).trim()]);
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === "\\") {
      i++;
    } else if (quote) {
      if (ch === quote) quote = "";
    } else if (ch === '"' || ch === "'") {
      quote = ch;
    } else if (ch === "(") {
      depth++;
    } else if (ch === ")") {
      depth = Math.max(0, depth - 1);
    } else if (ch === ";" && depth === 0) {
      flush(i);
      start = i + 1;
    }
  }
  flush(text.length);
  return out;
}

function findTopLevelColon(decl: string): number {
  for (let i = 0; i < decl.length; i++) {
    if (decl[i] === "\\") i++;
    else if (decl[i] === ":") return i;
  }
  return -1;
}

function safeStyleValue(raw: string): string | null {
  // Line breaks become spaces: a break would end a quoted text early in the browser's reading.
  const value = decodeCssEscapes(raw)
    .replace(/[\t\n\r\f]/g, " ")
    .replace(/\s*!\s*important\s*$/i, "")
    .trim();
  if (!value) return null;
  // An escaped ";" decodes to a real one: the value must still read as a single declaration.
  if (parseStyleDeclarations(`v:${value}`).length !== 1) return null;
  const lower = value.toLowerCase();
  // Anything that survives decoding as a backslash, an at-rule or markup is suspect.
  if (/[\\@<>{}]/.test(lower) || /[\u0000-\u0008\u000b\u000e-\u001f\u007f]/.test(lower)) return null;
  if (lower.includes("javascript:")) return null;
  // Every bracket must belong to a colour function: that rules out url(), image-set(), expression()…
  for (const m of lower.matchAll(/([a-z_-][a-z0-9_-]*)?\s*\(/g)) {
    if (!m[1] || !ALLOWED_STYLE_FUNCTIONS.has(m[1])) return null;
  }
  return value;
}

/** The style attribute reduced to the allowed properties with harmless values ("" when none remain). */
export function sanitizeStyle(style: string): string {
  const kept: string[] = [];
  for (const [rawName, rawValue] of parseStyleDeclarations(style)) {
    const name = decodeCssEscapes(rawName).trim().toLowerCase();
    if (!SANITIZER_ALLOWED_STYLE_PROPERTIES.has(name)) continue;
    const value = safeStyleValue(rawValue);
    if (value !== null) kept.push(`${name}: ${value}`);
  }
  return kept.join("; ");
}

function cleanAttributes(el: Element): void {
  for (const attr of Array.from(el.attributes)) {
    const name = attr.name.toLowerCase();
    if (!SANITIZER_ALLOWED_ATTRIBUTES.has(name)) {
      el.removeAttribute(attr.name);
      continue;
    }
    const lower = attr.value.toLowerCase();
    if (UNSAFE_ATTRIBUTE_TEXT.some((bad) => lower.includes(bad))) {
      el.removeAttribute(attr.name);
      continue;
    }
    if (name === "style") {
      const style = sanitizeStyle(attr.value);
      if (style) el.setAttribute(attr.name, style);
      else el.removeAttribute(attr.name);
    }
  }
}

function cleanChildren(parent: Node): void {
  for (const node of Array.from(parent.childNodes)) {
    if (node.nodeType === Node.TEXT_NODE) continue;
    if (node.nodeType !== Node.ELEMENT_NODE) {
      // Comments, processing instructions and the like.
      parent.removeChild(node);
      continue;
    }
    const el = node as Element;
    const tag = el.tagName.toUpperCase();
    if (SANITIZER_DROPPED_TAGS.has(tag)) {
      parent.removeChild(el);
      continue;
    }
    cleanChildren(el);
    if (!SANITIZER_ALLOWED_TAGS.has(tag)) {
      while (el.firstChild) parent.insertBefore(el.firstChild, el);
      parent.removeChild(el);
      continue;
    }
    cleanAttributes(el);
  }
}

export function sanitizeInstructionHtml(html: string): string {
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, "text/html");
  cleanChildren(doc.body);
  return doc.body.innerHTML;
}
