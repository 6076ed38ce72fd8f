import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TemplateLayer } from "../content/model";
import { HISTORY_LIMIT, UndoHistory } from "./history";

function target() {
  let layers: TemplateLayer[] = [{ id: "a", type: "text", name: "a", visible: true, x: 0 }];
  let changes = 0;
  const h = new UndoHistory({
    layers: () => layers,
    apply: (l) => (layers = l),
    changed: () => changes++,
  });
  const edit = (x: number, coalesce = true) => {
    h.record(coalesce);
    layers = [{ ...layers[0], x }];
  };
  return { h, edit, x: () => layers[0].x, changes: () => changes };
}

describe("undo history", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("gaps under 450 ms are one step, 500 ms apart are two", () => {
    const t = target();
    t.edit(4);
    vi.advanceTimersByTime(400);
    t.edit(8);
    vi.advanceTimersByTime(400);
    t.edit(12);
    expect(t.h.past).toHaveLength(1);
    vi.advanceTimersByTime(500);
    t.edit(16);
    expect(t.h.past).toHaveLength(2);
    t.h.undo();
    vi.advanceTimersByTime(1);
    expect(t.x()).toBe(12);
    t.h.undo();
    vi.advanceTimersByTime(1);
    expect(t.x()).toBe(0);
    t.h.redo();
    vi.advanceTimersByTime(1);
    expect(t.x()).toBe(12);
    expect(t.changes()).toBe(3);
  });

  it("keeps 100 steps of 101 and a new edit empties the redo stack", () => {
    const t = target();
    for (let i = 1; i <= 101; i++) t.edit(i, false);
    expect(t.h.past).toHaveLength(HISTORY_LIMIT);
    for (let i = 0; i < 100; i++) {
      t.h.undo();
      vi.advanceTimersByTime(1);
    }
    expect(t.x()).toBe(1);
    t.h.undo();
    expect(t.x()).toBe(1);
    t.h.redo();
    vi.advanceTimersByTime(1);
    t.edit(50, false);
    expect(t.h.future).toEqual([]);
  });

  it("records nothing while an undo is being applied", () => {
    const t = target();
    t.edit(5, false);
    t.h.undo();
    t.h.record(false); // the store change the undo caused
    expect(t.h.past).toHaveLength(0);
    vi.advanceTimersByTime(1);
    t.h.record(false);
    expect(t.h.past).toHaveLength(1);
  });
});
