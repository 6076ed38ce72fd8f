// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cancelStrayDrops } from "./dropGuard";

let undo: (() => void) | null = null;
afterEach(() => {
  undo?.();
  undo = null;
  document.body.innerHTML = "";
});

function fire(target: Element, type: string): Event {
  const e = new Event(type, { bubbles: true, cancelable: true });
  target.dispatchEvent(e);
  return e;
}

describe("cancelStrayDrops", () => {
  it("takes drags and drops anywhere but the editor's drop zones and text fields", () => {
    document.body.innerHTML = `
      <div id="page"><p id="text">x</p><input id="field" /><textarea id="area"></textarea>
        <div contenteditable="true"><b id="editable">e</b></div><div contenteditable="false" id="fixed">f</div></div>
      <div data-editor-area=""><div id="canvas"><span id="layer">y</span></div></div>`;
    undo = cancelStrayDrops(document);
    const cases: [string, boolean][] = [
      ["page", true],
      ["text", true],
      ["fixed", true],
      ["canvas", false],
      ["layer", false],
      ["field", false],
      ["area", false],
      ["editable", false],
    ];
    for (const [id, taken] of cases) {
      const el = document.getElementById(id)!;
      for (const type of ["dragover", "drop"]) expect(fire(el, type).defaultPrevented, `${type} on ${id}`).toBe(taken);
    }
    // Other events pass untouched.
    expect(fire(document.getElementById("page")!, "click").defaultPrevented).toBe(false);
  });

  it("stops when undone", () => {
    document.body.innerHTML = `<div id="page"></div>`;
    cancelStrayDrops(document)();
    expect(fire(document.getElementById("page")!, "drop").defaultPrevented).toBe(false);
  });
});
