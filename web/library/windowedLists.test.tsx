// @vitest-environment jsdom
// The long lists under a fake layout: a scroller of a known height whose rows measure a known
// height, so only a window of rows is rendered and scrolling moves it.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshStore, song, verses } from "../content/store/store.fixture";
import { BibleChapterView } from "./BibleChapterView";
import { SlidesColumn } from "./SlidesColumn";
import { SongsLibraryPanel } from "./SongsLibraryPanel";
import { hymns } from "./library.fixture";

const VIEW = 260; // scroller height
const ROW = 52; // every measured row
const SCROLLERS = "[data-testid=hymn-list], [data-slides-body], [data-chapter-body]";

let store: ReturnType<typeof freshStore>;

function fakeLayout() {
  const height = Object.getOwnPropertyDescriptor(Element.prototype, "clientHeight")!;
  const width = Object.getOwnPropertyDescriptor(Element.prototype, "clientWidth")!;
  const offset = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetHeight")!;
  const scrollHeight = Object.getOwnPropertyDescriptor(Element.prototype, "scrollHeight")!;
  // A scroller's content: its spacers, its rendered rows and the paging button.
  Object.defineProperty(Element.prototype, "scrollHeight", {
    configurable: true,
    get(this: Element) {
      if (!this.matches(SCROLLERS)) return 0;
      let h = this.querySelectorAll("[data-index]").length * ROW;
      for (const spacer of this.querySelectorAll<HTMLElement>("[aria-hidden]"))
        h += parseFloat(spacer.style.height) || 0;
      return h + (this.querySelector(":scope > button") ? 40 : 0);
    },
  });
  Object.defineProperty(Element.prototype, "clientHeight", {
    configurable: true,
    get(this: Element) {
      if (this === document.documentElement) return 768;
      return this.matches(SCROLLERS) ? VIEW : 0;
    },
  });
  Object.defineProperty(Element.prototype, "clientWidth", {
    configurable: true,
    get(this: Element) {
      return this === document.documentElement || this.matches(SCROLLERS) ? 400 : 0;
    },
  });
  Object.defineProperty(HTMLElement.prototype, "offsetHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return this.hasAttribute("data-index") ? ROW : 0;
    },
  });
  // Scrolling sets the offset and tells the listeners, as a browser would.
  const scrollTo = function (this: HTMLElement, opts: ScrollToOptions) {
    this.scrollTop = opts.top ?? this.scrollTop;
    this.dispatchEvent(new Event("scroll"));
  };
  Object.defineProperty(HTMLElement.prototype, "scrollTo", { configurable: true, value: scrollTo });
  // A rendered row brought into view at the nearest edge of its scroller.
  const scrollIntoView = function (this: HTMLElement) {
    const scroller = this.closest<HTMLElement>(SCROLLERS)!;
    const top = rowTop(this);
    if (top < scroller.scrollTop) scrollTo.call(scroller, { top });
    else if (top + ROW > scroller.scrollTop + VIEW) scrollTo.call(scroller, { top: top + ROW - VIEW });
  };
  Object.defineProperty(HTMLElement.prototype, "scrollIntoView", { configurable: true, value: scrollIntoView });
  return () => {
    Object.defineProperty(Element.prototype, "clientHeight", height);
    Object.defineProperty(Element.prototype, "clientWidth", width);
    Object.defineProperty(HTMLElement.prototype, "offsetHeight", offset);
    Object.defineProperty(Element.prototype, "scrollHeight", scrollHeight);
    delete (HTMLElement.prototype as Partial<HTMLElement>).scrollTo;
    delete (HTMLElement.prototype as Partial<HTMLElement>).scrollIntoView;
  };
}

/** Where a row lies in its scroller, laid out as a browser would: the spacer, then the rows. */
function rowTop(el: HTMLElement): number {
  const row = el.closest<HTMLElement>("[data-index]")!;
  let top = 0;
  for (const c of row.parentElement!.children as HTMLCollectionOf<HTMLElement>) {
    if (c === row) break;
    top += c.hasAttribute("data-index") ? ROW : parseFloat(c.style.height) || 0;
  }
  return top;
}

/** Whether the element lies wholly inside its scroller's viewport. */
function inView(el: Element | null): boolean {
  if (!el) return false;
  const scroller = el.closest<HTMLElement>(SCROLLERS)!;
  const top = rowTop(el as HTMLElement);
  return top >= scroller.scrollTop && top + ROW <= scroller.scrollTop + VIEW;
}

async function settle(frames = 4) {
  // the virtualizer settles a scroll over animation frames
  for (let i = 0; i < frames; i++) await act(() => new Promise((r) => requestAnimationFrame(() => r(null))));
}

let restore: () => void;
beforeEach(() => {
  restore = fakeLayout();
  store = freshStore();
});
afterEach(() => {
  cleanup();
  restore();
  vi.restoreAllMocks();
});

const hymnRow = (i: number) => document.querySelector(`[data-testid=hymn-list] [data-nav-index="${i}"]`);
const hymnIndexes = () =>
  [...document.querySelectorAll("[data-testid=hymn-list] [data-nav-index]")].map((r) =>
    Number(r.getAttribute("data-nav-index")),
  );

