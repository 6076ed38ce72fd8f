// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LiturgyDocument, LiturgyIndexNode } from "../content/liturgy";
import type { Song } from "../content/model";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { CONTEXT_MENU_EVENT, type ContextMenuEntry, type ContextMenuRequest } from "../ui/contextMenu";
import { GlobalSearch } from "./GlobalSearch";
import { hymns, threeBooks, threeLiturgyEntries } from "./library.fixture";

const liturgyLoad = vi.hoisted(() => ({ fn: vi.fn<(node: { path: string }) => Promise<LiturgyDocument>>() }));
vi.mock("../content/liturgyEntry", async (orig) => ({
  ...(await orig<typeof import("../content/liturgyEntry")>()),
  loadLiturgyEntry: (node: { path: string }) => liturgyLoad.fn(node),
}));

const handlers = () => ({
  onClose: vi.fn<() => void>(),
  onSongSelect: vi.fn<(id: string) => void>(),
  onBibleSelect: vi.fn<(bookId: string, bookName: string, chapter: number, verse: number) => void>(),
  onLiturgySelect: vi.fn(async (_node: LiturgyIndexNode) => {}),
});
type Handlers = ReturnType<typeof handlers>;

function Harness({ query, variant, h }: { query: string; variant: "panel" | "dropdown"; h: Handlers }) {
  const ref = useRef<HTMLInputElement>(null);
  return (
    <div>
      <input ref={ref} data-testid="q" value={query} readOnly />
      <GlobalSearch
        query={query}
        inputRef={ref}
        variant={variant}
        onClose={h.onClose}
        onSongSelect={h.onSongSelect}
        onBibleSelect={h.onBibleSelect}
        onLiturgySelect={h.onLiturgySelect}
      />
    </div>
  );
}

