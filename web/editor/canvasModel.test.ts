import { beforeEach, describe, expect, it } from "vitest";
import type { TemplateLayer } from "../content/model";
import { freshStore, song } from "../content/store/store.fixture";
import {
  canvasScales,
  editorCanvas,
  editorFontSize,
  editorLayerText,
  fitZoom,
  measuredTextOf,
  sampleTexts,
  FALLBACK_CURRENT,
} from "./canvasModel";

const store = freshStore();
const text = (more: Partial<TemplateLayer>): TemplateLayer => ({
  id: "t",
  type: "text",
  name: "t",
  visible: true,
  ...more,
});

describe("editor canvas", () => {
  beforeEach(() => {
    freshStore();
  });

  it.each([
    [{ canvasWidth: 1080, canvasHeight: 1920 }, [1080, 1920, 0.5625, 16 / 9, 0.5625]],
    [{ canvasWidth: 1024, canvasHeight: 768 }, [1024, 768, 1024 / 1920, 768 / 1080, 1024 / 1920]],
    [{ screenTarget: "current-screen" }, [1280, 720, 2 / 3, 2 / 3, 2 / 3]],
    [{ screenTarget: "monitor:1" }, [2560, 1440, 4 / 3, 4 / 3, 4 / 3]],
    [{ screenTarget: "monitor:9" }, [1920, 1080, 1, 1, 1]],
  ])("the active preset %o gives W, H, sx, sy, s = %o", (patch, [W, H, sx, sy, sc]) => {
    const s = store.getState();
    store.setState({
      currentMonitorSize: { width: 1280, height: 720 },
      connectedMonitors: [{ id: "monitor:1", label: "B", width: 2560, height: 1440, x: 0, y: 0, scaleFactor: 1 }],
      outputPresets: s.outputPresets.map((p) => (p.id === s.activePresetId ? { ...p, ...patch } : p)),
    });
    const c = editorCanvas(store.getState());
    expect([c.W, c.H]).toEqual([W, H]);
    expect(c.sx).toBeCloseTo(sx, 9);
    expect(c.sy).toBeCloseTo(sy, 9);
    expect(c.s).toBeCloseTo(sc, 9);
  });

  it("zoom fits the area less 16 px, never below 0.05; a collapsed area keeps the zoom", () => {
    expect(fitZoom(976, 1000, 1920, 1080, 0.5)).toBeCloseTo(0.5, 9);
    expect(fitZoom(2000, 556, 1920, 1080, 0.5)).toBeCloseTo(0.5, 9);
    expect(fitZoom(20, 20, 1920, 1080, 0.5)).toBe(0.05);
    expect(fitZoom(0, 600, 1920, 1080, 0.7)).toBe(0.7);
    expect(fitZoom(800, 0, 1920, 1080, 0.7)).toBe(0.7);
    expect(canvasScales(1080, 1920).sy).toBeCloseTo(1.7777, 3);
  });
});

describe("sample texts", () => {
  beforeEach(() => {
    freshStore();
  });

  it.each([
    ["static", text({ staticText: "ثابت" }), "ثابت"],
    ["static without text", text({}), ""],
    ["current without a slide", text({ isDynamic: true }), FALLBACK_CURRENT],
    ["next without a slide", text({ isDynamic: true, dynamicSource: "next" }), "‹ العدد التالي ›"],
    ["previous without a slide", text({ isDynamic: true, dynamicSource: "previous" }), "‹ العدد السابق ›"],
    ["reference without a live slide", text({ isDynamic: true, dynamicSource: "reference" }), "متى 11:1"],
    ["coptic without liturgy", text({ isDynamic: true, liturgyLanguage: "coptic" }), "‹ coptic ›"],
    ["arabic column falls back to the slide", text({ isDynamic: true, liturgyLanguage: "arabic" }), FALLBACK_CURRENT],
  ])("%s", (_, layer, want) => {
    expect(editorLayerText(layer, sampleTexts(store.getState()))).toBe(want);
  });

  it("reads the selected song's neighbours and the liturgy record's columns", () => {
    store.setState({ songs: [song("s1", ["أ", "ب", "ج"])] });
    store.getState().selectSong("s1");
    store.setState({ selectedVirtualIndex: 1, selectedSlideIndex: 1 });
    const t = sampleTexts(store.getState());
    expect([t.previous, t.current, t.next]).toEqual(["أ", "ب", "ج"]);
    store.setState({
      selectedLiturgySlides: [
        { SlideID: 1, Arabic: "عربي", Coptic: "ⲁ", CopticArabic: "", English: "Eng", PartNumber: 1, PartTitle: "" },
      ],
      selectedLiturgySlideIndex: 0,
    });
    const l = sampleTexts(store.getState());
    expect(editorLayerText(text({ isDynamic: true, liturgyLanguage: "english" }), l)).toBe("Eng");
    expect(editorLayerText(text({ isDynamic: true, liturgyLanguage: "copticArabic" }), l)).toBe("‹ copticArabic ›");
    expect(measuredTextOf(text({ isDynamic: true, liturgyLanguage: "copticArabic" }), l)).toBe("");
  });

  it("measures the current text without the stand-in sentence", () => {
    expect(measuredTextOf(text({ isDynamic: true }), sampleTexts(store.getState()))).toBe("");
  });

  it("font size: measured for auto-fit layers when the screen fits, else the fixed size with the screen delta", () => {
    const dyn = text({ id: "d", isDynamic: true, fontSize: 60 });
    const fixed = text({ id: "f", fontSize: 50 });
    expect(editorFontSize(dyn, { d: 133 }, true, 10)).toBe(133);
    expect(editorFontSize(dyn, { d: 133 }, false, 10)).toBe(70);
    expect(editorFontSize(text({ id: "d", isDynamic: true }), {}, true, -70)).toBe(8);
    expect(editorFontSize(fixed, { f: 99 }, true, 10)).toBe(50);
  });
});
