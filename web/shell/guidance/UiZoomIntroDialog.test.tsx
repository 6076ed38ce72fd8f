// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../../content/store";
import { freshStore } from "../../content/store/store.fixture";
import { UiZoomIntroDialog } from "./UiZoomIntroDialog";

beforeEach(() => {
  freshStore();
});
afterEach(cleanup);

describe("UiZoomIntroDialog", () => {
  it("is a labelled modal dialog with تمام focused; auto reads the automatic size", () => {
    useAppStore.setState({ uiZoom: "auto", uiZoomAuto: 0.85 });
    render(<UiZoomIntroDialog onClose={() => {}} />);
    const d = screen.getByRole("dialog");
    expect([d.getAttribute("aria-modal"), d.getAttribute("aria-labelledby")]).toEqual(["true", "ui-zoom-intro-title"]);
    expect(document.getElementById("ui-zoom-intro-title")?.textContent).toBe("حجم الواجهة يناسب شاشتك");
    expect(document.activeElement).toBe(screen.getByTestId("ui-zoom-intro-ok"));
    expect(screen.getByTestId("ui-zoom-intro-text").textContent).toBe(
      "اختار التطبيق تلقائياً الحجم الأنسب لهذه الشاشة: 85%. كبّر أو صغّر وشاهد النتيجة فوراً.",
    );
  });

  it("a manual 1.1 reads the manual sentence with 110% in bold and follows a change", () => {
    useAppStore.setState({ uiZoom: 1.1 });
    render(<UiZoomIntroDialog onClose={() => {}} />);
    expect(screen.getByTestId("ui-zoom-intro-text").textContent).toBe(
      "الحجم الآن 110% — فعّل «تلقائي» ليتبع الشاشة من جديد.",
    );
    expect(screen.getByTestId("ui-zoom-intro-percent").tagName).toBe("B");
    act(() => useAppStore.getState().setUiZoom(1.2));
    expect(screen.getByTestId("ui-zoom-intro-percent").textContent).toBe("120%");
  });

  it("Escape closes it and reaches no other key handler; a press on the backdrop closes it", () => {
    const onClose = vi.fn();
    const other = vi.fn();
    window.addEventListener("keydown", other);
    document.addEventListener("keydown", other);
    render(<UiZoomIntroDialog onClose={onClose} />);
    fireEvent.keyDown(screen.getByTestId("ui-zoom-intro-ok"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(other).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByTestId("ui-zoom-intro-ok"), { key: "a" });
    expect(other).toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId("ui-zoom-intro"));
    expect(onClose).toHaveBeenCalledTimes(2);
    window.removeEventListener("keydown", other);
    document.removeEventListener("keydown", other);
  });
});
