// The built-in presentation reader (pptx-preview) and the HTML capture (html2canvas), loaded on
// first use only: pptx-preview ships minified and brings a charting library with it.

export interface ReaderLibs {
  init: typeof import("pptx-preview").init;
  html2canvas: typeof import("html2canvas").default;
}

// A cache of the libraries' one load, dropped when it fails so the next use tries again.
let libs: Promise<ReaderLibs> | null = null;

export function loadReaderLibs(): Promise<ReaderLibs> {
  if (!libs) {
    libs = Promise.all([import("pptx-preview"), import("html2canvas")]).then(([pp, h2c]) => ({
      init: pp.init,
      html2canvas: h2c.default,
    }));
    libs.catch(() => (libs = null));
  }
  return libs;
}

/** The bytes at an address; a response that is not OK fails with "HTTP <status>". */
export async function fetchBytes(url: string): Promise<ArrayBuffer> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return res.arrayBuffer();
}

/** Resolves once every image inside the element has loaded or failed. */
export function imagesSettled(root: HTMLElement): Promise<void> {
  const pending = [...root.querySelectorAll("img")].filter((img) => !img.complete);
  return Promise.all(
    pending.map(
      (img) =>
        new Promise<void>((resolve) => {
          img.addEventListener("load", () => resolve(), { once: true });
          img.addEventListener("error", () => resolve(), { once: true });
        }),
    ),
  ).then(() => undefined);
}

export const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** Captures the container at w × h on black, ignoring every other child of the body. */
export function captureContainer(
  html2canvas: ReaderLibs["html2canvas"],
  container: HTMLElement,
  w: number,
  h: number,
): Promise<HTMLCanvasElement> {
  return html2canvas(container, {
    width: w,
    height: h,
    scale: 1,
    useCORS: true,
    allowTaint: true,
    backgroundColor: "#000000",
    logging: false,
    x: 0,
    y: 0,
    scrollX: 0,
    scrollY: 0,
    windowWidth: w,
    windowHeight: h,
    ignoreElements: (el) => el.parentElement === document.body && el !== container,
  });
}

/** Gives a canvas's memory back at once. */
export function releaseCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

/** The canvas encoded as bytes, or null when the browser gave nothing. */
export function canvasBytes(canvas: HTMLCanvasElement, type: string, quality?: number): Promise<Uint8Array | null> {
  return new Promise((resolve) => {
    try {
      canvas.toBlob(
        (blob) => {
          if (!blob) return resolve(null);
          blob.arrayBuffer().then(
            (buf) => resolve(buf.byteLength > 0 ? new Uint8Array(buf) : null),
            () => resolve(null),
          );
        },
        type,
        quality,
      );
    } catch {
      resolve(null);
    }
  });
}

/** A thumbnail canvas of the source: tw wide, the height scaled alike (at least 1). */
export function thumbCanvas(source: HTMLCanvasElement, tw: number): HTMLCanvasElement {
  const thumb = document.createElement("canvas");
  thumb.width = tw;
  thumb.height = Math.max(1, Math.round((source.height * tw) / Math.max(1, source.width)));
  thumb.getContext("2d")?.drawImage(source, 0, 0, thumb.width, thumb.height);
  return thumb;
}
