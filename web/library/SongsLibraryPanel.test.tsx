// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBuiltinSongs } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { SimpleModeContext } from "./simpleMode";
import { songDeleteQuestion, SongsLibraryPanel } from "./SongsLibraryPanel";
import { songsDbUpdateAvailable } from "../services/songsDb";
import { useSongsDbUpdateAvailable, type SongsDbVersionSource } from "./songsDbUpdate";
import { hymns } from "./library.fixture";

const listRows = () => document.querySelectorAll("[data-testid=hymn-list] [data-nav-index]");

let store: ReturnType<typeof freshStore>;
beforeEach(() => {
  store = freshStore();
  store.setState({ songs: hymns(45), songsLoaded: true });
});
afterEach(cleanup);

describe("SongsLibraryPanel hymn list", () => {
  it("shows 20 rows and then all 45 after one press of show-more", () => {
    render(<SongsLibraryPanel />);
    expect(listRows()).toHaveLength(20);
    expect(screen.getByTestId("hymn-count").textContent).toBe("45 ترنيمة");
    fireEvent.click(screen.getByText("عرض المزيد — 25 ترنيمة متبقية"));
    expect(listRows()).toHaveLength(45);
    expect(screen.queryByText(/عرض المزيد/)).toBeNull();
  });

  it("ArrowDown from row 18 selects row 19 and shows the rest", () => {
    store.setState({ selectedSongId: "s18" });
    render(<SongsLibraryPanel />);
    fireEvent.keyDown(screen.getByTestId("hymn-list"), { key: "ArrowDown" });
    expect(store.getState().selectedSongId).toBe("s19");
    expect(listRows()).toHaveLength(45);
  });

  it("the music toggle resets the visible count; the liturgy tab does not", async () => {
    render(<SongsLibraryPanel />);
    fireEvent.click(screen.getByText(/عرض المزيد/));
    fireEvent.click(screen.getByText("ألحان وقداسات"));
    await waitFor(() => expect(screen.queryByTestId("hymn-list")).toBeNull());
    fireEvent.click(screen.getByText("ترانيم"));
    await waitFor(() => expect(listRows()).toHaveLength(45));
    fireEvent.click(screen.getByText("موسيقى"));
    expect(screen.getByText("لا توجد نتائج")).toBeTruthy();
    fireEvent.click(screen.getByText("موسيقى"));
    expect(listRows()).toHaveLength(20);
  });

  it("counts results while tags are active and shows the loading text before the songs", () => {
    store.setState({ activeTags: ["ترانيم"] });
    const view = render(<SongsLibraryPanel />);
    expect(screen.getByTestId("hymn-count").textContent).toBe("45 نتيجة");
    act(() => store.setState({ songsLoaded: false }));
    view.rerender(<SongsLibraryPanel />);
    expect(screen.getByText("جارٍ تحميل الترانيم...")).toBeTruthy();
  });

  it("a search of only spaces keeps the list; text replaces it with the search; clearing brings it back", () => {
    render(<SongsLibraryPanel />);
    const input = screen.getByPlaceholderText("ابحث في الترانيم، الكتاب المقدس، الألحان...");
    fireEvent.change(input, { target: { value: "   " } });
    expect(listRows()).toHaveLength(20);
    fireEvent.change(input, { target: { value: "سلام" } });
    expect(screen.queryByTestId("hymn-list")).toBeNull();
    expect(document.querySelector("[data-global-search=panel]")).not.toBeNull();
    fireEvent.click(screen.getByLabelText("مسح"));
    expect(listRows()).toHaveLength(20);
  });

  it("focus-library-search focuses and selects the search text, and the simple layout has no search", () => {
    const view = render(<SongsLibraryPanel />);
    const input = screen.getByPlaceholderText(/ابحث في الترانيم/) as HTMLInputElement;
    fireEvent.change(input, { target: { value: "نور" } });
    input.blur();
    act(() => void window.dispatchEvent(new Event("focus-library-search")));
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 3]);
    view.unmount();
    render(
      <SimpleModeContext.Provider value={true}>
        <SongsLibraryPanel />
      </SimpleModeContext.Provider>,
    );
    expect(screen.queryByPlaceholderText(/ابحث في الترانيم/)).toBeNull();
    act(() => void window.dispatchEvent(new Event("focus-library-search")));
    expect(listRows()).toHaveLength(20);
  });

  it("new song then cancel leaves the store unchanged", async () => {
    render(<SongsLibraryPanel />);
    const before = store.getState().songs;
    fireEvent.click(screen.getAllByText("ترنيمة جديدة").find((el) => el.tagName === "BUTTON")!);
    expect(await screen.findByRole("heading", { name: "إضافة ترنيمة" })).toBeTruthy();
    fireEvent.click(screen.getByText("إلغاء"));
    expect(screen.queryByTestId("song-editor")).toBeNull();
    expect(store.getState().songs).toBe(before);
  });
});

