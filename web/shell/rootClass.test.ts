// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it } from "vitest";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { installRootClassSubscriber } from "./rootClass";

const st = () => useAppStore.getState();
let uninstall: () => void = () => {};
beforeEach(() => {
  freshStore();
  uninstall = installRootClassSubscriber();
});
afterEach(() => uninstall());

it("theme and text scale are mirrored on the page root, and a reset brings back the dark theme", async () => {
  st().setTheme("stage");
  st().setFontSize("lg");
  expect(document.documentElement.className).toBe("theme-stage font-scale-lg");
  await st().resetPersistedData();
  expect(document.documentElement.className).toBe("theme-dark font-scale-md");
});

it("the class is written at install, and not after the unsubscribe", () => {
  uninstall();
  document.documentElement.className = "";
  useAppStore.setState({ theme: "light", fontSize: "sm" });
  uninstall = installRootClassSubscriber();
  expect(document.documentElement.className).toBe("theme-light font-scale-sm");
  uninstall();
  st().setTheme("stage");
  expect(document.documentElement.className).toBe("theme-light font-scale-sm");
});
