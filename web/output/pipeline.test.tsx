// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import type { OutputPreset } from "../content/model";
import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";

const bridge = vi.hoisted(() => ({
  sent: [] as { label: string; event: string }[],
  listened: [] as string[],
}));

vi.mock("../host/bridge", async (orig) => ({
  ...(await orig<typeof import("../host/bridge")>()),
  hostPresent: () => false,
  invoke: async () => null,
  async emitTo(label: string, event: string) {
    bridge.sent.push({ label, event });
  },
  async listen(event: string) {
    bridge.listened.push(event);
    return () => {};
  },
}));

const { useOutputWindows } = await import("./pipeline");
const { resetOutputWindowStateForTest } = await import("./windowManager");

const preset = (id: string): OutputPreset => ({
  id,
  name: id,
  screenTarget: "external-window",
  templateId: "tpl-dark",
  layerVisibility: {},
  isLive: true,
});
const liveSends = () => bridge.sent.filter((s) => s.event === "live-content").length;

beforeEach(() => {
  freshStore();
  resetOutputWindowStateForTest();
  bridge.sent = [];
  bridge.listened = [];
});
afterEach(() => resetOutputWindowStateForTest());

describe("useOutputWindows", () => {
  it("one owner: each change sends once however often the console renders, events are listened to once, unmount stops it", async () => {
    useAppStore.setState({ outputPresets: [preset("a")] });
    const view = renderHook(() => useOutputWindows());
    view.rerender();
    view.rerender();
    await Promise.resolve();
    const counts = (event: string) => bridge.listened.filter((e) => e === event).length;
    expect([counts("output-close-requested"), counts("output-key"), counts("output-window-ready")]).toEqual([1, 1, 1]);

    const before = liveSends();
    useAppStore.setState({ timerSeconds: 1 });
    expect(liveSends()).toBe(before + 1);

    view.unmount();
    useAppStore.setState({ timerSeconds: 2 });
    expect(liveSends()).toBe(before + 1);
  });
});
