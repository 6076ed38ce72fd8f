import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LiturgySlide } from "../../model";
import { DEFAULT_PRESET, DEFAULT_TEMPLATE } from "../defaults";
import { useAppStore } from "../index";
import { provideStoreServices } from "../services";
import { initialFields } from "./initial";
import { freshStore, manualClock, song, verses } from "../store.fixture";

const st = () => useAppStore.getState();

const s1 = song("s1", ["a1\na2\na3\na4", "b1"]);
const s2 = song("s2", ["x"]);
const s3 = song("s3", ["y1", "y2", "y3"]);

function record(id: number, arabic: string): LiturgySlide {
  return { SlideID: id, Arabic: arabic, Coptic: "", CopticArabic: "", English: "", PartNumber: 1, PartTitle: "" };
}

beforeEach(() => {
  freshStore();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("a fresh store", () => {
  it("holds the defaults and nothing on air", () => {
    const s = st();
    expect(s.templates).toEqual([DEFAULT_TEMPLATE]);
    expect(s.outputPresets).toEqual([DEFAULT_PRESET]);
    expect(s.activePresetId).toBe("pr-main");
    expect(s.songs).toEqual([]);
    expect(s.liveSlide).toBeNull();
    expect(s.isLive).toBe(false);
    expect(s.selectedSlideIndex).toBe(0);
    expect(s.selectedMediaPageIndex).toBe(-1);
    expect(s.numberJump).toEqual({ songs: false, bible: false, liturgy: false, media: false });
    expect(s.allTags).toEqual(["ترانيم"]);
  });

  it.each([
    [undefined, 380],
    [1280, 332],
  ])("window width %s gives columns of %i px", (width, expected) => {
    if (width !== undefined) vi.stubGlobal("window", { innerWidth: width });
    const f = initialFields();
    expect([f.outputWidth, f.slidesWidth]).toEqual([expected, expected]);
  });

  it.each([
    [new Date(2025, 2, 10, 16, 59), "2025-03-10"],
    [new Date(2025, 2, 10, 17, 0), "2025-03-11"],
    [new Date(2025, 11, 31, 18, 0), "2026-01-01"],
  ])("opened at %s the liturgy date is %s", (now, key) => {
    expect(initialFields(now).liturgyDate).toBe(key);
  });
});

describe("state identity and subscribers", () => {
  it("an action keeps untouched slices and both subscribers see the same new state", () => {
    st().loadSongsData([s1, s2]);
    const before = st();
    const seen: Array<[unknown, unknown]> = [];
    const un1 = useAppStore.subscribe((n, p) => seen.push([n, p]));
    const un2 = useAppStore.subscribe((n, p) => seen.push([n, p]));
    st().selectSlideIndex(1);
    un1();
    un2();
    expect(seen).toHaveLength(2);
    expect(seen[0][0]).toBe(seen[1][0]);
    expect(seen[0][1]).toBe(before);
    const after = st();
    expect(after.songs).toBe(before.songs);
    expect(after.outputPresets).toBe(before.outputPresets);
    expect(after.templates).toBe(before.templates);
    expect(after.contentHistory).toBe(before.contentHistory);
  });

  it("an unknown id notifies nobody", () => {
    const listener = vi.fn();
    const un = useAppStore.subscribe(listener);
    st().togglePresetLive("nope");
    st().updateOutputPreset("nope", { name: "x" });
    st().deleteSong("nope");
    st().updateTemplateLayer("tpl-dark", "nope", { name: "x" });
    un();
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("songs", () => {
  beforeEach(() => st().loadSongsData([s1, s2, s3]));

  it("loadSongsData keeps user songs ahead and selects the first song", () => {
    const mine = song("song-9", ["m"], { isCustom: true });
    useAppStore.setState({ songs: [mine], selectedSongId: "s3" });
    st().loadSongsData([s1, s2]);
    expect(st().songs.map((x) => x.id)).toEqual(["song-9", "s1", "s2"]);
    expect(st().songsLoaded).toBe(true);
    expect(st().selectedSongId).toBe("song-9");
  });

  it.each([
    ["an open Bible chapter", () => st().generateBibleSong("تكوين", 1, verses("تكوين", 1, [1, 2]))],
    ["an open liturgy file", () => st().openLiturgyFile("lib:x", "T", [record(1, "ا")])],
  ])("the song-database update keeps %s selected", (_name, open) => {
    open();
    const id = st().selectedSongId;
    st().loadSongsData([s1, s2]);
    expect(st().selectedSongId).toBe(id);
    expect(st().getSelectedSong()?.id).toBe(id);
  });

  it("selectSong records history, clears the slide choice and leaves the live slide", () => {
    st().selectSlideIndex(0);
    const live = st().liveSlide;
    st().selectSong("s2");
    st().selectSong("s3");
    st().selectSong("s2");
    const s = st();
    expect(s.contentHistory.map((e) => e.id)).toEqual(["s2", "s3"]);
    expect(s.contentHistory[0]).toEqual({ id: "s2", type: "song", label: "title s2", songId: "s2" });
    expect([s.selectedSlideIndex, s.selectedVirtualIndex]).toEqual([-1, -1]);
    expect(s.liveSlide).toBe(live);
  });

  it("history keeps at most 20 entries", () => {
    for (let i = 0; i < 25; i++) st().selectSong(`x${i}`);
    expect(st().contentHistory).toHaveLength(20);
    expect(st().contentHistory[0].id).toBe("x24");
  });

  it.each([[""], [null], [42]])("selectSong(%j) does nothing", (bad) => {
    const before = st();
    st().selectSong(bad as never);
    expect(st()).toBe(before);
  });

  it("counts opens of built-in songs only", () => {
    const store = new Map<string, string>();
    vi.stubGlobal("localStorage", {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => store.set(k, v),
    });
    useAppStore.setState({ songs: [...st().songs, song("song-5", ["z"], { isCustom: true })] });
    st().selectSong("s1");
    st().selectSong("song-5");
    st().selectSong("s3");
    expect(JSON.parse(store.get("zelmora:song-opens")!)).toEqual({ s1: 1, s3: 1 });
  });

  describe("saveSong", () => {
    it.each([
      ["an unchanged built-in changes nothing", () => ({ ...s2, slides: s2.slides.map((x) => ({ ...x })) }), false],
      [
        "a built-in with a slide type changed becomes an edited copy",
        () => ({ ...s3, slides: [{ ...s3.slides[0], slideType: "chorus" as const }, ...s3.slides.slice(1)] }),
        true,
      ],
    ])("%s", (_name, make, copied) => {
      st().selectSong("s1");
      const before = st();
      st().saveSong(make());
      if (!copied) {
        expect(st()).toBe(before);
        return;
      }
      const saved = st().songs.find((x) => x.id === "s3")!;
      expect(saved).toMatchObject({ isCustom: true, editedBuiltin: true, cloud: false });
      expect(st().songs.map((x) => x.id)).toEqual(["s1", "s2", "s3"]);
      expect([st().selectedSongId, st().selectedSlideIndex, st().selectedVirtualIndex]).toEqual(["s3", 0, 0]);
    });

    it("a built-in whose slide had no type counts as changed once a type is set", () => {
      const plain = { id: "s7", title: "t", tags: ["ترانيم"], slides: [{ id: "s7-empty", content: "" }] };
      st().loadSongsData([plain]);
      st().saveSong({ ...plain, slides: [{ id: "s7-empty", content: "", slideType: "verse" }] });
      expect(st().songs[0].editedBuiltin).toBe(true);
    });

    it("a new custom song goes first with the time and the account flag", () => {
      const clock = manualClock(5_000);
      clock.set(1234);
      useAppStore.setState({ accountActive: true });
      st().saveSong(song("song-1", ["n"], { isCustom: true }));
      expect(st().songs[0]).toMatchObject({ id: "song-1", updatedAt: 1234, cloud: true, isCustom: true });
      expect(st().songs).toHaveLength(4);
    });

    it("an edited copy drops its cloud flag and takes the account's", () => {
      useAppStore.setState({ accountActive: false });
      st().saveSong({ ...s2, title: "new", cloud: true });
      expect(st().songs.find((x) => x.id === "s2")!.cloud).toBe(false);
    });
  });

  it("deleting an edited built-in brings the built-in back in place; deleting a custom song moves the selection", () => {
    st().saveSong({ ...s2, title: "edited" });
    st().deleteSong("s2");
    expect(st().songs.map((x) => x.title)).toEqual(["title s1", "title s2", "title s3"]);
    expect(st().songs[1]).toBe(s2);

    st().saveSong(song("song-1", ["n"], { isCustom: true }));
    st().deleteSong("song-1");
    expect(st().songs.map((x) => x.id)).toEqual(["s1", "s2", "s3"]);
    expect([st().selectedSongId, st().selectedSlideIndex]).toEqual(["s1", 0]);
  });
});

describe("slides", () => {
  beforeEach(() => {
    st().loadSongsData([s1, s2, s3]);
    st().selectSong("s3");
  });

  it("selectSlideIndex clamps and puts a snapshot on air", () => {
    st().selectSlideIndex(99);
    expect(st().selectedSlideIndex).toBe(2);
    expect(st().liveSlide).toEqual({ id: "s3-v2-0", content: "y3", slideType: "verse" });
    expect(st().liveSlide).not.toBe(s3.slides[2]);
    st().selectSlideIndex(-5);
    expect(st().selectedSlideIndex).toBe(0);
  });

  it.each([
    // from no slide chosen, the first step lands on the first slide
    ["30 ms apart advances one slide", 30, 0],
    ["50 ms apart advances two", 50, 1],
  ])("nextSlide twice %s", (_name, gap, expected) => {
    const clock = manualClock(10_000);
    st().nextSlide();
    clock.advance(gap);
    st().nextSlide();
    expect(st().selectedSlideIndex).toBe(expected);
    expect(st().liveSlide?.content).toBe(`y${expected + 1}`);
  });

  it.each([
    // [first step's age, time between the two calls, second step's age] → index after both
    ["pressed 60 ms apart, handled 10 ms apart after a busy page", [50, 10, 0], 1],
    ["pressed 25 ms apart, handled 50 ms apart (a repeat)", [0, 50, 25], 0],
    ["pressed together with a step handled before it", [0, 45, 40], 0],
    ["an age that is not a number counts from now", [Number.NaN, 50, Number.NaN], 1],
    ["a negative age counts from now", [0, 30, -30], 0],
    ["pressed 60 ms apart, both 2 s in a long queue", [2000, 10, 1950], 1],
    ["an age of more than 10 s is not believed", [0, 50, 20_000], 1],
  ])("nextSlide twice, %s", (_name, [age1, gap, age2], expected) => {
    const clock = manualClock(10_000);
    st().nextSlide(age1);
    clock.advance(gap);
    st().nextSlide(age2);
    expect(st().selectedSlideIndex).toBe(expected);
  });

  it("prevSlide judges its step by its age too", () => {
    const clock = manualClock(10_000);
    st().selectSlideIndex(2);
    clock.advance(100);
    st().prevSlide(40);
    clock.advance(10);
    st().prevSlide(0);
    expect(st().selectedSlideIndex).toBe(0);
  });

  it("stepping stops at both ends and prevSlide from no selection does nothing", () => {
    const clock = manualClock(10_000);
    st().prevSlide();
    expect(st().selectedVirtualIndex).toBe(-1);
    for (let i = 0; i < 5; i++) {
      clock.advance(100);
      st().nextSlide();
    }
    expect(st().selectedSlideIndex).toBe(2);
  });

  it("chunked slides step through the chunks", () => {
    const clock = manualClock(10_000);
    st().selectSong("s1");
    st().setSlideChunkSize(2);
    st().nextSlide();
    clock.advance(100);
    st().nextSlide();
    expect([st().selectedSlideIndex, st().selectedVirtualIndex]).toEqual([0, 1]);
    expect(st().liveSlide).toMatchObject({ id: "s1-v0-0-chunk-1", content: "a3\na4" });
  });

  it("with a chunk on air, a preset going live keeps that chunk", () => {
    st().selectSong("s1");
    st().setSlideChunkSize(2);
    st().selectSlideIndex(0);
    st().selectChunkedSlide("a3\na4", 0, 1);
    const chunk = st().liveSlide;
    expect(chunk).toMatchObject({ id: "s1-v0-0-chunk", content: "a3\na4" });
    st().goLive();
    expect(st().liveSlide).toBe(chunk);
    expect(st().isLive).toBe(true);
  });

  it("changing the chunk size after picking another song leaves what is on air", () => {
    st().selectSlideIndex(1);
    const onAir = st().liveSlide;
    st().selectSong("s1");
    st().setSlideChunkSize(2);
    expect(st().liveSlide).toBe(onAir);
    expect(st().slideChunkSize).toBe(2);
    // and stepping still starts from the first slide
    manualClock(10_000);
    st().nextSlide();
    expect([st().selectedSlideIndex, st().selectedVirtualIndex]).toEqual([0, 0]);
  });

  it("changing the chunk size follows the selected slide of the song on air", () => {
    st().selectSong("s1");
    st().selectSlideIndex(0);
    st().setSlideChunkSize(2);
    expect(st().liveSlide).toMatchObject({ id: "s1-v0-0-chunk-0", content: "a1\na2" });
    st().setSlideChunkSize(0);
    expect(st().liveSlide).toMatchObject({ id: "s1-v0-0", content: "a1\na2\na3\na4" });
  });
});

describe("going live", () => {
  beforeEach(() => {
    st().loadSongsData([s1, s2, s3]);
    st().selectSong("s3");
    st().selectSlideIndex(1);
  });

  it("goLive toggles the active preset and startLive only switches on", () => {
    manualClock(777);
    st().goLive();
    expect(st().outputPresets[0].isLive).toBe(true);
    expect(st().liveSessionStartTime).toBe(777);
    st().goLive();
    expect([st().outputPresets[0].isLive, st().isLive, st().liveSessionStartTime]).toEqual([false, false, null]);
    st().startLive();
    expect(st().isLive).toBe(true);
    st().startLive();
    expect(st().isLive).toBe(true);
  });

  it("a preset going live with media selected carries the media page", () => {
    useAppStore.setState({ selectedMediaFileId: "file-1", selectedMediaPageIndex: -1 });
    st().togglePresetLive("pr-main");
    expect([st().liveContentMode, st().liveMediaFileId, st().liveMediaPageIndex]).toEqual(["media", "file-1", 0]);
  });

  it("toggleBlank switches the active preset to black and back; exitLive keeps the slide", () => {
    st().goLive();
    st().toggleBlank();
    expect([st().outputPresets[0].screenMode, st().isBlank]).toEqual(["black", true]);
    st().toggleBlank();
    expect([st().outputPresets[0].screenMode, st().isBlank]).toEqual(["current", false]);
    const live = st().liveSlide;
    st().exitLive();
    expect([st().isLive, st().liveSessionStartTime, st().liveSlide]).toEqual([false, null, live]);
  });
});

describe("liturgy files", () => {
  const records = [record(11, "أ"), record(12, "ب")];

  it("openLiturgyFile shows the records as an ephemeral song and selectLiturgySlide puts one on air", () => {
    st().openLiturgyFile("lib:a", "قداس", records);
    expect(st().getSelectedSong()).toMatchObject({
      id: "liturgy-lib:a",
      tags: ["الحان وقداسات"],
      slides: [
        { id: "ls-11", content: "أ" },
        { id: "ls-12", content: "ب" },
      ],
    });
    st().selectLiturgySlide(1);
    expect(st().liveSlide).toEqual({ id: "ls-12", content: "ب", liturgy: records[1] });
    expect(st().selectedLiturgySlideIndex).toBe(1);
    st().selectLiturgySlide(5);
    expect(st().selectedLiturgySlideIndex).toBe(1);
  });

  it("stepping a liturgy song moves the record selection and carries the record", () => {
    manualClock(10_000);
    st().openLiturgyFile("lib:a", "قداس", records);
    st().nextSlide();
    expect(st().selectedLiturgySlideIndex).toBe(0);
    expect(st().liveSlide?.liturgy).toBe(records[0]);
  });

  it("a liturgy file picked again from the history is reopened from its path", async () => {
    const load = vi.fn(async () => ({ Title: "قداس", TotalSlides: 2, Slides: records }));
    provideStoreServices({ loadLiturgyEntry: load });
    st().loadSongsData([s1]);
    st().openLiturgyFile("lib:a", "قداس", records);
    const entry = st().contentHistory[0];
    st().selectSong("s1");
    expect(st().selectedLiturgySlides).toEqual([]);
    st().navigateHistoryEntry(entry);
    expect(load).toHaveBeenCalledWith({ path: "lib:a", name: "liturgy-lib:a" });
    await vi.waitFor(() => expect(st().getSelectedSong()?.slides).toHaveLength(2));
    expect(st().selectedLiturgyPath).toBe("lib:a");
    expect(st().contentHistory[0]).toMatchObject({ id: "liturgy-lib:a", label: "قداس" });
  });

  it("reselecting the open liturgy file needs no load", () => {
    const load = vi.fn();
    provideStoreServices({ loadLiturgyEntry: load });
    st().openLiturgyFile("lib:a", "قداس", records);
    st().selectSong("liturgy-lib:a");
    expect(load).not.toHaveBeenCalled();
    expect(st().getSelectedSong()?.slides).toHaveLength(2);
  });

  it("a reopen that finishes after the operator moved on changes nothing", async () => {
    let finish!: (v: { Title: string; TotalSlides: number; Slides: LiturgySlide[] }) => void;
    provideStoreServices({ loadLiturgyEntry: () => new Promise((r) => (finish = r)) });
    st().loadSongsData([s1]);
    st().selectSong("liturgy-lib:b");
    st().selectSong("s1");
    finish({ Title: "x", TotalSlides: 2, Slides: records });
    await new Promise((r) => setTimeout(r, 0));
    expect(st().selectedSongId).toBe("s1");
    expect(st().ephemeralSong).toBeNull();
  });
});