/** The hymn list of 300 hymns with 170 rows shown (three presses of show-more). */
function longHymnList(selected?: number) {
  store.setState({
    songs: hymns(300),
    songsLoaded: true,
    selectedSongId: selected === undefined ? null : `s${selected + 1}`,
  });
  render(<SongsLibraryPanel />);
  for (let k = 0; k < 3; k++) fireEvent.click(screen.getByText(/عرض المزيد/));
  return screen.getByTestId("hymn-list");
}

function scrollList(list: HTMLElement, top: number) {
  act(() => {
    list.scrollTop = top;
    list.dispatchEvent(new Event("scroll"));
  });
}

describe("the hymn list renders a window of its rows", () => {
  it("renders only the rows near the viewport, keeps the scroll height and the paging text", () => {
    const list = longHymnList();
    expect(screen.getByText("عرض المزيد — 130 ترنيمة متبقية")).toBe(list.lastElementChild);
    const rendered = hymnIndexes();
    expect(rendered[0]).toBe(0);
    expect(rendered.length).toBeLessThan(20);
    const spacers = [...list.children].filter((c) => c.getAttribute("aria-hidden") !== null) as HTMLElement[];
    expect(parseFloat(spacers[0].style.height) + parseFloat(spacers[1].style.height)).toBe(
      (170 - rendered.length) * ROW,
    );

    scrollList(list, 150 * ROW);
    expect(hymnIndexes()).toContain(150);
    expect(hymnIndexes()).not.toContain(0);
    expect(parseFloat(spacers[0].style.height)).toBe(hymnIndexes()[0] * ROW);
  });

  it("a short list is rendered whole", () => {
    store.setState({ songs: hymns(300), songsLoaded: true });
    render(<SongsLibraryPanel />);
    fireEvent.click(screen.getByText(/عرض المزيد/));
    expect(hymnIndexes()).toEqual(Array.from({ length: 70 }, (_, i) => i));
  });

  it.each([
    // key, selected row before, the scroll offset before, the row it must reach
    // (the window moves in steps of 16 rows, with 6 beyond each edge of the viewport)
    ["ArrowDown from the last rendered row", 15, 0, 16],
    ["ArrowDown far below the top", 63, 50 * ROW, 64],
    ["ArrowUp from the first rendered row", 32, 45 * ROW, 31],
    ["End", 3, 0, 169],
    ["Home", 165, 160 * ROW, 0],
  ])("%s reaches a row outside the window, renders it and scrolls it into view", async (what, from, offset, to) => {
    const list = longHymnList(from);
    scrollList(list, offset);
    expect(hymnRow(from)).not.toBeNull();
    expect(hymnRow(to)).toBeNull();
    fireEvent.keyDown(list, { key: what.split(" ")[0] });
    await settle();
    expect(store.getState().selectedSongId).toBe(`s${to + 1}`);
    expect(inView(hymnRow(to))).toBe(true);
  });

  it("ArrowDown held through the rows walks every row into view and shows more at the end", async () => {
    const list = longHymnList(100);
    scrollList(list, 96 * ROW);
    for (let i = 101; i <= 169; i++) {
      fireEvent.keyDown(list, { key: "ArrowDown" });
      await settle(1);
      expect(inView(hymnRow(i))).toBe(true);
    }
    expect(store.getState().selectedSongId).toBe("s170");
    // landing on one of the last two shown rows shows 50 more
    expect(screen.getByText("عرض المزيد — 80 ترنيمة متبقية")).toBeTruthy();
    expect(hymnIndexes().length).toBeLessThan(60);
  });
});

const long = song(
  "s1",
  Array.from({ length: 500 }, (_, i) => `سطر ${i + 1}`),
);

describe("the slides column and the Bible chapter render a window", () => {
  it.each(["list", "grid"] as const)(
    "in %s mode a slide selected far down is rendered and scrolled to",
    async (mode) => {
      store.getState().loadSongsData([long]);
      act(() => store.getState().selectSong("s1"));
      render(<SlidesColumn />);
      if (mode === "grid") fireEvent.click(screen.getByTitle("عرض شبكة"));
      const rendered = document.querySelectorAll("[data-vindex]").length;
      expect(rendered).toBeGreaterThan(0);
      expect(rendered).toBeLessThan(40);
      const slide = (i: number) => document.querySelector(`[data-vindex="${i}"]`);
      expect(slide(420)).toBeNull();
      act(() => store.getState().selectChunkedSlide("سطر 421", 420, 420));
      await settle();
      expect(inView(slide(420))).toBe(true);
      // and back up to the top
      act(() => store.getState().selectChunkedSlide("سطر 1", 0, 0));
      await settle();
      expect(inView(slide(0))).toBe(true);
    },
  );

  it("a Bible chapter's piece selected far down is rendered and scrolled to in list mode", async () => {
    const chapter = verses(
      "ps",
      119,
      Array.from({ length: 300 }, (_, i) => i + 1),
    );
    render(<BibleChapterView bookName="المزامير" chapter={119} verses={chapter} onVerseClick={() => {}} />);
    const piece = (i: number) => document.querySelector(`[data-piece-index="${i}"]`);
    expect(document.querySelectorAll("[data-piece-index]").length).toBeLessThan(40);
    expect(piece(150)).toBeNull();
    act(() => store.setState({ selectedSlideIndex: 150 }));
    await settle();
    expect(inView(piece(150))).toBe(true);
    expect(piece(150)!.textContent).toContain("verse 151");
  });
});
