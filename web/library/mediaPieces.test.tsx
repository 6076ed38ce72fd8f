// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaFile } from "../content/model";
import { freshStore } from "../content/store/store.fixture";
import { SNACK_EVENT } from "../notice/snack";
import { ignoresPageKey, pageForKey, toArabicDigits } from "./mediaPageKeys";
import { mediaFromLink, VIDEO_SITE_REFUSAL } from "./mediaLinks";
import { MediaPagesColumn } from "./MediaPagesColumn";
import { MediaLibraryPanel, imageSlidesSong } from "./MediaLibraryPanel";
import { deck } from "./library.fixture";

let store: ReturnType<typeof freshStore>;
beforeEach(() => {
  store = freshStore();
});
afterEach(cleanup);

describe("web links", () => {
  it.each([
    ["https://cdn.example.org/media/Song.mp4", "Song.mp4", "video"],
    ["https://cdn.example.org/media/Song.mp4?token=abc.png", "Song.mp4", "video"],
    ["https://cdn.example.org/a/deck.pptx#slide=3", "deck.pptx", "ppt"],
    ["https://cdn.example.org/a/notes.PDF?x=1", "notes.PDF", "pdf"],
    ["https://cdn.example.org/picture", "picture", "image"],
    ["https://cdn.example.org/", "https://cdn.example.org/", "image"],
  ])("%s → %s (%s)", (link, name, type) => {
    const made = mediaFromLink(link, 42);
    expect(made).toMatchObject({ id: "media-link-42", name, type, url: link });
  });

  it.each(["https://www.youtube.com/watch?v=abc", "https://youtu.be/abc", "https://m.youtube.com/v/x.mp4"])(
    "refuses the video site %s",
    (link) => expect(mediaFromLink(link)).toEqual({ refused: VIDEO_SITE_REFUSAL }),
  );

  it("the panel shows the refusal as an error snack and adds nothing", () => {
    const snacks: string[] = [];
    const on = (e: Event) => snacks.push(`${(e as CustomEvent).detail.kind}: ${(e as CustomEvent).detail.text}`);
    window.addEventListener(SNACK_EVENT, on);
    render(<MediaLibraryPanel />);
    fireEvent.click(screen.getByText("رابط"));
    fireEvent.change(screen.getByPlaceholderText("https://..."), { target: { value: " https://youtu.be/x " } });
    fireEvent.submit(screen.getByTestId("add-link-popover"));
    window.removeEventListener(SNACK_EVENT, on);
    expect(snacks).toEqual([`error: ${VIDEO_SITE_REFUSAL}`]);
    expect(store.getState().mediaFiles).toEqual([]);
  });
});

