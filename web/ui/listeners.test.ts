import { describe, expect, it } from "vitest";
import { Listeners, withMember } from "./listeners";

describe("listeners", () => {
  it("a notice reaches those there when it starts; a removed one hears no later notice", () => {
    const heard: string[] = [];
    const listeners = new Listeners<[n: number]>();
    let stopB = () => {};
    listeners.add((n) => {
      heard.push(`a${n}`);
      stopB();
    });
    stopB = listeners.add((n) => heard.push(`b${n}`));
    listeners.notify(1);
    listeners.notify(2);
    expect(heard).toEqual(["a1", "b1", "a2"]);
  });
});

describe("withMember", () => {
  const ids: ReadonlySet<string> = new Set(["x"]);
  it.each([
    ["already in", "x", true, ["x"], true],
    ["already out", "y", false, ["x"], true],
    ["put in", "y", true, ["x", "y"], false],
    ["taken out", "x", false, [], false],
  ])("%s", (_case, id, on, members, same) => {
    const next = withMember(ids, id, on);
    expect([...next]).toEqual(members);
    expect(next === ids).toBe(same);
    expect([...ids]).toEqual(["x"]);
  });
});
