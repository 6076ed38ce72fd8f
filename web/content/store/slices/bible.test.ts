import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BibleSourceBook } from "../../bible";
import { encryptToText } from "../../encrypted";
import { useAppStore } from "../index";
import { bibleBook, freshStore, verses } from "../store.fixture";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("Bible chapters", () => {
  const AR = "تكوين";
  const arVerses = verses(AR, 5, [1, 2, 3, 4], (n) => `آية ${n}`);
  beforeEach(() => {
    st().loadBibleData([bibleBook("gn", AR, 5, arVerses)]);
    // No English by default: every fetch fails.
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("", { status: 503 })),
    );
  });

  it.each([
    [[3, 1, 2], `${AR} 5 : 1\u20133`, ["1", "2", "3"]],
    [[7], `${AR} 5 : 7`, ["7"]],
  ])("verses %j give the title %s in verse order", (nums, title, order) => {
    st().generateBibleSong(AR, 5, verses(AR, 5, nums));
    const s = st();
    expect(s.ephemeralSong?.title).toBe(title);
    expect(s.ephemeralSong?.slides.map((x) => x.id.split("-").pop())).toEqual(order);
    expect(s.selectedSongId).toBe(`bible-${AR}-5`);
    expect(s.liveSlide).toMatchObject({ id: `bslide-${AR}-5-${order[0]}`, reference: `${AR} 5:${order[0]}` });
    expect(s.contentHistory[0]).toMatchObject({ type: "bible", label: `${AR} 5`, chapter: 5 });
  });

  it("word chunks split a verse of 9 words into 4 and 5, without English records", () => {
    st().setBibleWordChunk(4);
    st().generateBibleSong(AR, 5, [{ book: AR, chapter: 5, verse: 2, text: "a b c d e f g h i" }]);
    const slides = st().ephemeralSong!.slides;
    expect(slides.map((x) => x.content)).toEqual(["a b c d", "e f g h i"]);
    expect(slides.map((x) => x.id)).toEqual([`bslide-${AR}-5-2`, `bslide-${AR}-5-2-w1`]);
    expect(slides.every((x) => x.liturgy === undefined)).toBe(true);
    expect(fetch).not.toHaveBeenCalled();
  });

  it("the reference is placed before or after, on a new line or inline", () => {
    useAppStore.setState({
      showBibleReference: true,
      bibleRefPosition: "before",
      bibleRefLayout: "inline",
      bibleRefFormat: "verse",
    });
    st().generateBibleSong(
      AR,
      5,
      verses(AR, 5, [2], () => "نص"),
    );
    expect(st().ephemeralSong!.slides[0].content).toBe("2 نص");
  });

  it("setBibleView leaves the chapter unselected and keeps the Bible column", () => {
    st().setBibleView(AR, 5, arVerses);
    const s = st();
    expect([s.contentColumnMode, s.selectedSlideIndex, s.selectedVirtualIndex, s.liveSlide]).toEqual([
      "bible",
      -1,
      -1,
      null,
    ]);
    expect(s.bibleViewVerses?.verses).toBe(arVerses);
  });

  it("opening a chapter is one change: no subscriber sees it beside the song selected before", () => {
    st().generateBibleSong(AR, 5, verses(AR, 5, [1, 2]));
    st().selectSlideIndex(1);
    const other = "يوحنا";
    st().loadBibleData([bibleBook("gn", AR, 5, arVerses), bibleBook("jn", other, 3, verses(other, 3, [1, 2]))]);
    const seen: [string | null, number, string | undefined][] = [];
    const stop = useAppStore.subscribe((s) =>
      seen.push([s.selectedSongId, s.selectedSlideIndex, s.bibleViewVerses?.bookName]),
    );
    st().setBibleView(other, 3, verses(other, 3, [1, 2]));
    stop();
    expect(seen.filter(([, , book]) => book === other)).toEqual([[`bible-${other}-3`, -1, other]]);
  });

  it("a failed English load is retried by the next chapter, which then becomes bilingual", async () => {
    const en: BibleSourceBook[] = [
      { abbrev: "gn", name: "Genesis", chapters: [[], [], [], [], ["one", "two", "three", "four"]] },
    ];
    const body = await encryptToText(JSON.stringify(en));
    const fetchMock = vi.fn(async () => new Response("", { status: 503 }));
    vi.stubGlobal("fetch", fetchMock);

    st().generateBibleSong(AR, 5, arVerses);
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
    await new Promise((r) => setTimeout(r, 0));
    expect(st().ephemeralSong!.slides[0].liturgy).toBeUndefined();

    fetchMock.mockImplementation(async () => new Response(body));
    useAppStore.setState({ showBibleReference: true });
    st().generateBibleSong(AR, 5, arVerses);
    st().selectSlideIndex(1);
    await vi.waitFor(() => expect(st().ephemeralSong!.slides[0].liturgy).toBeDefined());
    expect(fetchMock).toHaveBeenCalledTimes(2);
    const s = st();
    expect(s.ephemeralSong!.slides[1].liturgy).toEqual({
      SlideID: 2,
      Arabic: `آية 2\n${AR} 5:2`,
      English: "two\nGenesis 5:2",
    });
    // the open chapter was rebuilt in place: selection kept, live text refreshed
    expect(s.selectedSlideIndex).toBe(1);
    expect(s.liveSlide?.liturgy?.English).toBe("two\nGenesis 5:2");
  });

  it("regenerateOpenBible keeps the selection and refreshes the live text", () => {
    st().generateBibleSong(AR, 5, arVerses);
    st().selectSlideIndex(2);
    useAppStore.setState({ bibleRefFormat: "verse" });
    st().toggleBibleReference();
    const s = st();
    expect(s.selectedSlideIndex).toBe(2);
    expect(s.liveSlide).toMatchObject({ id: `bslide-${AR}-5-3`, content: "آية 3\n3", reference: "3" });
  });

  it("setBibleWordChunk takes the whole part and clears the slide choice", () => {
    st().generateBibleSong(AR, 5, arVerses);
    st().setBibleWordChunk(2.7);
    expect(st().bibleWordChunk).toBe(2);
    expect([st().selectedSlideIndex, st().selectedVirtualIndex]).toEqual([-1, -1]);
    st().setBibleWordChunk(-3);
    expect(st().bibleWordChunk).toBe(0);
  });

  describe("version loads finishing out of order", () => {
    const bookList = (name: string): BibleSourceBook[] => [{ abbrev: "gn", name, chapters: [["x"]] }];
    let release: Record<string, () => void>;
    beforeEach(async () => {
      const bodies: Record<string, string> = {
        en_kjv: await encryptToText(JSON.stringify(bookList("Genesis"))),
        ar_takla: await encryptToText(JSON.stringify(bookList("التكوين"))),
      };
      release = {};
      vi.stubGlobal(
        "fetch",
        vi.fn((url: string) => {
          const key = Object.keys(bodies).find((k) => url.includes(k))!;
          return new Promise<Response>((resolve) => (release[key] = () => resolve(new Response(bodies[key]))));
        }),
      );
    });

    it("the latest choice wins over an older load that lands after it", async () => {
      const first = st().setBibleVersion("en");
      const second = st().setBibleVersion("ar-takla");
      await vi.waitFor(() => expect(Object.keys(release)).toHaveLength(2));
      release.ar_takla();
      await second;
      release.en_kjv();
      await first;
      expect([st().bibleVersion, st().bibleVersionLoading, st().bibleBooks[0].name]).toEqual([
        "ar-takla",
        false,
        "التكوين",
      ]);
    });

    it("going back to the current version drops the load under way", async () => {
      const books = st().bibleBooks;
      const first = st().setBibleVersion("en");
      await st().setBibleVersion("ar");
      expect(st().bibleVersionLoading).toBe(false);
      await vi.waitFor(() => expect(release.en_kjv).toBeTypeOf("function"));
      release.en_kjv();
      await first;
      expect([st().bibleVersion, st().bibleVersionLoading, st().bibleBooks]).toEqual(["ar", false, books]);
    });
  });

  it("a failed version load leaves the Bible as it was", async () => {
    const books = st().bibleBooks;
    await st().setBibleVersion("en");
    expect([st().bibleVersion, st().bibleVersionLoading, st().bibleBooks]).toEqual(["ar", false, books]);
  });
});
