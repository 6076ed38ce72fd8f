// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LiturgyIndexNode } from "../content/liturgy";
import { freshStore } from "../content/store/testFixtures";
import { GlobalSearch } from "./GlobalSearch";
import { hymns, threeBooks, threeLiturgyEntries } from "./testFixtures";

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
