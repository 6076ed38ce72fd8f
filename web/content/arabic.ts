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
