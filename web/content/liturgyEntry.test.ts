import { describe, expect, it, vi } from "vitest";
import { splitLiturgyParts } from "./liturgyEntry";
import type { LiturgySlide } from "./model";

const slides = (parts: number[]): LiturgySlide[] =>
  parts.map((p, i) => ({
    SlideID: i + 1,
    Arabic: `${i}`,
    Coptic: "",
    CopticArabic: "",
    English: "",
    PartNumber: p,
    PartTitle: `p${p}`,
  }));

const shape = (parts: LiturgySlide[][]) => parts.map((p) => p.map((s) => s.PartNumber).join(""));

describe("splitLiturgyParts", () => {
  it.each([
    { name: "runs that fit stay whole", input: [1, 1, 2, 2, 3], max: 4, parts: ["1122", "3"] },
    { name: "a run that does not fit starts a new part", input: [1, 1, 1, 2, 2], max: 4, parts: ["111", "22"] },
    {
      name: "a run longer than the limit is cut; the next run joins its tail",
      input: [1, 1, 1, 1, 1, 2],
      max: 2,
      parts: ["11", "11", "12"],
    },
    { name: "everything fits", input: [1, 2, 3], max: 10, parts: ["123"] },
    { name: "no slides, no parts", input: [], max: 3, parts: [] },
  ])("$name", ({ input, max, parts }) => {
    const out = splitLiturgyParts(slides(input), max);
    expect(shape(out)).toEqual(parts);
    expect(out.every((p) => p.length > 0 && p.length <= max)).toBe(true);
    expect(out.flat().map((s) => s.SlideID)).toEqual(slides(input).map((s) => s.SlideID));
  });
});

describe("loadLiturgyEntry", () => {
  it("shares one composition per entry and day, retries after a failure, and cuts parts", async () => {
    vi.resetModules();
    const fetched: string[] = [];
    let failNext = true;
    vi.doMock("./encrypted", () => ({
      fetchEncrypted: async (url: string) => {
        fetched.push(url);
        if (failNext) {
          failNext = false;
          throw new Error("network");
        }
        return { after: [["بعد"], ["ثم"]] };
      },
    }));
    const lib = await import("./liturgy");
    const { loadLiturgyEntry } = await import("./liturgyEntry");
    const nodes = lib.installLiturgyLibrary({
      tree: [{ n: "نص", p: [["عنوان", "k:after"]] }],
      baker: {},
      psalmody: {},
      occasions: {},
      variants: {},
      saints: [],
      litany: { zoro3: "", ahweya: "", meyah: "" },
    } as unknown as Parameters<typeof lib.installLiturgyLibrary>[0]);
    const entry = nodes[0];
    await expect(loadLiturgyEntry(entry)).rejects.toThrow();
    const [a, b] = await Promise.all([loadLiturgyEntry(entry), loadLiturgyEntry(entry)]);
    expect(a).toBe(b);
    expect(a.Slides.map((s) => s.Arabic)).toEqual(["بعد", "ثم"]);
    expect(fetched.length).toBe(2); // the failed fetch, then one shared fetch
    const part = await loadLiturgyEntry({ path: `${entry.path}#part0`, name: entry.name });
    expect(part.Title).toBe(`${a.Title} — الجزء 1`);
    expect(part.Slides).toEqual(a.Slides);
    const beyond = await loadLiturgyEntry({ path: `${entry.path}#part3`, name: entry.name });
    expect(beyond.Slides).toEqual([]);
  });
});
