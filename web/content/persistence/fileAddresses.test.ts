import { describe, expect, it } from "vitest";
import { renewListenerAddress, renewListenerAddresses } from "./fileAddresses";

const NOW = "http://127.0.0.1:40123/abcdef0123456789abcdef0123456789";

describe("listener addresses of an earlier run", () => {
  it.each([
    [
      "http://127.0.0.1:39999/0011aabb/file/home/u/.local/share/z/template-media/00ff.png",
      `${NOW}/file/home/u/.local/share/z/template-media/00ff.png`,
    ],
    [
      "http://127.0.0.1:1/tok/asset/assets/background-videos/loop1.mp4",
      `${NOW}/asset/assets/background-videos/loop1.mp4`,
    ],
    [`${NOW}/file/a%20b.png`, `${NOW}/file/a%20b.png`],
    ["https://example.org/file/x.png", "https://example.org/file/x.png"],
    ["http://127.0.0.1:39999/tok/other/x.png", "http://127.0.0.1:39999/tok/other/x.png"],
    ["/assets/background-images/Loop2.png", "/assets/background-images/Loop2.png"],
  ])("%s", (text, want) => {
    expect(renewListenerAddress(text, NOW)).toBe(want);
  });

  it("renews every text of the templates and keeps unchanged objects as they are", () => {
    const untouched = { id: "l2", type: "text", staticText: "http://127.0.0.1 is not an address" };
    const templates = [
      {
        id: "t",
        defaultImageUrl: "http://127.0.0.1:2/old/file/tmp/d.mp4",
        layers: [{ id: "l1", type: "image", imageUrl: "http://127.0.0.1:2/old/file/tmp/p.png" }, untouched],
      },
    ];
    const out = renewListenerAddresses(templates, NOW);
    expect(out[0].defaultImageUrl).toBe(`${NOW}/file/tmp/d.mp4`);
    expect((out[0].layers[0] as { imageUrl?: string }).imageUrl).toBe(`${NOW}/file/tmp/p.png`);
    expect(out[0].layers[1]).toBe(untouched);
    expect(renewListenerAddresses(templates, undefined)).toBe(templates);
    const clean = [{ id: "x", layers: [untouched] }];
    expect(renewListenerAddresses(clean, NOW)).toBe(clean);
  });
});
