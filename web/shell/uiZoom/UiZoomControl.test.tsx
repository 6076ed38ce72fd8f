// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initialFields, useAppStore } from "../../content/store";
import { UiZoomControl, UiZoomShortcuts } from "./UiZoomControl";

beforeEach(() => useAppStore.setState(initialFields()));
afterEach(cleanup);

const value = () => screen.getByTestId("ui-zoom-value").textContent;
const zoomSwitch = () => screen.getByRole("switch", { name: "حجم الواجهة تلقائي" });

describe("UiZoomControl", () => {
  it("shows the automatic value and pins it when switched off", () => {
    useAppStore.setState({ uiZoomAuto: 0.85 });
    render(<UiZoomControl />);
    expect(screen.getByText(/الأنسب لهذه الشاشة/).textContent).toBe("الأنسب لهذه الشاشة: 85%");
    expect(zoomSwitch().getAttribute("aria-checked")).toBe("true");
    expect(value()).toBe("85%");
    fireEvent.click(zoomSwitch());
    expect(useAppStore.getState().uiZoom).toBe(0.85);
    expect(zoomSwitch().getAttribute("aria-checked")).toBe("false");
    fireEvent.click(zoomSwitch());
    expect(useAppStore.getState().uiZoom).toBe("auto");
  });

  it("steps from the automatic value and leaves the automatic mode", () => {
    useAppStore.setState({ uiZoomAuto: 0.85 });
    render(<UiZoomControl />);
    fireEvent.click(screen.getByRole("button", { name: "تصغير الواجهة" }));
    expect(useAppStore.getState().uiZoom).toBe(0.8);
    expect(value()).toBe("80%");
  });

  it.each([
    [1.5, "تكبير الواجهة", "تصغير الواجهة"],
    [0.6, "تصغير الواجهة", "تكبير الواجهة"],
  ])("at %f the button %s is disabled and %s is not", (z, disabled, enabled) => {
    useAppStore.setState({ uiZoom: z });
    render(<UiZoomControl />);
    expect((screen.getByRole("button", { name: disabled }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: enabled }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows 100% while the automatic value is unknown", () => {
    render(<UiZoomControl />);
    expect(value()).toBe("100%");
    expect(screen.getByText(/الأنسب لهذه الشاشة/).textContent).toBe("الأنسب لهذه الشاشة: 100%");
  });

  it("has the key hint unless asked not to", () => {
    const { unmount } = render(<UiZoomControl />);
    expect(screen.getByTestId("ui-zoom-hint").textContent).toBe("Ctrl + / Ctrl \u2212 من أي مكان · Ctrl 0 للتلقائي");
    unmount();
    render(<UiZoomControl hint={false} />);
    expect(screen.queryByTestId("ui-zoom-hint")).toBeNull();
  });
});

it("UiZoomShortcuts shows three key combinations with their labels", () => {
  render(<UiZoomShortcuts />);
  const box = screen.getByTestId("ui-zoom-shortcuts");
  const caps = [...box.querySelectorAll("kbd")].map((k) => k.textContent);
  expect(caps).toEqual(["Ctrl", "+", "Ctrl", "\u2212", "Ctrl", "0"]);
  expect(box.textContent).toContain("تكبير");
  expect(box.textContent).toContain("تصغير");
  expect(box.textContent).toContain("تلقائي");
});
