// Property test of the phones' commands: any sequence a phone (or a forged client) sends leaves
// the console's store in shape.
import fc from "fast-check";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialFields, useAppStore } from "../content/store";
import { storeProblems } from "../content/storeShapes";
import { handleRemoteCommand } from "./bridge";

const RUNS = Number(process.env.FUZZ_RUNS ?? 40);
const opts = (seed: number) => ({ seed, numRuns: RUNS, endOnFailure: true });

describe("the phones' commands", () => {
  beforeEach(() => {
    useAppStore.setState({
      ...initialFields(),
      remoteEnabled: true,
      songs: [
        {
          id: "s1",
          title: "أ",
          tags: [],
          slides: [
            { id: "a", content: "١" },
            { id: "b", content: "٢" },
          ],
        },
        { id: "s2", title: "ب", tags: [], slides: [{ id: "c", content: "٣" }] },
      ],
    });
  });
  afterEach(() => vi.restoreAllMocks());

  const CMDS = [
    "screen-mode",
    "font-bump",
    "font-auto",
    "select-song",
    "select-slide",
    "bible-chapter",
    "bible-verse",
    "go-live",
    "stop-live",
  ];
  const value = fc.oneof(
    fc.jsonValue({ maxDepth: 2 }),
    fc.constantFrom(1e308, -1e308, -1, 0.5, "s1", "s2", "../x", "\ud800"),
  );
  const command = fc.record(
    {
      cmd: fc.oneof(fc.constantFrom(...CMDS), fc.string()),
      mode: value,
      delta: value,
      on: value,
      songId: value,
      originalIndex: value,
      bookName: value,
      chapter: value,
      verse: value,
    },
    { requiredKeys: ["cmd"] },
  );

  it("any sequence of commands leaves the store in shape", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fc.assert(
      fc.property(
        fc.array(
          fc.oneof(
            command,
            command.map((c) => ({ payload: c })),
            fc.jsonValue(),
          ),
          { maxLength: 12 },
        ),
        (cmds) => {
          useAppStore.setState({ ...initialFields(), remoteEnabled: true, songs: useAppStore.getState().songs });
          for (const c of cmds) handleRemoteCommand(c);
          const s = useAppStore.getState();
          expect(storeProblems(s)).toEqual([]);
          for (const p of s.outputPresets) expect(Number.isFinite(p.fontDelta ?? 0)).toBe(true);
          expect(Number.isInteger(s.selectedSlideIndex)).toBe(true);
        },
      ),
      opts(15),
    );
  });

  it("valid slide choices come through among junk: the console shows the last one chosen", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const SLIDES: [string, number][] = [
      ["s1", 0],
      ["s1", 1],
      ["s2", 0],
    ];
    const junk = command.filter((c) => !CMDS.includes(c.cmd as string));
    fc.assert(
      fc.property(fc.array(fc.oneof(fc.constantFrom(...SLIDES), junk), { minLength: 1, maxLength: 12 }), (steps) => {
        useAppStore.setState({ ...initialFields(), remoteEnabled: true, songs: useAppStore.getState().songs });
        let chosen: [string, number] | null = null;
        for (const step of steps) {
          if (Array.isArray(step)) {
            chosen = step;
            handleRemoteCommand({ cmd: "select-slide", songId: step[0], originalIndex: step[1], content: "" });
          } else handleRemoteCommand(step);
        }
        const s = useAppStore.getState();
        if (chosen) expect([s.selectedSongId, s.selectedSlideIndex]).toEqual(chosen);
        else expect(s.selectedSlideIndex).toBe(initialFields().selectedSlideIndex);
      }),
      opts(16),
    );
  });
});
