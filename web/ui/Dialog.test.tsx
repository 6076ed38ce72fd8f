// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { Dialog, DialogCloseButton, DialogHeader } from "./Dialog";

afterEach(cleanup);

type Frame = Partial<Parameters<typeof Dialog>[0]>;

function open(props: Frame, closes: string[], name = "one") {
  return (
    <Dialog
      onClose={() => closes.push(name)}
      scrimTestId={`scrim-${name}`}
      card={{ className: "card", "data-testid": name }}
      {...props}
    >
      <DialogHeader icon={null} title={`title ${name}`} close={<DialogCloseButton testId={`close-${name}`} />} />
      <input data-testid={`field-${name}`} />
    </Dialog>
  );
}

const press = {
  escape: () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" }),
  "scrim click": (name: string) =>
    fireEvent.click(screen.queryByTestId(`scrim-${name}`) ?? screen.getByTestId(name).parentElement!),
  "scrim mousedown": (name: string) =>
    fireEvent.mouseDown(screen.queryByTestId(`scrim-${name}`) ?? screen.getByTestId(name).parentElement!),
  "card click": (name: string) => fireEvent.click(screen.getByTestId(`field-${name}`)),
  "outside press": () => {
    const outside = screen.getByTestId("outside");
    fireEvent.pointerDown(outside);
    outside.focus();
    fireEvent.click(outside);
  },
};

describe("Dialog", () => {
  it.each<[string, Frame, keyof typeof press, boolean]>([
    ["Escape, by default", {}, "escape", false],
    ["Escape, when asked", { closeOnEscape: true }, "escape", true],
    ["Escape, when asked first", { closeOnEscape: "first" }, "escape", true],
    ["a scrim click, by default", {}, "scrim click", false],
    ["a scrim click, when asked", { closeOnScrim: true }, "scrim click", true],
    ["a click on a scrim layer, when asked", { scrim: "layer", closeOnScrim: true }, "scrim click", true],
    ["a click, when only a press closes", { closeOnScrim: "mousedown" }, "scrim click", false],
    ["a press on the scrim, when asked", { closeOnScrim: "mousedown" }, "scrim mousedown", true],
    ["a press on a scrim layer, when asked", { scrim: "layer", closeOnScrim: "mousedown" }, "scrim mousedown", true],
    ["a click in the card", { closeOnScrim: true }, "card click", false],
    ["a press outside the frame", { closeOnScrim: true, closeOnEscape: true }, "outside press", false],
  ])("%s → closes: %s", (_, props, what, closes) => {
    const calls: string[] = [];
    render(
      <>
        <button type="button" data-testid="outside" />
        {open(props, calls)}
      </>,
    );
    act(() => void press[what]("one"));
    // the close button always closes: what came before it shows in the same list
    fireEvent.click(screen.getByTestId("close-one"));
    expect(calls).toEqual(closes ? ["one", "one"] : ["one"]);
  });

  it("leaves the focus where it was unless asked to take it", () => {
    const calls: string[] = [];
    const { rerender } = render(
      <>
        <button type="button" data-testid="outside" />
      </>,
    );
    screen.getByTestId("outside").focus();
    rerender(
      <>
        <button type="button" data-testid="outside" />
        {open({}, calls)}
      </>,
    );
    expect(document.activeElement).toBe(screen.getByTestId("outside"));
    cleanup();
    render(open({ focusCard: true }, calls));
    expect(screen.getByTestId("one").contains(document.activeElement)).toBe(true);
  });

  it("of two open dialogs, Escape closes the later one only", () => {
    const calls: string[] = [];
    render(
      <>
        {open({ closeOnEscape: true }, calls, "under")}
        {open({ closeOnEscape: true }, calls, "over")}
      </>,
    );
    press.escape();
    expect(calls).toEqual(["over"]);
  });

  it("an Escape it takes first reaches no other key listener of the page; other keys do", () => {
    const calls: string[] = [];
    const seen: string[] = [];
    const onKey = (e: KeyboardEvent) => seen.push(e.key);
    // the console's keys listen on the window, the layers of the page on the document
    window.addEventListener("keydown", onKey);
    document.addEventListener("keydown", onKey, true);
    try {
      render(open({ closeOnEscape: "first" }, calls));
      press.escape();
      fireEvent.keyDown(document.body, { key: "Enter" });
    } finally {
      window.removeEventListener("keydown", onKey);
      document.removeEventListener("keydown", onKey, true);
    }
    expect([calls, seen]).toEqual([["one"], ["Enter", "Enter"]]);
  });

  it("names the card by its title, in a right-to-left frame", () => {
    render(open({}, []));
    const card = screen.getByRole("dialog", { name: "title one" });
    expect([card.getAttribute("aria-modal"), card.parentElement?.getAttribute("dir")]).toEqual(["true", "rtl"]);
  });

  describe("the modal form", () => {
    function modal(calls: string[], show: boolean, field = createRef<HTMLInputElement>()) {
      return (
        <>
          <button type="button" data-testid="outside" />
          {show ? (
            <Dialog
              modal
              onClose={() => calls.push("close")}
              onDismiss={() => calls.push("dismiss")}
              closeOnEscape
              closeOnScrim="mousedown"
              focusCard={field}
              card={{ className: "card", "data-testid": "one" }}
            >
              <DialogHeader icon={null} title="title" close={<DialogCloseButton testId="close" />} />
              <input data-testid="first" />
              <input ref={field} data-testid="field" />
            </Dialog>
          ) : null}
        </>
      );
    }

    it("takes the focus onto the element it names, keeps the page under it out of reach until it closes", async () => {
      const { rerender } = render(modal([], false));
      rerender(modal([], true));
      expect(document.activeElement).toBe(screen.getByTestId("field"));
      // portalled to the body, the rest of the page hidden
      expect(screen.getByTestId("one").closest("[data-testid=outside]")).toBeNull();
      expect(screen.getByTestId("outside").closest("[aria-hidden=true]")).not.toBeNull();
      expect(document.body.style.pointerEvents).toBe("none");
      rerender(modal([], false));
      await waitFor(() => expect(document.body.style.pointerEvents).toBe(""));
      expect(screen.getByTestId("outside").closest("[aria-hidden=true]")).toBeNull();
    });

    it("Escape and a press anywhere outside the card dismiss; a press in the card does not; the close button closes", async () => {
      const calls: string[] = [];
      render(modal(calls, true));
      // Radix starts watching outside presses on the next tick
      await act(() => new Promise((r) => setTimeout(r, 20)));
      fireEvent.keyDown(screen.getByTestId("field"), { key: "Escape" });
      // a press is told on its click
      const pressAt = async (el: Element) =>
        act(async () => {
          fireEvent.pointerDown(el);
          fireEvent.mouseDown(el);
          fireEvent.click(el);
        });
      await pressAt(screen.getByTestId("one").parentElement!);
      await pressAt(document.body);
      await pressAt(screen.getByTestId("first"));
      fireEvent.click(screen.getByTestId("close"));
      expect(calls).toEqual(["dismiss", "dismiss", "dismiss", "close"]);
    });
  });
});