describe("deleting and reverting from the list", () => {
  it.each([
    [false, 'هل تريد حذف "ترنيمة"؟'],
    [true, 'حذف تعديلاتك واسترجاع "ترنيمة" الأصلية؟'],
  ])("revert %s asks %s", (revert, question) => {
    expect(songDeleteQuestion("ترنيمة", revert)).toBe(question);
  });

  it("a built-in song has no delete action; an edited one reverts to the built-in text on confirm", () => {
    const [b1, b2] = hymns(2);
    setBuiltinSongs([b1, b2]);
    const edited = { ...b2, slides: [{ id: "x", content: "نص معدل" }], isCustom: true, editedBuiltin: true };
    store.setState({ songs: [b1, edited] });
    render(<SongsLibraryPanel />);
    const rows = listRows();
    expect(rows[0].querySelector('[aria-label="حذف"], [aria-label="استرجاع الأصلية"]')).toBeNull();
    fireEvent.click(rows[1].querySelector('[aria-label="استرجاع الأصلية"]')!);
    expect(screen.getByText(songDeleteQuestion(b2.title, true))).toBeTruthy();
    fireEvent.click(screen.getByText("استرجاع"));
    expect(store.getState().songs[1].slides[0].content).toBe(b2.slides[0].content);
    expect(screen.queryByTestId("song-delete-confirm")).toBeNull();
  });

  it("a name of only spaces cannot create a playlist; a padded name is trimmed and gets the song", () => {
    render(<SongsLibraryPanel />);
    fireEvent.click(listRows()[2].querySelector('[aria-label="إضافة لقائمة"]')!);
    fireEvent.click(screen.getByText("قائمة جديدة"));
    const name = screen.getByPlaceholderText("اسم القائمة...");
    fireEvent.change(name, { target: { value: "   " } });
    expect((screen.getByLabelText("إنشاء") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(name, { target: { value: "  قداس الأحد " } });
    fireEvent.submit(name.closest("form")!);
    const pl = store.getState().playlists.find((p) => p.name === "قداس الأحد")!;
    expect(pl.items.map((i) => i.songId)).toEqual(["s3"]);
    expect(screen.queryByTestId("add-to-playlist-menu")).toBeNull();
  });
});

describe("the new-songs mark", () => {
  it.each([
    // published, saved, loaded → mark
    [{ version: 3 }, 3, null, false],
    [{ version: 3 }, 2, 3, true],
    [{ version: 3 }, null, 3, false],
    [{ version: 3 }, null, 2, true],
    [{ version: 3 }, null, null, true],
    [null, null, null, false],
    [{ version: null }, 2, 2, false],
  ])("published %j, saved %j, loaded %j → %s", (published, saved, loaded, want) => {
    expect(songsDbUpdateAvailable(published, saved, loaded)).toBe(want);
  });

  function Probe({ source }: { source: SongsDbVersionSource }) {
    return <span data-testid="mark">{String(useSongsDbUpdateAvailable(source))}</span>;
  }

  it("a fresh install whose songs load after the first check compares with the loaded version then", async () => {
    let loaded: unknown = null;
    store.setState({ songsLoaded: false });
    const source: SongsDbVersionSource = {
      fetchPublished: async () => ({ version: 1 }),
      loadSaved: async () => null,
      loaded: () => loaded,
    };
    render(<Probe source={source} />);
    await waitFor(() => expect(screen.getByTestId("mark").textContent).toBe("true"));
    loaded = 1;
    act(() => store.setState({ songsLoaded: true }));
    await waitFor(() => expect(screen.getByTestId("mark").textContent).toBe("false"));
  });

  it("checks again every 600 s while mounted, and not after unmounting", async () => {
    vi.useFakeTimers();
    try {
      let published = 5;
      const fetchPublished = vi.fn(async () => ({ version: published }));
      const source: SongsDbVersionSource = { fetchPublished, loadSaved: async () => 5, loaded: () => null };
      const view = render(<Probe source={source} />);
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(fetchPublished).toHaveBeenCalledTimes(1);
      expect(screen.getByTestId("mark").textContent).toBe("false");
      published = 6;
      await act(() => vi.advanceTimersByTimeAsync(599_999));
      expect(fetchPublished).toHaveBeenCalledTimes(1);
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(fetchPublished).toHaveBeenCalledTimes(2);
      expect(screen.getByTestId("mark").textContent).toBe("true");
      await act(() => vi.advanceTimersByTimeAsync(600_000));
      expect(fetchPublished).toHaveBeenCalledTimes(3);
      view.unmount();
      await vi.advanceTimersByTimeAsync(1_200_000);
      expect(fetchPublished).toHaveBeenCalledTimes(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a failed check keeps the mark; songs-version-changed checks again; a late result is dropped", async () => {
    let published: Promise<{ version: unknown } | null> = Promise.resolve({ version: 5 });
    const source: SongsDbVersionSource = {
      fetchPublished: () => published,
      loadSaved: async () => 4,
      loaded: () => null,
    };
    const view = render(<Probe source={source} />);
    await waitFor(() => expect(screen.getByTestId("mark").textContent).toBe("true"));
    published = Promise.reject(new Error("offline"));
    await act(async () => void window.dispatchEvent(new Event("songs-version-changed")));
    expect(screen.getByTestId("mark").textContent).toBe("true");

    // a slow check answered after a newer one changes nothing
    let release!: (v: { version: unknown }) => void;
    published = new Promise((r) => (release = r));
    await act(async () => void window.dispatchEvent(new Event("songs-version-changed")));
    published = Promise.resolve({ version: 4 });
    await act(async () => void window.dispatchEvent(new Event("songs-version-changed")));
    expect(screen.getByTestId("mark").textContent).toBe("false");
    await act(async () => release({ version: 6 }));
    expect(screen.getByTestId("mark").textContent).toBe("false");
    view.unmount();
  });
});
