// Arabic search normalisation: search ignores diacritics, tatweel, the forms of
// alef, final yeh and teh marbuta, and letter case.

const DIACRITIC_RANGES: ReadonlyArray<readonly [number, number]> = [
  [0x0610, 0x061a],
  [0x064b, 0x065f],
  [0x0670, 0x0670],
  [0x06d6, 0x06ed],
  [0x0640, 0x0640], // tatweel
];

export const ARABIC_DIACRITICS: ReadonlySet<string> = new Set(
  DIACRITIC_RANGES.flatMap(([from, to]) =>
    Array.from({ length: to - from + 1 }, (_, i) => String.fromCharCode(from + i)),
  ),
);

const DIACRITICS_RE = /[\u0610-\u061a\u064b-\u065f\u0670\u06d6-\u06ed\u0640]/g;

const FOLDS: Readonly<Record<string, string>> = {
  "\u0649": "\u064a", // ى → ي
  "\u0629": "\u0647", // ة → ه
  "\u0623": "\u0627", // أ → ا
  "\u0625": "\u0627", // إ → ا
  "\u0622": "\u0627", // آ → ا
  "\n": " ",
};

export const NORMALIZE_MEMO_LIMIT = 300_000;

export function normalizeArabic(text: string): string {
  return text
    .replace(DIACRITICS_RE, "")
    .replace(/[\u0649\u0629\u0623\u0625\u0622\n]/g, (ch) => FOLDS[ch])
    .toLowerCase();
}

const memo = new Map<string, string>();

export function normalizeArabicCached(text: string): string {
  const hit = memo.get(text);
  if (hit !== undefined) return hit;
  // Emptied whole rather than trimmed: cheaper, and the search texts refill it at once.
  if (memo.size >= NORMALIZE_MEMO_LIMIT) memo.clear();
  const result = normalizeArabic(text);
  memo.set(text, result);
  return result;
}

/** Entries held by the memo (for tests and diagnostics). */
export function normalizeMemoSize(): number {
  return memo.size;
}

/**
 * The [start, end) range of the text that matches an already normalised query,
 * in the text's own positions; the marks after the last matched letter belong
 * to the range.
 */
export function highlightRange(text: string, query: string): [number, number] | null {
  if (!query) return null;
  let folded = "";
  const origin: number[] = [];
  const width: number[] = [];
  for (let i = 0; i < text.length;) {
    const cp = text.codePointAt(i)!;
    const ch = String.fromCodePoint(cp);
    if (!ARABIC_DIACRITICS.has(ch)) {
      const out = (FOLDS[ch] ?? ch).toLowerCase();
      for (let k = 0; k < out.length; k++) {
        origin.push(i);
        width.push(ch.length);
      }
      folded += out;
    }
    i += ch.length;
  }
  const at = folded.indexOf(query);
  if (at < 0) return null;
  const lastIdx = at + query.length - 1;
  const start = origin[at];
  let end = origin[lastIdx] + width[lastIdx];
  while (end < text.length && ARABIC_DIACRITICS.has(text[end])) end++;
  return [start, end];
}

// ---- one byte per character for the joined search texts -------------------------------------
// JavaScriptCore stores a string whose characters all fit in a byte at half the size. A normalised
// text is ASCII, Arabic without its marks, and a few signs of U+0080–U+00FF (the Bible's « » ×):
// each of those 128 characters gets one of the places U+0080–U+00FF, so every search is still a
// plain substring search, character for character, at one byte each.

const span = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** The characters above ASCII a packed text can hold, in the order of their places from U+0080. */
export const PACKED_CHARACTERS: readonly number[] = [
  ...span(0x0600, 0x060f),
  ...span(0x061b, 0x061f),
  ...span(0x0620, 0x063f),
  ...span(0x0641, 0x064a),
  ...span(0x0660, 0x066f),
  ...span(0x0671, 0x067f),
  // no-break space, « » × ÷ · ° ¡ ¿ © ® § ¶ ± ² ³ ¹ ¼ ½ ¾, and the commonest accented letters
  ...[0xa0, 0xab, 0xbb, 0xd7, 0xf7, 0xb7, 0xb0, 0xa1, 0xbf, 0xa9, 0xae, 0xa7, 0xb6, 0xb1, 0xb2, 0xb3, 0xb9, 0xbc],
  ...[0xbd, 0xbe, 0xe9, 0xe8, 0xea, 0xe0, 0xe2, 0xe7, 0xf4, 0xfc, 0xf6, 0xe4, 0xef, 0xee, 0xfb, 0xf1],
];

const PLACE = new Uint8Array(0x0680);
// scratch memory reused by every pack, grown to the longest text so far; it holds no result
let packBuffer = new Uint8Array(1024);
PACKED_CHARACTERS.forEach((c, i) => (PLACE[c] = 0x80 + i));

/**
 * The text with each character above ASCII moved to its place in U+0080–U+00FF, or null when it
 * holds one that has none. A query is packed the same way to search a packed text; a query that
 * cannot be matches nothing in it.
 */
export function packSearchText(text: string): string | null {
  const n = text.length;
  if (packBuffer.length < n) packBuffer = new Uint8Array(Math.max(n, packBuffer.length * 2));
  const bytes = packBuffer;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    const b = c < 0x80 ? c : c < 0x0680 ? PLACE[c] : 0;
    if (b === 0 && c !== 0) return null;
    bytes[i] = b;
  }
  // from char codes that all fit in a byte, the engine makes a one-byte string
  const parts: string[] = [];
  for (let i = 0; i < n; i += 8192) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, Math.min(n, i + 8192)) as unknown as number[]));
  }
  return parts.join("");
}
