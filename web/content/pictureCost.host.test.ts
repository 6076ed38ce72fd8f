// A picture by web address, in the program: the host reads it, so a site that lets no other page
// read its pictures (no CORS header: the page's own read fails) still has them drawn.
import { afterEach, expect, it, vi } from "vitest";
import { pictureFileVerdict, pictureVerdict, SVG_MAX_BYTES } from "./pictureCost";

const LISTENER = "http://127.0.0.1:4100/t0k3n";
/** A JPEG's start and its frame header: a 16 × 16 picture, cut there as a head is. */
const JPEG_HEAD = [
  0xff,
  0xd8,
  0xff,
  0xc0,
  0x00,
  0x11,
  0x08,
  0x00,
  0x10,
  0x00,
  0x10,
  0x03,
  0x01,
  0x22,
  0x00,
  0x02,
  0x11,
  0x01,
  0x03,
  0x11,
  0x01,
  ...new Array(43).fill(0),
];
const b64 = (bytes: Uint8Array | number[]) => btoa(String.fromCharCode(...bytes));
const text = (s: string) => new TextEncoder().encode(s);
const svg = (body: string) => `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">${body}</svg>`;
function nestedUses(levels: number): string {
  let defs = '<g id="l0"><rect width="1" height="1"/></g>';
  for (let k = 1; k <= levels; k++) defs += `<g id="l${k}"><use href="#l${k - 1}"/><use href="#l${k - 1}" x="1"/></g>`;
  return svg(`<defs>${defs}</defs><use href="#l${levels}"/>`);
}

type Answer = { bytes: string; complete: boolean; type: string } | Error;

/** A host whose read_web_picture answers `answer`; the page's own read fails as a site without CORS makes it. */
function host(answer: Answer) {
  const post = vi.fn(async (command: string, args: string) => {
    void args;
    if (command !== "read_web_picture") throw new Error(`command ${command} not found`);
    if (answer instanceof Error) throw answer;
    return JSON.stringify(answer);
  });
  const pageRead = vi.fn(async (url: string) => {
    if (url.startsWith(`${LISTENER}/`)) return new Response(new Uint8Array(JPEG_HEAD));
    throw new TypeError("Load failed: no Access-Control-Allow-Origin");
  });
  vi.stubGlobal("window", { __ZLM__: { label: "output-pr-1", platform: "linux", fileBase: LISTENER, post } });
  vi.stubGlobal("fetch", pageRead);
  return { post, pageRead };
}

afterEach(() => vi.unstubAllGlobals());

it.each<[string, Answer, boolean]>([
  ["a photo, its head", { bytes: b64(JPEG_HEAD), complete: false, type: "image/jpeg" }, true],
  ["a small SVG, whole", { bytes: b64(text(svg("<rect/>"))), complete: true, type: "image/svg+xml" }, true],
  ["the probe's SVG", { bytes: b64(text(nestedUses(20))), complete: true, type: "image/svg+xml" }, false],
  ["an SVG longer than any admitted one", { bytes: b64(text("<svg>")), complete: false, type: "image/svg+xml" }, false],
  ["a read the host could not make", new Error("cannot read the picture: timed out"), false],
])("%s by web address is read by the host", async (what, answer, drawn) => {
  const { post, pageRead } = host(answer);
  const url = `https://pictures.example/${encodeURIComponent(what)}.jpg`;
  expect(await pictureVerdict(url)).toBe(drawn);
  expect(post).toHaveBeenCalledExactlyOnceWith("read_web_picture", JSON.stringify({ url, maxBytes: SVG_MAX_BYTES }));
  expect(pageRead).not.toHaveBeenCalled();
});

it("a file on the host's own listener is read by the page", async () => {
  const { post, pageRead } = host(new Error("not this way"));
  expect(await pictureFileVerdict(`${LISTENER}/file/home/a.jpg`)).toBe(true);
  expect(pageRead).toHaveBeenCalledOnce();
  expect(post).not.toHaveBeenCalled();
});
