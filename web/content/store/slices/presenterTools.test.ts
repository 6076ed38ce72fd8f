// @vitest-environment jsdom
import { beforeEach, expect, it } from "vitest";
import { useAppStore } from "./index";
import { freshStore } from "./testFixtures";

const st = () => useAppStore.getState();
beforeEach(() => {
  freshStore();
});

it("theme and text scale are mirrored on the page root, and a reset brings back the dark theme", async () => {
  st().setTheme("stage");
  st().setFontSize("lg");
  expect(document.documentElement.className).toBe("theme-stage font-scale-lg");
  await st().resetPersistedData();
  expect(document.documentElement.className).toBe("theme-dark font-scale-md");
});

it("instruction text is stored sanitised", () => {
  st().setInstructionHtml('<b onclick="x()">hi</b><script>alert(1)</script>');
  expect(st().instructionHtml).not.toMatch(/script|onclick/);
  expect(st().instructionHtml).toContain("hi");
});
