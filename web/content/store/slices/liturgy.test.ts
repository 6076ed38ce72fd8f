import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const enc = vi.hoisted(() => ({ fetchEncrypted: vi.fn<(url: string) => Promise<unknown>>() }));
vi.mock("../../encrypted", () => enc);

import type { LiturgyIndexNode } from "../../liturgy";
import { useAppStore } from "../index";
import { freshStore } from "../store.fixture";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
  enc.fetchEncrypted.mockReset();
});
afterEach(() => vi.unstubAllGlobals());

describe("liturgy search index", () => {
  const tree = (name: string): LiturgyIndexNode[] => [
    {
      name: "old",
      path: "./data/old",
      isFolder: true,
      children: [{ name, path: `./data/old/${name}.json`, isFolder: false }],
    },
  ];

  it("reads the older files in batches, falls back to the name, and the last call wins", async () => {
    const files: LiturgyIndexNode[] = Array.from({ length: 12 }, (_, i) => ({
      name: `n${i}`,
      path: `./data/f${i}.json`,
      isFolder: false,
    }));
    let inFlight = 0;
    let most = 0;
    enc.fetchEncrypted.mockImplementation(async (url) => {
      inFlight++;
      most = Math.max(most, inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      if (url.includes("f3")) throw new Error("404");
      return { Title: "T", Slides: [{ Arabic: "أ" }, { Arabic: "ب" }] };
    });
    st().loadLiturgyIndex(files);
    await st().buildLiturgySearchIndex();
    expect(most).toBe(10);
    expect(enc.fetchEncrypted).toHaveBeenCalledWith("/data-enc/f0.json.enc");
    expect(
      st()
        .liturgySearchIndex.map((e) => e.text)
        .slice(2, 5),
    ).toEqual(["n2 T أ ب", "n3", "n4 T أ ب"]);
    expect(st().liturgySearchIndex).toHaveLength(12);
  });

  it("an earlier build that finishes later does not overwrite a newer one", async () => {
    let releaseSlow!: () => void;
    enc.fetchEncrypted.mockImplementation((url) =>
      url.includes("slow")
        ? new Promise((r) => (releaseSlow = () => r({ Title: "", Slides: [] })))
        : Promise.resolve({ Title: "", Slides: [] }),
    );
    st().loadLiturgyIndex(tree("slow"));
    const first = st().buildLiturgySearchIndex();
    st().loadLiturgyIndex(tree("fast"));
    await st().buildLiturgySearchIndex();
    releaseSlow();
    await first;
    expect(st().liturgySearchIndex.map((e) => e.node.name)).toEqual(["fast"]);
  });
});
