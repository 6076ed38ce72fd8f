// The live panel's React work per slide step, in a page of jsdom (development React, whose
// Profiler reports the time spent rendering a tree and how often it committed). A 121-slide
// song, one preset live with a three-layer template; 120 steps with the store's next-slide action.
//
//   cd web && npx tsx --import ../tools/content/key-hook.mjs ../bench/live-panel-renders.mts
import { createRequire } from "node:module";

// The packages are the web app's own.
const webRequire = createRequire(new URL("../web/package.json", import.meta.url));
const { JSDOM } = webRequire("jsdom") as typeof import("jsdom");

const dom = new JSDOM("<!doctype html><html><body></body></html>", {
  pretendToBeVisual: true,
  url: "http://localhost/",
});
const w = dom.window as unknown as Window & typeof globalThis;
class Observer {
  observe() {}
  unobserve() {}
  disconnect() {}
  takeRecords() {
    return [];
  }
}
const globals: Record<string, unknown> = {
  window: w,
  document: w.document,
  navigator: w.navigator,
  HTMLElement: w.HTMLElement,
  HTMLButtonElement: w.HTMLButtonElement,
  Element: w.Element,
  Node: w.Node,
  Event: w.Event,
  KeyboardEvent: w.KeyboardEvent,
  MouseEvent: w.MouseEvent,
  getComputedStyle: w.getComputedStyle.bind(w),
  requestAnimationFrame: (cb: FrameRequestCallback) => setTimeout(() => cb(performance.now()), 0),
  cancelAnimationFrame: (id: number) => clearTimeout(id),
  ResizeObserver: Observer,
  IntersectionObserver: Observer,
  IS_REACT_ACT_ENVIRONMENT: true,
};
// Every name of the page's window that Node lacks (element classes, events, …), then ours.
for (const k of Object.getOwnPropertyNames(w)) {
  if (k in globalThis || k.startsWith("_")) continue;
  try {
    Object.defineProperty(globalThis, k, {
      value: (w as unknown as Record<string, unknown>)[k],
      configurable: true,
      writable: true,
    });
  } catch {
    // a getter jsdom keeps to itself
  }
}
for (const [k, v] of Object.entries(globals))
  Object.defineProperty(globalThis, k, { value: v, configurable: true, writable: true });
(w as unknown as Record<string, unknown>).ResizeObserver = Observer;

const React = webRequire("react") as typeof import("react");
const { createRoot } = webRequire("react-dom/client") as typeof import("react-dom/client");
const { act } = React;
const { useAppStore } = await import("../web/content/store");
const { freshStore, manualClock, song } = await import("../web/content/store/store.fixture");
const { LiveControlPanel } = await import("../web/output/live/LiveControlPanel");

freshStore();
// Steps 150 ms apart on the store's clock, as in the program benchmark: none is a repeat.
const clock = manualClock();
const SLIDES = 121;
const STEPS = 120;
const template = {
  id: "tpl",
  name: "قالب",
  defaultImageUrl: "",
  layers: [
    { id: "bg", type: "background", name: "الخلفية", visible: true, bgType: "color", bgColor: "#000" },
    { id: "txt", type: "text", name: "النص", visible: true, isDynamic: true, dynamicSource: "current" },
    { id: "ref", type: "text", name: "المرجع", visible: true, isDynamic: true, dynamicSource: "reference" },
  ],
};
const preset = (id: string) => ({
  id,
  name: id,
  screenTarget: "external-window",
  templateId: "tpl",
  layerVisibility: {},
  isLive: true,
  screenMode: "current",
});
const s0 = song(
  "s1",
  Array.from({ length: SLIDES }, (_, i) => `السطر ${i + 1}`),
);
useAppStore.setState({
  songs: [s0],
  templates: [template],
  outputPresets: [preset("a"), preset("b")],
  activePresetId: "a",
  isLive: true,
} as never);

let commits = 0;
let rendering = 0;
const onRender = (_id: string, _phase: string, actualDuration: number) => {
  commits++;
  rendering += actualDuration;
};
const container = w.document.createElement("div");
w.document.body.append(container);
const root = createRoot(container);
await act(async () => {
  root.render(
    React.createElement(
      React.Profiler,
      { id: "panel", onRender },
      React.createElement(LiveControlPanel, { measure: () => 60 }),
    ),
  );
});
await act(async () => {
  useAppStore.getState().selectSong("s1");
});

const perStep: number[] = [];
commits = 0;
const t0 = rendering;
for (let i = 0; i < STEPS; i++) {
  const before = rendering;
  clock.advance(150);
  await act(async () => {
    useAppStore.getState().nextSlide();
  });
  perStep.push(rendering - before);
}
perStep.sort((a, b) => a - b);
const at = (q: number) => perStep[Math.min(perStep.length - 1, Math.floor(perStep.length * q))].toFixed(2);
console.log(
  `slide steps: ${STEPS}, live slide now ${JSON.stringify(useAppStore.getState().liveSlide?.content ?? null)}`,
);
console.log(`panel commits per step: ${(commits / STEPS).toFixed(2)}`);
console.log(
  `panel render time per step: median ${at(0.5)} ms, p99 ${at(0.99)} ms, total ${(rendering - t0).toFixed(0)} ms`,
);
root.unmount();
process.exit(0);
