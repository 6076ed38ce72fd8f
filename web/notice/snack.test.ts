import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { SnackSender, subscribeSnacks, SNACK_EVENT, type SnackMessage } from "./snack";

beforeEach(() => vi.stubGlobal("window", new EventTarget()));
afterEach(() => vi.unstubAllGlobals());

it("each snack goes out as one window event with the next id and its kind (info by default)", () => {
  const { show: showSnack } = new SnackSender();
  const seen: SnackMessage[] = [];
  const stop = subscribeSnacks((m) => seen.push(m));
  const raw = vi.fn();
  window.addEventListener(SNACK_EVENT, raw);
  showSnack("أ");
  showSnack("ب", "error");
  stop();
  showSnack("ج");
  expect(seen.map((m) => [m.text, m.kind])).toEqual([
    ["أ", "info"],
    ["ب", "error"],
  ]);
  expect(seen.map((m) => m.id)).toEqual([1, 2]);
  expect(raw).toHaveBeenCalledTimes(3);
});