describe("page keys", () => {
  it.each([
    ["none selected, down", "ArrowDown", -1, 3, 0],
    ["none selected, right", "ArrowRight", -1, 3, 0],
    ["none selected, up", "ArrowUp", -1, 3, null],
    ["middle, up", "ArrowUp", 1, 3, 0],
    ["middle, left", "ArrowLeft", 2, 3, 1],
    ["first, up", "ArrowUp", 0, 3, null],
    ["last, down", "ArrowDown", 2, 3, null],
    ["no pages, down", "ArrowDown", -1, 0, null],
    ["not an arrow", "Enter", 0, 3, null],
  ])("%s", (_n, key, selected, count, expected) => expect(pageForKey(key, selected, count)).toBe(expected));

  it("ignores keys in fields, editable text, keyboard lists, handled events and under a modal", () => {
    document.body.innerHTML = `<input id="i"/><textarea id="t"></textarea><div contenteditable="true"><span id="e">x</span></div>
      <div data-keynav><button id="k">k</button></div><button id="b">b</button>`;
    const ev = (id: string, over: object = {}) =>
      ({
        key: "ArrowDown",
        target: document.getElementById(id),
        defaultPrevented: false,
        ctrlKey: false,
        metaKey: false,
        altKey: false,
        ...over,
      }) as KeyboardEvent;
    expect(["i", "t", "e", "k"].map((id) => ignoresPageKey(ev(id)))).toEqual([true, true, true, true]);
    expect(ignoresPageKey(ev("b"))).toBe(false);
    expect(ignoresPageKey(ev("b", { defaultPrevented: true }))).toBe(true);
    document.body.insertAdjacentHTML("beforeend", '<div role="dialog"></div>');
    expect(ignoresPageKey(ev("b"))).toBe(true);
    document.body.innerHTML = "";
  });

  it("ignores every key while an overlay is open, before its dialog is drawn", () => {
    document.body.innerHTML = '<button id="b">b</button>';
    const ev = { key: "ArrowDown", target: document.getElementById("b"), defaultPrevented: false } as KeyboardEvent;
    expect(ignoresPageKey(ev)).toBe(false);
    store.getState().openOverlay("remoteScreen");
    expect(ignoresPageKey(ev)).toBe(true);
    document.body.innerHTML = "";
  });

  it("the column steps the page on the document's arrows and leaves a field's arrows alone", () => {
    const onPageClick = vi.fn();
    store.setState({ slideImages: { [deck.id]: ["/c/slide-1.png", "/c/slide-2.png"] } });
    const view = render(<MediaPagesColumn file={deck} selectedIndex={-1} onPageClick={onPageClick} />);
    fireEvent.keyDown(document.body, { key: "ArrowUp" });
    fireEvent.keyDown(document.body, { key: "ArrowDown" });
    view.rerender(<MediaPagesColumn file={deck} selectedIndex={1} onPageClick={onPageClick} />);
    fireEvent.keyDown(document.body, { key: "ArrowDown" });
    const input = document.body.appendChild(document.createElement("input"));
    fireEvent.keyDown(input, { key: "ArrowUp" });
    expect(onPageClick.mock.calls).toEqual([[0]]);
    input.remove();
  });
});

describe("media pages column", () => {
  it("a presentation still rendering shows one row with … and the loading mark; then follows its pages", () => {
    const view = render(<MediaPagesColumn file={deck} selectedIndex={-1} onPageClick={() => {}} />);
    const rows = () => [...document.querySelectorAll("[data-page-idx]")].map((r) => r.textContent);
    expect(rows()).toEqual(["…صفحة 1"]);
    expect(screen.getByText("جار التحميل…")).toBeTruthy();
    const pages = Array.from({ length: 12 }, (_, i) => `/c/slide-${i + 1}.png`);
    act(() => store.setState({ slideImages: { [deck.id]: pages } }));
    view.rerender(<MediaPagesColumn file={deck} selectedIndex={-1} onPageClick={() => {}} />);
    expect(screen.queryByText("جار التحميل…")).toBeNull();
    expect(screen.getByTestId("media-page-count").textContent).toBe("١٢");
    expect(rows().slice(0, 3)).toEqual(["صفحة 1", "شريحة 2", "شريحة 3"]);
    expect(document.querySelector('[data-page-idx="4"] img')?.getAttribute("src")).toBe("/c/thumb-5.jpg");
  });

  it("toArabicDigits", () => {
    expect([toArabicDigits(0), toArabicDigits(12), toArabicDigits("صفحة 305")]).toEqual(["٠", "١٢", "صفحة ٣٠٥"]);
  });
});

