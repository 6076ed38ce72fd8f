import { describe, expect, it } from "vitest";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { contentKeyModuleSource, readContentPassphrase, splitPassphrase } from "./contentKey.mjs";

describe("content key module", () => {
  const dir = mkdtempSync(join(tmpdir(), "zlm-key-"));
  const settings = (value: unknown) => {
    const file = join(dir, `s${Math.random()}.json`);
    writeFileSync(file, JSON.stringify({ contentPassphrase: value }));
    return file;
  };

  it("holds the pass phrase only as table and mask, which XOR back to it", async () => {
    const phrase = "Ab9-ق✝xyzXYZ0123456789#$%";
    const file = settings(phrase);
    const source = contentKeyModuleSource(file);
    expect(source).not.toContain(phrase.slice(0, 6));
    const mod = await import("data:text/javascript," + encodeURIComponent(source));
    expect(mod.CONTENT_KEY_TABLE).toHaveLength(25);
    expect(mod.CONTENT_KEY_MASK).toHaveLength(6);
    const back = String.fromCharCode(
      ...mod.CONTENT_KEY_TABLE.map((c: number, i: number) => c ^ mod.CONTENT_KEY_MASK[i % 6]),
    );
    expect(back).toBe(phrase);
    // a new mask each build
    expect(contentKeyModuleSource(file)).not.toBe(source);
    expect(splitPassphrase("abc", [1, 2, 3, 4, 5, 6]).table).toEqual([96, 96, 96]);
    rmSync(file);
  });

  it.each([
    ["24 characters", "x".repeat(24)],
    ["not a text", 12345],
    ["missing", undefined],
  ])("rejects a pass phrase that is %s", (_, value) => {
    expect(() => readContentPassphrase(settings(value))).toThrow(/contentPassphrase .* 25 characters/);
  });

  it("names the settings file it cannot read", () => {
    expect(() => readContentPassphrase(join(dir, "absent.json"))).toThrow(/absent\.json/);
    rmSync(dir, { recursive: true, force: true });
  });
});
