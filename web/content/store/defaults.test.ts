import { beforeEach, describe, expect, it } from "vitest";
import type { OutputPreset, Song } from "../model";
import {
  DEFAULT_TEMPLATE,
  mergeWithBuiltinSongs,
  normalizePlaylist,
  normalizePresetTransition,
  normalizeTransitionType,
  setBuiltinSongs,
  songEqualsBuiltin,
} from "./defaults";
import { song } from "./store.fixture";
import defaultTemplateFixture from "../../../tests/fixtures/defaultTemplate.json";

describe("transitions", () => {
  it.each([
    ["Fade", "rise"],
    [null, "rise"],
    ["dissolve", "rise"],
    [undefined, "rise"],
    [3, "rise"],
    ["wipe", "wipe"],
    ["none", "none"],
  ])("normalizeTransitionType(%j) is %s", (value, expected) => {
    expect(normalizeTransitionType(value)).toBe(expected);
  });

  const presets: OutputPreset[] = [
    {
      id: "a",
      name: "A",
      screenTarget: "none",
      templateId: null,
      layerVisibility: {},
      isLive: false,
      transitionType: "fade",
    },
    { id: "b", name: "B", screenTarget: "none", templateId: null, layerVisibility: {}, isLive: false },
  ];
  it("normalizePresetTransition keeps a preset without its own value by identity", () => {
    expect(normalizePresetTransition(presets[1])).toBe(presets[1]);
    expect(normalizePresetTransition({ ...presets[0], transitionType: "bogus" as never }).transitionType).toBe("rise");
  });
});

describe("normalizePlaylist", () => {
  it("repairs items of older data and drops non-objects", () => {
    const out = normalizePlaylist({
      id: "pl-1",
      name: "x",
      cloud: false,
      updatedAt: 5,
      items: [{ id: "s12" }, null, { songId: "s5", title: 7 }],
    });
    expect(out.items).toEqual([
      { id: "s12", songId: "s12", title: "" },
      { id: "pi-1-s5", songId: "s5", title: "" },
    ]);
    expect(out.name).toBe("x");
    expect(out.updatedAt).toBe(5);
  });

  it("an item that has a songId field that is no text gets an empty song id", () => {
    expect(normalizePlaylist({ items: [{ id: "s1", songId: null }] }).items[0]).toEqual({
      id: "s1",
      songId: "",
      title: "",
    });
  });

  it("items that are not a list give none", () => {
    expect(normalizePlaylist({ id: "p", items: "bad" }).items).toEqual([]);
  });
});

describe("mergeWithBuiltinSongs", () => {
  const s1 = song("s1", ["a"]);
  const s2 = song("s2", ["b"]);
  const s3 = song("s3", ["c"], { instrumental: { remoteUrl: "https://x/s3.mp3" } });
  beforeEach(() => setBuiltinSongs([s1, s2, s3]));

  it("puts new user songs first and an edited copy in its built-in's place, with the built-in's track", () => {
    const u = song("song-1", ["u"], { isCustom: true });
    const copy = song("s3", ["changed"], { isCustom: true, editedBuiltin: true });
    const out = mergeWithBuiltinSongs([u, copy]);
    expect(out.map((x) => x.id)).toEqual(["song-1", "s1", "s2", "s3"]);
    expect(out[3].slides[0].content).toBe("changed");
    expect(out[3].instrumental).toBe(s3.instrumental);
    expect(out[1]).toBe(s1);
  });

  it.each([
    ["the newer copy wins even when it comes second", [10, 20], "second"],
    ["the newer copy wins when it comes first", [20, 10], "first"],
    ["without times the first wins", [undefined, undefined], "first"],
    ["a copy with a time beats one without", [undefined, 5], "second"],
  ])("two copies of one built-in: %s", (_name, [t1, t2], winner) => {
    const a = song("s2", ["first"], { isCustom: true, editedBuiltin: true, updatedAt: t1 });
    const b = song("s2", ["second"], { isCustom: true, editedBuiltin: true, updatedAt: t2 });
    const out = mergeWithBuiltinSongs([a, b]);
    expect(out.map((x) => x.id)).toEqual(["s1", "s2", "s3"]);
    expect(out[1].slides[0].content).toBe(winner);
  });
});

describe("songEqualsBuiltin", () => {
  const base: Song = { id: "s1", title: "t", tags: ["ترانيم"], slides: [{ id: "a", content: "x" }] };
  it.each<[string, Song, boolean]>([
    ["same", { ...base, slides: [{ id: "other-id", content: "x" }] }, true],
    ["absent type vs empty", { ...base, slides: [{ id: "a", content: "x", slideType: "" as never }] }, true],
    ["type added", { ...base, slides: [{ id: "a", content: "x", slideType: "verse" }] }, false],
    ["title", { ...base, title: "u" }, false],
    ["tags", { ...base, tags: [] }, false],
    ["slide count", { ...base, slides: [] }, false],
    ["content", { ...base, slides: [{ id: "a", content: "y" }] }, false],
  ])("%s", (_name, other, equal) => {
    expect(songEqualsBuiltin(other, base)).toBe(equal);
  });
});

describe("the default template", () => {
  it("is the fixture the end-to-end and browser suites hand to the pages", () => {
    expect(defaultTemplateFixture).toEqual(DEFAULT_TEMPLATE);
  });
});
