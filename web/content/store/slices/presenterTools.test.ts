// @vitest-environment jsdom
import { beforeEach, expect, it } from "vitest";
import { useAppStore } from "../index";
import { freshStore } from "../testFixtures";

const st = () => useAppStore.getState();
beforeEach(() => {
  freshStore();
});

it("instruction text is stored sanitised", () => {
  st().setInstructionHtml('<b onclick="x()">hi</b><script>alert(1)</script>');
  expect(st().instructionHtml).not.toMatch(/script|onclick/);
  expect(st().instructionHtml).toContain("hi");
});
