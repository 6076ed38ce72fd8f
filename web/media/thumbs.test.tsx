// @vitest-environment jsdom
import { fireEvent, render } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { FALLBACK_NOTICED_KEY, notePptxFallback, PptxFallbackNotice } from "./fallbackNotice";
import { ThumbImage, thumbOf } from "./thumbs";

describe("thumbOf", () => {
  it.each([
    ["http://h/t/file/c/slide-3.png?x=1", "http://h/t/file/c/thumb-3.jpg?x=1"],
    ["http://h/t/file/c%2Fslide-10.png", "http://h/t/file/c%2Fthumb-10.jpg"],
    ["http://h/t/file/c%2fSLIDE-7.PNG", "http://h/t/file/c%2fthumb-7.jpg"],
    ["/c/slide-1.png", "/c/thumb-1.jpg"],
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["/c/myslide-1.png", "/c/myslide-1.png"],
    ["/c/slide-1.png.bak", "/c/slide-1.png.bak"],
    ["/c/slide-x.png", "/c/slide-x.png"],
  ])("%s → %s", (from, to) => expect(thumbOf(from)).toBe(to));

  it("ThumbImage falls back from the thumbnail to the page once, and starts again for a new page", () => {
    const { container, rerender } = render(<ThumbImage src="/c/slide-1.png" />);
    const img = () => container.querySelector("img")!;
    expect(img().getAttribute("src")).toBe("/c/thumb-1.jpg");
    fireEvent.error(img());
    expect(img().getAttribute("src")).toBe("/c/slide-1.png");
    fireEvent.error(img());
    expect(img().getAttribute("src")).toBe("/c/slide-1.png");
    rerender(<ThumbImage src="/c/slide-2.png" />);
    expect(img().getAttribute("src")).toBe("/c/thumb-2.jpg");
  });
});

describe("fallback notice", () => {
  beforeEach(() => localStorage.clear());

  it("answers true once per id; the 501st id pushes out the oldest", () => {
    expect(notePptxFallback("f-0")).toBe(true);
    expect(notePptxFallback("f-0")).toBe(false);
    for (let i = 1; i < 500; i++) notePptxFallback(`f-${i}`);
    expect(JSON.parse(localStorage.getItem(FALLBACK_NOTICED_KEY)!)).toHaveLength(500);
    expect(notePptxFallback("f-500")).toBe(true);
    const list = JSON.parse(localStorage.getItem(FALLBACK_NOTICED_KEY)!);
    expect([list.length, list[0], list[499]]).toEqual([500, "f-1", "f-500"]);
    expect(notePptxFallback("f-0")).toBe(true);
  });

  it("a damaged list counts as empty", () => {
    localStorage.setItem(FALLBACK_NOTICED_KEY, "{not json");
    expect(notePptxFallback("a")).toBe(true);
    expect(notePptxFallback("a")).toBe(false);
  });

  it("Escape and Enter close it before any other key handler sees them", () => {
    let closed = 0;
    const seen: string[] = [];
    const other = (e: KeyboardEvent) => seen.push(e.key);
    window.addEventListener("keydown", other);
    document.addEventListener("keydown", other);
    const { getByTestId } = render(<PptxFallbackNotice fileName="عرض.pptx" onClose={() => closed++} />);
    expect(getByTestId("pptx-fallback-notice").textContent).toContain("عرض.pptx");
    expect(document.activeElement?.textContent).toBe("حسناً");
    fireEvent.keyDown(document.activeElement!, { key: "Enter" });
    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.keyDown(document.body, { key: "ArrowDown" });
    expect(closed).toBe(2);
    expect(seen).toEqual(["ArrowDown", "ArrowDown"]);
    window.removeEventListener("keydown", other);
    document.removeEventListener("keydown", other);
  });
});
