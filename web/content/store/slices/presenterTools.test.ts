// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../index";
import { freshStore } from "../store.fixture";

const st = () => useAppStore.getState();
beforeEach(() => {
  freshStore();
});
afterEach(() => vi.unstubAllGlobals());

it("instruction text is stored sanitised", () => {
  st().setInstructionHtml('<b onclick="x()">hi</b><script>alert(1)</script>');
  expect(st().instructionHtml).not.toMatch(/script|onclick/);
  expect(st().instructionHtml).toContain("hi");
});

describe("presenter tools", () => {
  it.each([
    ["down", 1, 0, false],
    ["down", 0, 0, false],
    ["down", 5, 4, true],
    ["up", 5, 6, true],
  ] as const)("tickTimer in mode %s at %d gives %d (running %s)", (mode, from, to, running) => {
    useAppStore.setState({ timerMode: mode, timerSeconds: from, timerRunning: true });
    st().tickTimer();
    expect([st().timerSeconds, st().timerRunning]).toEqual([to, running]);
  });

  it("a paused timer does not tick; mode changes reset it", () => {
    st().setTimerInitial(90);
    st().setTimerMode("down");
    expect(st().timerSeconds).toBe(90);
    st().tickTimer();
    expect(st().timerSeconds).toBe(90);
    st().startTimer();
    expect(st().timerEnabled).toBe(true);
  });
});
