// pdf.js as this program uses it: its worker script, character maps, standard fonts and image
// decoders all come from our own bundle, never from the network.
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import type { PDFDocumentLoadingTask } from "pdfjs-dist";

type Kind = "cMapUrl" | "standardFontDataUrl" | "wasmUrl";
type UrlTable = Record<string, () => Promise<string>>;

const TABLES: Record<Kind, UrlTable> = {
  cMapUrl: import.meta.glob<string>("../node_modules/pdfjs-dist/cmaps/*.bcmap", { query: "?url", import: "default" }),
  standardFontDataUrl: import.meta.glob<string>("../node_modules/pdfjs-dist/standard_fonts/*.{pfb,ttf}", {
    query: "?url",
    import: "default",
  }),
  wasmUrl: import.meta.glob<string>("../node_modules/pdfjs-dist/wasm/*.{wasm,js}", {
    query: "?url",
    import: "default",
  }),
};

/** Answers pdf.js's requests for its data files from the bundle's own addresses. */
class BundleDataFactory {
  constructor(_options: unknown) {}
  async fetch({ kind, filename }: { kind: Kind; filename: string }): Promise<Uint8Array> {
    const table = TABLES[kind];
    const entry = table && Object.entries(table).find(([path]) => path.endsWith(`/${filename}`));
    if (!entry) throw new Error(`no bundled ${kind} ${filename}`);
    const res = await fetch(await entry[1]());
    if (!res.ok) throw new Error(`HTTP ${res.status}`);
    return new Uint8Array(await res.arrayBuffer());
  }
}

// A cache of the library's one load, dropped when it fails so the next use tries again.
let lib: Promise<typeof import("pdfjs-dist")> | null = null;

function loadPdfjs() {
  if (!lib) {
    lib = import("pdfjs-dist").then((m) => {
      m.GlobalWorkerOptions.workerSrc = workerUrl;
      return m;
    });
    lib.catch(() => (lib = null));
  }
  return lib;
}

/**
 * Pixels of one picture inside a page, about 270 MB once decoded: more than most cameras give,
 * and a file that asks for more is not drawn whole.
 */
export const PDF_MAX_IMAGE_PIXELS = 1 << 26;

/** Opens a PDF from an address with packed character maps. */
export async function openPdf(url: string): Promise<PDFDocumentLoadingTask> {
  const pdfjs = await loadPdfjs();
  return pdfjs.getDocument({
    url,
    cMapPacked: true,
    useWorkerFetch: false,
    BinaryDataFactory: BundleDataFactory as never,
    isEvalSupported: false,
    maxImageSize: PDF_MAX_IMAGE_PIXELS,
  });
}
