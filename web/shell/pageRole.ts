// One page module serves the console and the output windows; the query key decides, whatever
// its value.
export function isOutputPageAddress(search: string): boolean {
  return new URLSearchParams(search).has("outputMode");
}

export const IS_OUTPUT_PAGE: boolean = typeof location !== "undefined" && isOutputPageAddress(location.search);
