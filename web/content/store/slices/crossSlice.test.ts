import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAppStore } from "../index";
import { bibleBook, freshStore, song, verses } from "../store.fixture";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
});
afterEach(() => vi.unstubAllGlobals());

describe("history", () => {
  it("navigating to a Bible entry while live puts the chapter's first slide on air", () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("", { status: 503 })),
    );
    st().loadSongsData([song("s1", ["a", "b"])]);
    st().loadBibleData([bibleBook("gn", "تكوين", 3, verses("تكوين", 3, [1, 2]))]);
    st().setBibleView("تكوين", 3, verses("تكوين", 3, [2, 1]));
    const entry = st().contentHistory[0];
    st().selectSong("s1");
    st().selectSlideIndex(1);
    st().goLive();
    expect(st().liveSlide?.content).toBe("b");
    st().navigateHistoryEntry(entry);
    const s = st();
    expect(s.isLive).toBe(true);
    expect(s.liveSlide).toMatchObject({ id: "bslide-تكوين-3-1", content: "verse 1" });
    expect([s.selectedSlideIndex, s.contentColumnMode]).toEqual([0, "song"]);
  });
});
