// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { BibleBook, BibleVerse } from "../content/bible";
import { bibleSlideId } from "../content/store";
import { freshStore, verses } from "../content/store/store.fixture";
import { BiblePanel } from "./BiblePanel";
import { bibleChapterPieces } from "./BibleChapterView";
import { ContentColumn } from "./ContentColumn";

const words = (n: number, tag: string) => Array.from({ length: n }, (_, i) => `${tag}${i + 1}`).join(" ");

function book(id: string, name: string, chapters: number[]): BibleBook {
  return {
    id,
    name,
    chapters: chapters.map((chapter) => ({
      chapter,
      verses: verses(name, chapter, [1, 2], (n) => `${name} ${chapter}:${n}`),
    })),
  };
}

const BOOKS = [
  book("gn", "تكوين", [1, 2]),
  book("ex", "خروج", [1]),
  book("mt", "متى", [1, 2, 3]),
  book("jn", "يوحنا", [1, 2, 3]),
];

let store: ReturnType<typeof freshStore>;
beforeEach(() => {
  store = freshStore();
});
afterEach(cleanup);

const headings = () => [...document.querySelectorAll("h3")].map((h) => h.textContent);
const buttons = () => [...document.querySelectorAll("[data-bible-list] [data-nav-index]")] as HTMLElement[];
const pressed = () =>
  buttons()
    .filter((b) => b.getAttribute("aria-pressed") === "true")
    .map((b) => b.textContent);
const footer = () => document.querySelector("[data-bible-footer]")!.textContent;
const list = () => document.querySelector("[data-bible-list]")!;
const key = (k: string) => fireEvent.keyDown(list(), { key: k });

describe("BiblePanel", () => {
  it("groups the testaments, or lists every book as New Testament without 'mt'", () => {
    store.getState().loadBibleData(BOOKS);
    const { unmount } = render(<BiblePanel />);
    expect(headings()).toEqual(["العهد القديم", "العهد الجديد"]);
    expect(buttons().map((b) => [b.textContent, b.getAttribute("data-nav-index")])).toEqual([
      ["تكوين", "0"],
      ["خروج", "1"],
      ["متى", "2"],
      ["يوحنا", "3"],
    ]);
    unmount();
    store.getState().loadBibleData(BOOKS.filter((b) => b.id !== "mt"));
    render(<BiblePanel />);
    expect(headings()).toEqual(["العهد الجديد"]);
  });

  it("says it is loading until the books arrive, then starts at the first book", () => {
    render(<BiblePanel />);
    expect(screen.getByText("جارٍ تحميل الكتاب المقدس...")).toBeTruthy();
    act(() => store.getState().loadBibleData(BOOKS));
    expect(pressed()).toEqual(["تكوين"]);
    expect(footer()).toBe("تكوين");
  });

  it("moves over books without opening, opens a book with Enter, opens each chapter it moves to, Enter selects its first slide", () => {
    store.getState().loadBibleData(BOOKS);
    render(<BiblePanel />);
    key("ArrowDown");
    key("ArrowDown");
    expect(pressed()).toEqual(["متى"]);
    key("ArrowUp");
    expect(pressed()).toEqual(["خروج"]);
    key("ArrowLeft");
    key("ArrowLeft");
    expect(pressed()).toEqual(["يوحنا"]);
    expect(store.getState().bibleViewVerses).toBeNull();

    key("Enter");
    expect(buttons().map((b) => b.textContent)).toEqual(["1", "2", "3"]);
    expect(store.getState().bibleViewVerses).toBeNull();
    expect(footer()).toBe("يوحنا — الإصحاح 1");

    key("ArrowLeft");
    let s = store.getState();
    expect(s.bibleViewVerses?.chapter).toBe(2);
    expect(s.contentColumnMode).toBe("bible");
    expect(s.selectedSongId).toBe("bible-يوحنا-2");
    expect(s.selectedSlideIndex).toBe(-1);
    expect(footer()).toBe("يوحنا — الإصحاح 2");
    key("End");
    expect(store.getState().bibleViewVerses?.chapter).toBe(3);
    key("Enter");
    s = store.getState();
    expect(s.selectedSongId).toBe("bible-يوحنا-3");
    expect(s.selectedSlideIndex).toBe(0);
    expect(s.liveSlide?.content).toBe("يوحنا 3:1");

    key("Backspace");
    expect(pressed()).toEqual(["يوحنا"]);
    expect(footer()).toBe("يوحنا");
  });

  it("shows the translation with ' +' for ar-takla, a spinner while loading, and returns to the first book on a new translation", () => {
    const setBibleVersion = vi.fn(async () => {});
    store.getState().loadBibleData(BOOKS);
    store.setState({ setBibleVersion, bibleVersion: "ar-takla" });
    render(<BiblePanel />);
    const versionButton = () => document.querySelector("[data-version-button]") as HTMLButtonElement;
    expect(versionButton().textContent).toContain("عربي +");
    fireEvent.click(screen.getByText("خروج"));
    fireEvent.click(versionButton());
    fireEvent.click(document.querySelector('[data-version="en"]')!);
    expect(setBibleVersion).toHaveBeenCalledWith("en");
    expect(document.querySelector('[role="menu"]')).toBeNull();

    act(() => store.setState({ bibleVersionLoading: true }));
    expect(versionButton().disabled).toBe(true);
    expect(document.querySelector("[data-version-loading]")).not.toBeNull();
    act(() => store.setState({ bibleVersionLoading: false, bibleVersion: "en" }));
    expect(versionButton().textContent).toContain("English");
    expect(pressed()).toEqual(["تكوين"]);
    expect(footer()).toBe("تكوين");
  });
});

