// Addresses of local files and of the asset table's videos on the host's loopback file listener.
// The web view plays media only over http(s), so pages never point a media element at a path or
// at our own scheme: they ask for the listener's address here.

function fileBase(): string | undefined {
  return typeof window === "undefined" ? undefined : window.__ZLM__?.fileBase;
}

/** This run's listener base ("http://127.0.0.1:<port>/<token>"), or undefined without the host. */
export function currentFileBase(): string | undefined {
  return fileBase();
}

/** Percent-encodes each segment of a "/"-separated path, keeping the separators. */
function encodeSegments(path: string): string {
  return path
    .split("/")
    .map((segment) => encodeURIComponent(segment))
    .join("/");
}

/** A Windows drive path ("C:\\Users\\…") in the slash form the listener takes ("/C:/Users/…"). */
function slashForm(path: string): string {
  const p = /^[A-Za-z]:[\\/]/.test(path) ? path.replace(/\\/g, "/") : path;
  return p.startsWith("/") ? p : `/${p}`;
}

/**
 * The listener's URL of an absolute local path. Without the host the path comes back unchanged
 * (there is nothing that could serve it).
 */
export function convertFileSrc(path: string): string {
  const base = fileBase();
  if (!base) return path;
  return `${base}/file${encodeSegments(slashForm(path))}`;
}

/**
 * The listener's URL of an asset-table video ("/assets/background-videos/loop1.mp4"). Without
 * the host the key itself, which a plain browser plays from the page's own origin.
 */
export function assetMediaUrl(key: string): string {
  const k = key.startsWith("/") ? key : `/${key}`;
  const base = fileBase();
  if (!base) return k;
  return `${base}/asset${encodeSegments(k)}`;
}
