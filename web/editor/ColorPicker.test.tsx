// @vitest-environment jsdom
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pushRecentColor, readRecentColors } from "./colors";
import { ColorPicker } from "./ColorPicker";
import { fileForTemplate, INLINE_LIMIT_BYTES } from "./templateMedia";

const GRADIENT = "linear-gradient(135deg, #000000, #333333)";
const recentSwatches = (root: HTMLElement) =>
  [...root.querySelectorAll("[data-swatch-grid='الأخيرة'] button")].map((b) => b.getAttribute("title"));

describe("colour picker", () => {
  beforeEach(() => {
    localStorage.clear();
    pushRecentColor("#22c55e");
    pushRecentColor(GRADIENT);
  });
  afterEach(cleanup);

  it("a picker without gradients offers no gradient among its recent colours; one with them does", () => {
    const onChange = vi.fn();
    const plain = render(<ColorPicker value="#ffffff" onChange={onChange} nativeColor="#ffffff" />);
    expect(recentSwatches(plain.container)).toEqual(["#22c55e"]);
    fireEvent.click(plain.container.querySelector("[data-swatch-grid='الأخيرة'] button")!);
    expect(onChange).toHaveBeenCalledWith("#22c55e");
    expect(readRecentColors()).toEqual(["#22c55e", GRADIENT]);
    cleanup();
    const rich = render(<ColorPicker value="#ffffff" onChange={onChange} nativeColor="#ffffff" allowGradient />);
    expect(recentSwatches(rich.container)).toEqual(["#22c55e", GRADIENT]);
  });

  it("no eyedropper button where the browser has none", () => {
    const { queryByTitle } = render(<ColorPicker value="#ffffff" onChange={() => {}} nativeColor="#ffffff" />);
    expect(queryByTitle("قطّارة")).toBeNull();
  });

  it("a preset chosen while radial gives a radial gradient and is recorded", () => {
    const onChange = vi.fn();
    const { getByText, container } = render(
      <ColorPicker
        value="radial-gradient(circle, #111111, #222222)"
        onChange={onChange}
        nativeColor="#ffffff"
        allowGradient
      />,
    );
    expect(getByText("دائري").getAttribute("aria-checked")).toBe("true");
    fireEvent.click(container.querySelector("button[title='#8b5cf6 → #ec4899']")!);
    expect(onChange).toHaveBeenLastCalledWith("radial-gradient(circle, #8b5cf6, #ec4899)");
    expect(readRecentColors()[0]).toBe("radial-gradient(circle, #8b5cf6, #ec4899)");
  });
});

describe("fileForTemplate", () => {
  it.each([
    ["a small picture", new File(["abc"], "a.png", { type: "image/png" }), /^data:image\/png;base64,/],
    ["a video", new File(["abc"], "a.mp4", { type: "video/mp4" }), /^blob:/],
    [
      "a picture over 4 MiB",
      new File([new Uint8Array(INLINE_LIMIT_BYTES + 1)], "b.png", { type: "image/png" }),
      /^blob:/,
    ],
  ])("%s", async (_, file, want) => {
    URL.createObjectURL ??= () => "blob:test";
    expect(await fileForTemplate(file)).toMatch(want);
  });
});