const rows = () => Array.from(document.querySelectorAll<HTMLElement>("[data-result-index]"));
const highlighted = () => rows().findIndex((r) => r.hasAttribute("data-highlighted"));
const key = (k: string) => act(() => void fireEvent.keyDown(screen.getByTestId("q"), { key: k }));
const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  freshStore().setState({ songs: hymns(), bibleBooks: threeBooks(), liturgySearchIndex: threeLiturgyEntries() });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("GlobalSearch", () => {
  it("shows the spinner until 500 ms after the last change and searches only the last text", () => {
    const h = handlers();
    const view = render(<Harness query="هل" variant="dropdown" h={h} />);
    expect(screen.getByText("جارٍ البحث...")).toBeTruthy();
    advance(300);
    view.rerender(<Harness query="هللويا 12" variant="dropdown" h={h} />);
    advance(499);
    expect(screen.getByText("جارٍ البحث...")).toBeTruthy();
    expect(rows()).toHaveLength(0);
    advance(1);
    expect(screen.queryByText("جارٍ البحث...")).toBeNull();
    expect(rows().map((r) => r.textContent)).toEqual([expect.stringContaining("ترنيمة النور 12")]);
  });

  it("wraps the arrow keys, chooses the first on Enter and closes on Escape", () => {
    const h = handlers();
    render(<Harness query="سلام" variant="dropdown" h={h} />);
    advance(500);
    expect(rows()).toHaveLength(6);
    key("ArrowUp");
    expect(highlighted()).toBe(5);
    key("ArrowDown");
    expect(highlighted()).toBe(0);
    key("ArrowUp");
    key("ArrowUp");
    expect(highlighted()).toBe(4);
    // no preview in the dropdown
    expect(h.onSongSelect).not.toHaveBeenCalled();
    key("Escape");
    expect(h.onClose).toHaveBeenCalledTimes(1);
  });

  it("Enter with nothing highlighted chooses the first result", async () => {
    const h = handlers();
    render(<Harness query="سلام" variant="dropdown" h={h} />);
    advance(500);
    await act(async () => void fireEvent.keyDown(screen.getByTestId("q"), { key: "Enter" }));
    expect(h.onSongSelect).toHaveBeenCalledWith("s1");
    expect(h.onClose).toHaveBeenCalledTimes(1);
  });

  it("keys do nothing while there is no result row (Escape included)", () => {
    const h = handlers();
    render(<Harness query="لا شيء هنا" variant="dropdown" h={h} />);
    key("Enter");
    advance(500);
    expect(screen.getByText("لا توجد نتائج")).toBeTruthy();
    expect(screen.getByText("جرّب كلمة مختلفة")).toBeTruthy();
    key("Escape");
    key("Enter");
    expect(h.onClose).not.toHaveBeenCalled();
    expect(h.onSongSelect).not.toHaveBeenCalled();
  });

  it("the panel previews songs and Bible chapters at once, a liturgy row only after resting 200 ms", () => {
    const h = handlers();
    render(<Harness query="يوحنا" variant="panel" h={h} />);
    advance(500);
    key("ArrowDown");
    expect(h.onBibleSelect).toHaveBeenLastCalledWith("jn", "يوحنا", 1, 1);
    expect(h.onClose).not.toHaveBeenCalled();
    cleanup();
    render(<Harness query="سلام" variant="panel" h={h} />);
    advance(500);
    act(() => void fireEvent.click(screen.getByText("ألحان وقداسات")));
    expect(rows()).toHaveLength(2);
    key("ArrowDown");
    advance(150);
    key("ArrowDown");
    advance(199);
    expect(h.onLiturgySelect).not.toHaveBeenCalled();
    advance(1);
    expect(h.onLiturgySelect).toHaveBeenCalledTimes(1);
    expect(h.onLiturgySelect.mock.calls[0][0].path).toBe("lib:responses/peace");
    advance(1000);
    expect(h.onLiturgySelect).toHaveBeenCalledTimes(1);
  });

  it("a pending liturgy preview dies with the component", () => {
    const h = handlers();
    render(<Harness query="الباسيلي" variant="panel" h={h} />);
    advance(500);
    key("ArrowDown");
    cleanup();
    advance(500);
    expect(h.onLiturgySelect).not.toHaveBeenCalled();
  });

  it("marks the match in a vocalised title and hides the music chip under the Bible filter", () => {
    freshStore().setState({
      songs: [{ id: "v", title: "سَلامٌ عَلَيْكِ", tags: ["ترانيم"], slides: [{ id: "a", content: "x" }] }],
      bibleBooks: [],
      liturgySearchIndex: [],
    });
    render(<Harness query="سلام" variant="panel" h={handlers()} />);
    advance(500);
    expect(document.querySelector("mark")!.textContent).toBe("سَلامٌ");
    expect(screen.getByText("موسيقى")).toBeTruthy();
    act(() => void fireEvent.click(screen.getByText("كتاب مقدس")));
    expect(screen.queryByText("موسيقى")).toBeNull();
  });
});

