// The phone's commands as sent: a very long slide or verse still makes a message the host takes.
import { describe, expect, it } from "vitest";
import commandTable from "../../../tests/fixtures/remoteCommands.json";
import { commandText, MAX_COMMAND_TEXT } from "./context";

const bytes = (t: string) => new TextEncoder().encode(t).length;

describe("commandText", () => {
  const long = (unit: string) => unit.repeat(Math.ceil(20_000 / unit.length));
  it.each([
    ["Arabic", long("ترنيمة ")],
    ["quotes, escaped", long('"')],
    ["control characters, escaped six bytes each", long("\u0001")],
    ["a character of two units across the cut", "x".repeat(MAX_COMMAND_TEXT - 1) + long("🎵")],
  ])("a slide or verse of %s fits the host's bound, whole characters only", (_what, text) => {
    for (const cmd of [
      { cmd: "select-slide", songId: "custom-slides-1765843200000-3-ab12c", originalIndex: 12, content: text },
      { cmd: "bible-verse", bookName: "نشيد الأنشاد", chapter: 150, verse: 176, text },
    ] as const) {
      const sent = commandText(cmd);
      expect(bytes(sent)).toBeLessThanOrEqual(commandTable.maxMessageBytes);
      const back = JSON.parse(sent) as Record<string, string>;
      const clipped = back.content ?? back.text;
      expect(text.startsWith(clipped)).toBe(true);
      expect(clipped.length).toBeGreaterThan(MAX_COMMAND_TEXT - 2);
      expect(() => encodeURIComponent(clipped)).not.toThrow(); // no lone surrogate
    }
  });

  it("short texts and other commands go as they are", () => {
    expect(commandText({ cmd: "select-slide", songId: "s1", originalIndex: 0, content: "١" })).toBe(
      '{"cmd":"select-slide","songId":"s1","originalIndex":0,"content":"١"}',
    );
    expect(commandText({ cmd: "font-bump", delta: -4 })).toBe('{"cmd":"font-bump","delta":-4}');
  });
});
