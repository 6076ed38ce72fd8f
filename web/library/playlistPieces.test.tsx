// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Reorder } from "framer-motion";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { PlaylistItem, Song } from "../content/model";
import { freshStore } from "../content/store/store.fixture";
import { AddToPlaylistPopover } from "./AddToPlaylistPopover";
import { ContentHistoryStrip } from "./ContentHistoryStrip";
import { PlaylistItemRow, songCountLabel } from "./PlaylistItemRow";
import { bibleChapterCopy } from "./search";
import { hymns, threeBooks } from "./library.fixture";

let store: ReturnType<typeof freshStore>;
beforeEach(() => {
  store = freshStore();
  store.setState({ songs: hymns(21), songsLoaded: true, bibleBooks: threeBooks() });
});
afterEach(cleanup);

describe("songCountLabel", () => {
  it.each([
    [0, "فارغة"],
    [1, "ترنيمة واحدة"],
    [2, "ترنيمتان"],
    [3, "3 ترانيم"],
    [10, "10 ترانيم"],
    [11, "11 ترنيمة"],
  ])("%i → %s", (n, label) => expect(songCountLabel(n)).toBe(label));
});

describe("ContentHistoryStrip", () => {
  const chips = () =>
    Array.from(document.querySelectorAll<HTMLElement>("[data-history-id]")).map((c) => c.dataset.historyId);

  it("is absent while empty; keeps the 20 newest; a reopened song moves to the front", () => {
    const view = render(<ContentHistoryStrip />);
    expect(screen.queryByTestId("content-history")).toBeNull();
    for (let i = 1; i <= 21; i++) store.getState().selectSong(`s${i}`);
    view.rerender(<ContentHistoryStrip />);
    expect(chips()).toHaveLength(20);
    expect(chips()[0]).toBe("s21");
    expect(chips()).not.toContain("s1");
    expect(screen.getByText("السجل").nextElementSibling!.textContent).toBe("20");
    fireEvent.click(document.querySelector('[data-history-id="s5"]')!);
    expect(store.getState().selectedSongId).toBe("s5");
    expect(chips()[0]).toBe("s5");
    expect(chips()).toHaveLength(20);
  });

  it("a Bible chip shows that chapter's slides with its first verse selected", () => {
    const s = store.getState();
    const verses = threeBooks()[2].chapters[2].verses;
    s.setBibleView("يوحنا", 3, verses);
    s.selectSong("s2");
    // the chapter view is showing
    store.setState({ contentColumnMode: "bible" });
    render(<ContentHistoryStrip />);
    fireEvent.click(document.querySelector('[data-history-id^="bible-"]')!);
    const after = store.getState();
    expect(after.selectedSongId).toMatch(/^bible-/);
    expect(after.selectedSlideIndex).toBe(0);
    expect(after.contentColumnMode).toBe("song");
  });

  it("collapses and opens from its head", () => {
    store.getState().selectSong("s1");
    render(<ContentHistoryStrip />);
    const head = screen.getByText("السجل").closest("button")!;
    expect(head.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(head);
    expect(head.getAttribute("aria-expanded")).toBe("false");
  });
});

function PopoverHarness({ song, songId = "s1" }: { song?: Song; songId?: string }) {
  const anchor = useRef<HTMLButtonElement>(null);
  return (
    <div>
      <button ref={anchor}>anchor</button>
      <div data-testid="outside">outside</div>
      <AddToPlaylistPopover
        songId={songId}
        songTitle="عنوان"
        song={song}
        anchorRef={anchor}
        onClose={() => store.setState({ activeTags: ["closed"] })}
      />
    </div>
  );
}
const closed = () => store.getState().activeTags.includes("closed");

describe("AddToPlaylistPopover", () => {
  it("offers only a new playlist when there are none; a padded name is trimmed, holds the song, becomes active", () => {
    render(<PopoverHarness />);
    expect(screen.queryAllByRole("menuitem")).toHaveLength(0);
    fireEvent.click(screen.getByText("قائمة جديدة"));
    const field = screen.getByPlaceholderText("اسم القائمة...");
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByPlaceholderText("اسم القائمة...")).toBeNull();
    expect(closed()).toBe(false);
    fireEvent.click(screen.getByText("قائمة جديدة"));
    fireEvent.change(screen.getByPlaceholderText("اسم القائمة..."), { target: { value: "  الأحد  " } });
    fireEvent.submit(screen.getByPlaceholderText("اسم القائمة...").closest("form")!);
    const { playlists, activePlaylistId } = store.getState();
    expect(playlists.map((p) => p.name)).toEqual(["الأحد"]);
    expect(playlists[0].items.map((i) => i.songId)).toEqual(["s1"]);
    expect(activePlaylistId).toBe(playlists[0].id);
    expect(closed()).toBe(true);
  });

  it("adds a chapter copy with its song; choosing a playlist that holds it changes nothing; outside press closes", () => {
    const copy = bibleChapterCopy(threeBooks(), "jn", "يوحنا", 3, false)!;
    const id = store.getState().createPlaylist("قائمة");
    render(<PopoverHarness song={copy} songId={copy.id} />);
    fireEvent.click(screen.getByRole("menuitem"));
    const pl = () => store.getState().playlists.find((p) => p.id === id)!;
    expect(pl().items.map((i) => i.songId)).toEqual(["bible-jn-3"]);
    expect(store.getState().songs.some((s) => s.id === "bible-jn-3")).toBe(true);
    const before = pl();
    fireEvent.click(screen.getByRole("menuitem"));
    expect(pl()).toBe(before);
    store.setState({ activeTags: [] });
    fireEvent.mouseDown(screen.getByTestId("outside"));
    expect(closed()).toBe(true);
  });
});

describe("PlaylistItemRow", () => {
  const items: PlaylistItem[] = [
    { id: "i1", songId: "bible-jn-3", title: "يوحنا 3" },
    { id: "i2", songId: "liturgy-playlist-lib:x@2025-04-20", title: "تسبحة" },
    { id: "i3", songId: "s1", title: "ترنيمة النور 1" },
    { id: "i4", songId: "gone", title: "محذوفة" },
  ];

  it("shows each kind's icon, the song's marks and subtitle, and only the recorded title for a missing song", () => {
    store.setState({
      songs: [{ ...hymns(1)[0], isCustom: true, instrumental: { remoteUrl: "x" } }],
    });
    render(
      <Reorder.Group axis="y" values={items} onReorder={() => {}}>
        {items.map((item, i) => (
          <PlaylistItemRow
            key={item.id}
            item={item}
            index={i}
            isActive={i === 2}
            onSelect={() => {}}
            onRemove={() => {}}
          />
        ))}
      </Reorder.Group>,
    );
    const rows = Array.from(document.querySelectorAll<HTMLElement>("[data-nav-index]"));
    expect(rows.map((r) => r.getAttribute("data-nav-index"))).toEqual(["0", "1", "2", "3"]);
    const iconOf = (r: HTMLElement) => r.querySelector("svg.lucide:not(.lucide-grip-vertical)")!.getAttribute("class");
    expect(iconOf(rows[0])).toContain("book-open");
    expect(iconOf(rows[1])).toContain("star");
    expect(iconOf(rows[2])).toContain("music");
    expect(rows[2].textContent).toContain("موسيقى");
    expect(rows[2].textContent).toContain("مخصص");
    expect(rows[2].textContent).toContain("سلام لك يا مريم 1");
    expect(rows[3].textContent).toBe("محذوفة");
  });
});