describe("media library", () => {
  const img = (id: string, name: string, folderId?: string): MediaFile => ({
    id,
    name,
    type: "image",
    url: `/m/${name}`,
    pages: [{ id: `pg-${id}`, index: 0, label: "الصورة" }],
    ...(folderId ? { folderId } : {}),
  });

  it("image slides keep the library order, not the ticking order", () => {
    store.setState({ mediaFiles: [img("a", "1.png"), img("b", "2.png"), img("c", "3.png")] });
    render(<MediaLibraryPanel />);
    fireEvent.click(screen.getByText("اختيار صور"));
    const tiles = () => screen.getAllByTestId("media-tile");
    fireEvent.click(tiles()[2]);
    fireEvent.click(tiles()[0]);
    expect(screen.getByText("محدد: 2 صورة")).toBeTruthy();
    fireEvent.click(screen.getByText("إنشاء شرائح"));
    const s = store.getState();
    expect(s.songs[0].title).toBe("شرائح مخصصة");
    expect(s.songs[0].slides.map((sl) => sl.background)).toEqual(["/m/1.png", "/m/3.png"]);
    expect(s.selectedSongId).toBe(s.songs[0].id);
    expect(screen.queryByText(/محدد:/)).toBeNull();
    expect(imageSlidesSong([img("a", "1.png")], 7).slides[0].id).toBe("custom-slides-7-slide-0");
  });

  it("the slideshow needs two images; with one it is disabled", () => {
    store.setState({ mediaFiles: [img("a", "1.png"), img("b", "2.png")] });
    render(<MediaLibraryPanel />);
    fireEvent.click(screen.getByText("اختيار صور"));
    fireEvent.click(screen.getAllByTestId("media-tile")[0]);
    expect((screen.getByText("عرض تلقائي").closest("button") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getAllByTestId("media-tile")[1]);
    fireEvent.click(screen.getByText("عرض تلقائي"));
    expect(screen.getByTestId("media-slideshow").textContent).toContain("عرض تلقائي · 2 صورة");
    expect(store.getState().selectedMediaFileId).toBe("a");
  });

  it("a tile's context menu moves the file into a folder", () => {
    store.setState({
      mediaFiles: [img("a", "1.png")],
      mediaFolders: [{ id: "folder-1", name: "ترانيم", isOpen: true }],
    });
    const seen: Array<{ label: string; onSelect(): void }> = [];
    const on = (e: Event) => seen.push(...(e as CustomEvent).detail.items);
    window.addEventListener("zlm:context-menu", on);
    render(<MediaLibraryPanel />);
    fireEvent.contextMenu(screen.getAllByTestId("media-tile")[0]);
    window.removeEventListener("zlm:context-menu", on);
    expect(seen.map((i) => i.label)).toEqual(["نقل إلى مجلد: ترانيم"]);
    act(() => seen[0].onSelect());
    expect(store.getState().mediaFiles[0].folderId).toBe("folder-1");
  });

  it("in the grid, folder cards are cells of its three columns and an open folder's files take a row", () => {
    store.setState({
      mediaFiles: [img("a", "1.png", "folder-1")],
      mediaFolders: [
        { id: "folder-1", name: "ترانيم", isOpen: true },
        { id: "folder-2", name: "صور", isOpen: false },
      ],
    });
    render(<MediaLibraryPanel />);
    const cardOf = (id: string) => document.querySelector(`[data-media-folder=${id}] > [role=button]`) as HTMLElement;
    const cells = cardOf("folder-1").parentElement!.parentElement!;
    expect(cardOf("folder-1").parentElement!.className).toBe("contents");
    expect(cells.className).toContain("grid-cols-3");
    expect(cardOf("folder-2").parentElement!.parentElement).toBe(cells);
    expect(cardOf("folder-1").className).not.toContain("w-1/3");
    const files = screen.getByTestId("media-tile").closest(".col-span-3");
    expect(files?.parentElement?.parentElement).toBe(cells);
  });

  it("a tile ignores clicks while its pages render and shows the percentage", () => {
    const other = img("i-2", "صورة.png");
    store.setState({
      mediaFiles: [deck, other],
      renderingProgress: { fileId: deck.id, name: deck.name, done: 1, total: 4 },
    });
    render(<MediaLibraryPanel />);
    const [tile, otherTile] = screen.getAllByTestId("media-tile");
    expect(tile.textContent).toContain("25%");
    expect(otherTile.textContent).not.toContain("%");
    fireEvent.click(tile);
    expect(store.getState().selectedMediaFileId).toBeNull();
    // each step reaches the tile (it follows the progress itself, not the panel)
    act(() => store.getState().setRenderingProgress({ fileId: deck.id, name: deck.name, done: 3, total: 4 }));
    expect(tile.textContent).toContain("75%");
    act(() => store.getState().setRenderingProgress(null));
    expect(tile.textContent).not.toContain("%");
  });
});
