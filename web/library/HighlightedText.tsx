// A text with the first match of a search query marked; the match is found on the normalised
// text and mapped back to the shown characters, so vowel marks inside it are marked too.
import { highlightRange, normalizeArabic } from "../content/arabic";

export interface HighlightedTextProps {
  text: string;
  query: string;
}

export function HighlightedText({ text, query }: HighlightedTextProps) {
  if (!query) return <>{text}</>;
  const range = highlightRange(text, normalizeArabic(query));
  if (!range) return <>{text}</>;
  const [start, end] = range;
  return (
    <>
      {text.slice(0, start)}
      <mark data-search-mark="" className="rounded-sm bg-yellow-400/25 px-0 text-yellow-300">
        {text.slice(start, end)}
      </mark>
      {text.slice(end)}
    </>
  );
}
