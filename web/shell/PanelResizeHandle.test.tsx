// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { PanelResizeHandle } from "./PanelResizeHandle";

afterEach(cleanup);

it("reports one delta per mouse move anywhere in the window until the button is released", () => {
  const onResize = vi.fn();
  render(<PanelResizeHandle onResize={onResize} />);
  const handle = screen.getByRole("separator");
  expect(handle.className).toContain("panel-resizer");
  const pressed = fireEvent.mouseDown(handle, { clientX: 100 });
  expect(pressed).toBe(false); // default prevented: no text selection starts
  expect(handle.className).toContain("active");
  fireEvent.mouseMove(window, { clientX: 110 });
  fireEvent.mouseMove(document.body, { clientX: 104 });
  fireEvent.mouseUp(window, { clientX: 104 });
  fireEvent.mouseMove(window, { clientX: 300 });
  expect(onResize.mock.calls).toEqual([[10], [-6]]);
  expect(handle.className).not.toContain("active");
});
