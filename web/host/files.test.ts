import { afterEach, describe, expect, it, vi } from "vitest";
import { assetMediaUrl, convertFileSrc } from "./files";

const BASE = "http://127.0.0.1:41234/0123456789abcdef0123456789abcdef";

function withHost(fileBase: string): void {
  vi.stubGlobal("window", { __ZLM__: { label: "main", platform: "linux", fileBase } });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("convertFileSrc", () => {
  it.each([
    ["/home/user/Videos/clip.mp4", `${BASE}/file/home/user/Videos/clip.mp4`],
    ["/home/user/My Videos/clip 1.mp4", `${BASE}/file/home/user/My%20Videos/clip%201.mp4`],
    [
      "/home/user/ترانيم/العيد.mp4",
      `${BASE}/file/home/user/%D8%AA%D8%B1%D8%A7%D9%86%D9%8A%D9%85/%D8%A7%D9%84%D8%B9%D9%8A%D8%AF.mp4`,
    ],
    // Characters that would end the path or start a query or fragment stay inside the name.
    ["/tmp/a#b?c%d&e+f.png", `${BASE}/file/tmp/a%23b%3Fc%25d%26e%2Bf.png`],
    ["C:\\Users\\Mina\\clip.mp4", `${BASE}/file/C%3A/Users/Mina/clip.mp4`],
  ])("%s", (path, url) => {
    withHost(BASE);
    expect(convertFileSrc(path)).toBe(url);
  });

  it("round-trips every segment through decoding", () => {
    withHost(BASE);
    const path = "/data/صور الخلفية/100% #1?.jpg";
    const url = convertFileSrc(path);
    expect(decodeURIComponent(url.slice(`${BASE}/file`.length))).toBe(path);
    expect(new URL(url).pathname.startsWith("/0123456789abcdef0123456789abcdef/file/")).toBe(true);
    expect(new URL(url).search).toBe("");
    expect(new URL(url).hash).toBe("");
  });

  it("gives the path back without the host", () => {
    expect(convertFileSrc("/home/user/clip.mp4")).toBe("/home/user/clip.mp4");
  });
});

describe("assetMediaUrl", () => {
  it("addresses an asset-table video under the asset prefix", () => {
    withHost(BASE);
    expect(assetMediaUrl("/assets/background-videos/loop1.mp4")).toBe(
      `${BASE}/asset/assets/background-videos/loop1.mp4`,
    );
    expect(assetMediaUrl("assets/background-videos/loop2.small.mp4")).toBe(
      `${BASE}/asset/assets/background-videos/loop2.small.mp4`,
    );
    expect(assetMediaUrl("/Dark logo.png")).toBe(`${BASE}/asset/Dark%20logo.png`);
  });

  it("is the key itself without the host", () => {
    expect(assetMediaUrl("/assets/background-videos/loop1.mp4")).toBe("/assets/background-videos/loop1.mp4");
    expect(assetMediaUrl("assets/background-videos/loop1.mp4")).toBe("/assets/background-videos/loop1.mp4");
  });
});