describe("BibleChapterView pieces", () => {
  const CHAPTER: BibleVerse[] = [
    { book: "يوحنا", chapter: 3, verse: 2, text: words(13, "ب") },
    { book: "يوحنا", chapter: 3, verse: 1, text: words(14, "أ") },
    { book: "يوحنا", chapter: 3, verse: 3, text: words(3, "ج") },
  ];

  it.each([
    [
      0,
      [
        [1, 14],
        [2, 13],
        [3, 3],
      ],
    ],
    [
      2,
      [
        [1, 2],
        [1, 2],
        [1, 2],
        [1, 2],
        [1, 2],
        [1, 2],
        [1, 2],
        [2, 2],
        [2, 2],
        [2, 2],
        [2, 2],
        [2, 2],
        [2, 2],
        [2, 1],
        [3, 2],
        [3, 1],
      ],
    ],
    [
      6,
      [
        [1, 6],
        [1, 8],
        [2, 6],
        [2, 7],
        [3, 3],
      ],
    ],
  ])("with %i words per slide every position selects the store's slide with that piece's text", (chunk, shape) => {
    store.setState({ bibleWordChunk: chunk, showBibleReference: true });
    const pieces = bibleChapterPieces(CHAPTER, chunk);
    expect(pieces.map((p) => [p.verse.verse, p.text.split(" ").length])).toEqual(shape);

    act(() => store.getState().setBibleView("يوحنا", 3, CHAPTER));
    render(<ContentColumn />);
    expect(document.querySelector("[data-piece-count]")!.textContent).toBe(String(pieces.length));
    const tiles = [...document.querySelectorAll("[data-piece-index] button")] as HTMLElement[];
    expect(tiles).toHaveLength(pieces.length);
    pieces.forEach((p, i) => {
      // Every piece of a verse carries that verse's number.
      expect(tiles[i].textContent!.startsWith(String(p.verse.verse))).toBe(true);
      fireEvent.click(tiles[i]);
      const s = store.getState();
      expect(s.selectedSlideIndex).toBe(i);
      expect(s.liveSlide!.id).toBe(bibleSlideId("يوحنا", 3, p.verse.verse, p.piece));
      expect(s.liveSlide!.content).toContain(p.text);
      expect(s.liveSlide!.reference).toBe(`يوحنا 3:${p.verse.verse}`);
    });
  });

  it("highlights the drop-down for a custom count and the button for 0, 6 or 10", () => {
    act(() => store.getState().setBibleView("يوحنا", 3, CHAPTER));
    render(<ContentColumn />);
    const select = screen.getByTitle("عدد كلمات مخصص لكل شريحة") as HTMLSelectElement;
    const highlighted = () =>
      [...document.querySelectorAll('button[title$="لكل شريحة"], button[title="الآية كاملة"]')]
        .filter((b) => b.getAttribute("aria-pressed") === "true")
        .map((b) => b.textContent);
    expect([...select.options].map((o) => o.textContent)).toEqual([
      "…",
      ...[2, 3, 4, 5, 7, 8, 9, ...Array.from({ length: 20 }, (_, i) => i + 11)].map(String),
    ]);
    expect(highlighted()).toEqual(["—"]);
    fireEvent.change(select, { target: { value: "12" } });
    expect(store.getState().bibleWordChunk).toBe(12);
    expect(select.value).toBe("12");
    expect(select.className).toContain("bg-primary");
    expect(highlighted()).toEqual([]);
    fireEvent.click(screen.getByTitle("10 كلمات لكل شريحة"));
    expect(select.value).toBe("");
    expect(highlighted()).toEqual(["10"]);
    fireEvent.change(select, { target: { value: "" } });
    expect(store.getState().bibleWordChunk).toBe(10);
  });

  it("opens each chapter in list mode and shows renders with the reference in grid mode", () => {
    act(() => store.getState().setBibleView("يوحنا", 3, CHAPTER));
    render(<ContentColumn />);
    fireEvent.click(screen.getByTitle("عرض شبكة"));
    expect(document.querySelectorAll("[data-mini-render]")).toHaveLength(3);
    act(() => store.getState().setBibleView("يوحنا", 4, CHAPTER));
    expect(document.querySelectorAll("[data-mini-render]")).toHaveLength(0);
    expect(document.querySelectorAll("[data-piece-index] button")).toHaveLength(3);
  });
});
