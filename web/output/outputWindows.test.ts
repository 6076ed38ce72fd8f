import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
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

const { OutputWindows } = await import("./windowManager");

const preset = (id: string): OutputPreset => ({
  id,
  name: id,
  screenTarget: "external-window",
  templateId: "tpl-dark",
  layerVisibility: {},
  isLive: true,
});
const liveSends = () => bridge.sent.filter((s) => s.event === "live-content").length;

let outputs: InstanceType<typeof OutputWindows>;

beforeEach(() => {
  freshStore();
  outputs = new OutputWindows();
  bridge.sent = [];
  bridge.listened = [];
});
afterEach(() => outputs.stop());

describe("the output windows' start", () => {
  it("one owner: each change sends once however often it is started, events are listened to once, the stop stops it", async () => {
    useAppStore.setState({ outputPresets: [preset("a")] });
    outputs.start();
    outputs.start();
    await Promise.resolve();
    const counts = (event: string) => bridge.listened.filter((e) => e === event).length;
    expect([counts("output-close-requested"), counts("output-key"), counts("output-window-ready")]).toEqual([1, 1, 1]);

    const before = liveSends();
    useAppStore.setState({ timerSeconds: 1 });
    expect(liveSends()).toBe(before + 1);

    outputs.stop();
    useAppStore.setState({ timerSeconds: 2 });
    expect(liveSends()).toBe(before + 1);
    // a stopped service does not start again
    outputs.start();
    useAppStore.setState({ timerSeconds: 3 });
    expect(liveSends()).toBe(before + 1);
  });
});
