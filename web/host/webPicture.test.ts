// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { readWebPicture } from "./webPicture";

afterEach(() => {
  delete window.__ZLM__;
});

it("asks the host for the picture's first bytes and answers them decoded", async () => {
  const post = vi.fn(async () => JSON.stringify({ bytes: "iVBORw0KGgr/AA==", complete: false, type: "image/png" }));
  window.__ZLM__ = { label: "output-pr-1", platform: "linux", fileBase: "", post };
  const got = await readWebPicture("HTTPS://Example.org/a photo.png#top", 5_000_000);
  expect(post).toHaveBeenCalledWith(
    "read_web_picture",
    JSON.stringify({ url: "https://example.org/a%20photo.png#top", maxBytes: 1024 * 1024 }),
  );
  expect(got).toEqual({
    bytes: new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0xff, 0x00]),
    complete: false,
    type: "image/png",
  });
});

it("is null without a host and when the host's read fails", async () => {
  expect(await readWebPicture("https://example.org/a.png", 100)).toBeNull();
  const post = vi.fn(async () => {
    throw new Error("cannot read the picture: timed out");
  });
  window.__ZLM__ = { label: "main", platform: "linux", fileBase: "", post };
  expect(await readWebPicture("https://example.org/a.png", 100)).toBeNull();
  expect(post).toHaveBeenCalledOnce();
});
