// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { CountryPicker } from ".";

afterEach(cleanup);

const open = () => fireEvent.click(screen.getByRole("button", { name: "الدولة" }));
const search = () => screen.getByLabelText("بحث عن دولة");
const highlighted = () => screen.getAllByRole("option").find((o) => o.className.includes("bg-muted"))?.dataset.code;

describe("CountryPicker", () => {
  it("shows the value's country (any case) or the prompt", () => {
    const { rerender } = render(<CountryPicker value="eg" onChange={() => {}} />);
    expect(screen.getByRole("button", { name: "الدولة" }).textContent).toContain("مصر");
    rerender(<CountryPicker value="QQ" onChange={() => {}} />);
    expect(screen.getByRole("button", { name: "الدولة" }).textContent).toContain("اختر الدولة");
  });

  it("keys move a bounded highlight; Enter picks it; Escape closes only the list", () => {
    const onChange = vi.fn();
    const outerKey = vi.fn();
    render(
      <div onKeyDown={outerKey}>
        <CountryPicker value="" onChange={onChange} />
      </div>,
    );
    open();
    fireEvent.change(search(), { target: { value: "eg" } });
    expect(screen.getAllByRole("option").map((o) => o.dataset.code)).toEqual(["BA", "ME", "SN", "EG"]);
    fireEvent.keyDown(search(), { key: "ArrowUp" });
    expect(highlighted()).toBe("BA");
    for (let i = 0; i < 5; i++) fireEvent.keyDown(search(), { key: "ArrowDown" });
    expect(highlighted()).toBe("EG");
    fireEvent.change(search(), { target: { value: "e" } });
    expect(highlighted()).toBe(screen.getAllByRole("option")[0].dataset.code);
    fireEvent.change(search(), { target: { value: "eg" } });
    fireEvent.keyDown(search(), { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith("BA");
    expect(screen.queryByRole("listbox")).toBeNull();

    open();
    expect((search() as HTMLInputElement).value).toBe("");
    fireEvent.keyDown(search(), { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(outerKey).not.toHaveBeenCalledWith(expect.objectContaining({ key: "Escape" }));
  });

  it("a press outside closes the list; no rows reads its line", () => {
    render(
      <>
        <p>outside</p>
        <CountryPicker value="" onChange={() => {}} />
      </>,
    );
    open();
    fireEvent.change(search(), { target: { value: "zzz" } });
    screen.getByText("لا توجد نتائج");
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(screen.queryByLabelText("بحث عن دولة")).toBeNull();
  });
});
