// Builds the liturgy library files for the content tool: the tree and the nine
// books, as plain JSON values keyed by their path under the data folder.
import { LIBRARY_BOOKS } from "../../../web/content/liturgy";
import { loadBible } from "./bible";
import { buildKatamarsBook } from "./katamars";
import { buildLibrary } from "./library";

export async function buildLiturgyFiles(): Promise<Record<string, unknown>> {
  const bible = loadBible();
  const { tree, books } = buildLibrary(bible, buildKatamarsBook(bible));
  const files: Record<string, unknown> = { "liturgy-lib/tree.json": tree };
  for (const name of LIBRARY_BOOKS) files[`liturgy-lib/books/${name}.json`] = books[name];
  return files;
}
