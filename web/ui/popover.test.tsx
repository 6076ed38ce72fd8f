// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { popovers, usePopoverGroup } from "./popover";

afterEach(() => {
  cleanup();
  popovers.closeAll();
});

type Set = ReturnType<typeof usePopoverGroup<"a" | "b">>[1];

function mountGroup() {
  const seen: ("a" | "b" | null)[] = [];
  let set: Set = () => {};
  function Group() {
    const [open, setOpen] = usePopoverGroup(["a", "b"] as const);
    set = setOpen;
    seen.push(open);
    return null;
  }
  const view = render(<Group />);
  return { view, set: (next: Parameters<Set>[0]) => act(() => set(next)), now: () => seen[seen.length - 1] };
}

describe("a group of named pop-ups", () => {
  it.each<[string, Parameters<Set>[0][], "a" | "b" | null]>([
    ["opens one by name", ["a"], "a"],
    ["opening another closes the first", ["a", "b"], "b"],
    ["a toggle of the open one closes it", ["a", (cur) => (cur === "a" ? null : "a")], null],
    ["a toggle of a closed one opens it", [(cur) => (cur === "a" ? null : "a")], "a"],
    ["null closes the open one", ["b", null], null],
  ])("%s", (_, steps, open) => {
    const g = mountGroup();
    for (const step of steps) g.set(step);
    expect(g.now()).toBe(open);
  });

  it("closes when another popover opens at the top level, and when the component goes", () => {
    const g = mountGroup();
    g.set("a");
    act(() => popovers.show(popovers.newId(), 0));
    expect(g.now()).toBe(null);
    g.set("b");
    expect(popovers.open()).toHaveLength(1);
    g.view.unmount();
    expect(popovers.open()).toHaveLength(0);
  });
});