describe("GlobalSearch result actions", () => {
  const rowOf = (kind: string, n = 0) => document.querySelectorAll<HTMLElement>(`[data-result-kind="${kind}"]`)[n];
  const addButtonOf = (row: HTMLElement) => row.querySelector<HTMLElement>('[aria-label="إضافة لقائمة"]')!;
  const popover = () => document.querySelector<HTMLElement>("[data-testid=add-to-playlist-popover]");
  const show = (query: string) => {
    render(<Harness query={query} variant="panel" h={handlers()} />);
    advance(500);
  };
  const playlistItems = () => useAppStore.getState().playlists[0].items;
  const pickPlaylist = () =>
    act(() => void fireEvent.click(popover()!.querySelector<HTMLElement>('[role="menuitem"]')!));

  beforeEach(() => {
    liturgyLoad.fn.mockReset();
    useAppStore.getState().createPlaylist("قداس الأحد");
  });

  it.each([
    ["downloadable, not on this computer", { downloadable: true }, true],
    ["downloadable with a local file", { downloadable: true, localFile: "/music/a.mp3" }, false],
    ["not downloadable", { downloadable: false }, false],
    ["no downloadable mark", {}, false],
  ])("a song result's instrumental download button: %s", (_name, instrumental, shown) => {
    useAppStore.setState({
      songs: [{ id: "m", title: "سلام الموسيقى", tags: ["ترانيم"], slides: [{ id: "a", content: "x" }], instrumental }],
    });
    show("سلام");
    const row = rowOf("song");
    expect(row.querySelector('[data-testid="instrumental-download"]') !== null).toBe(shown);
  });

  it("a Bible chapter goes into a playlist through the popover", () => {
    show("يوحنا");
    const row = rowOf("bible");
    expect(row.textContent).toContain("يوحنا 1");
    act(() => void fireEvent.click(addButtonOf(row)));
    expect(popover()!.textContent).toContain("قداس الأحد");
    pickPlaylist();
    expect(popover()).toBeNull();
    const [item] = playlistItems();
    expect(item.song?.id).toBe("bible-jn-1");
    expect(item.song?.slides.map((x) => x.content).join("\n")).toContain("في البدء كان الكلمة");
  });

  it("a liturgy file is loaded once for the popover and goes into a playlist", async () => {
    liturgyLoad.fn.mockResolvedValue({
      Title: "القداس الباسيلي",
      TotalSlides: 1,
      Slides: [
        { SlideID: 1, Arabic: "صلاة الصلح", Coptic: "", CopticArabic: "", English: "", PartNumber: 1, PartTitle: "" },
      ],
    });
    show("الباسيلي");
    const row = rowOf("liturgy");
    await act(async () => void fireEvent.click(addButtonOf(row)));
    expect(liturgyLoad.fn).toHaveBeenCalledWith(expect.objectContaining({ path: "lib:liturgy/basil" }));
    pickPlaylist();
    const [item] = playlistItems();
    expect(item.song?.title).toBe("القداس الباسيلي");
    expect(item.song?.slides.map((x) => x.content)).toEqual(["صلاة الصلح"]);
    // the copy is kept: opening the popover again loads nothing
    await act(async () => void fireEvent.click(addButtonOf(rowOf("liturgy"))));
    expect(popover()).not.toBeNull();
    expect(liturgyLoad.fn).toHaveBeenCalledTimes(1);
  });

  it("a liturgy file that cannot be loaded opens no popover and leaves the row usable", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    liturgyLoad.fn.mockRejectedValue(new Error("unreadable"));
    show("الباسيلي");
    await act(async () => void fireEvent.click(addButtonOf(rowOf("liturgy"))));
    expect(liturgyLoad.fn).toHaveBeenCalledTimes(1);
    expect(popover()).toBeNull();
    expect(rowOf("liturgy").querySelector(".animate-spin")).toBeNull();
    expect(rowOf("liturgy").querySelector<HTMLButtonElement>(":scope > button")!.disabled).toBe(false);
    vi.mocked(console.error).mockRestore();
  });

  describe("a song row's context menu", () => {
    let menus: ContextMenuRequest[];
    const onMenu = (e: Event) => menus.push((e as CustomEvent<ContextMenuRequest>).detail);
    beforeEach(() => {
      menus = [];
      window.addEventListener(CONTEXT_MENU_EVENT, onMenu);
    });
    afterEach(() => window.removeEventListener(CONTEXT_MENU_EVENT, onMenu));

    const song = (id: string, patch: Partial<Song> = {}): Song => ({
      id,
      title: `سلام ${id}`,
      tags: ["ترانيم"],
      slides: [{ id: `${id}-0`, content: "x" }],
      ...patch,
    });
    const items = () =>
      menus.at(-1)!.items.filter((i): i is Exclude<ContextMenuEntry, "separator"> => i !== "separator");
    const menuOf = (n: number) => {
      fireEvent.contextMenu(rowOf("song", n));
      return items().map((i) => i.label);
    };

    it("offers deletion only for a custom song, and deletes it", () => {
      useAppStore.setState({ songs: [song("builtin"), song("mine", { isCustom: true })] });
      show("سلام");
      expect(menuOf(0)).toEqual(["تعديل", "إضافة إلى قائمة"]);
      expect(menuOf(1)).toEqual(["تعديل", "إضافة إلى قائمة", "حذف"]);
      act(() => items()[2].onSelect());
      expect(useAppStore.getState().songs.map((x) => x.id)).toEqual(["builtin"]);
    });

    it("its playlist item opens the popover for that song", () => {
      useAppStore.setState({ songs: [song("builtin")] });
      show("سلام");
      menuOf(0);
      act(() => items()[1].onSelect());
      expect(popover()!.textContent).toContain("سلام builtin");
      pickPlaylist();
      expect(playlistItems().map((i) => i.songId)).toEqual(["builtin"]);
    });
  });
});
