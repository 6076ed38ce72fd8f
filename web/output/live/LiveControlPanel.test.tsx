// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { OutputPreset, Template } from "../../content/model";
import { useAppStore } from "../../content/store";
import { freshStore, song } from "../../content/store/store.fixture";
import { measureAutoFitSize } from "../../render/fitText";
import { LiveControlPanel } from "./LiveControlPanel";
import { templateUseLine } from "./SettingsSection";

vi.mock("../../render/fitText", async (original) => ({
  ...(await original<typeof import("../../render/fitText")>()),
  measureAutoFitSize: vi.fn(() => 50),
}));

const template = (id: string, patch: Partial<Template> = {}): Template => ({
  id,
  name: `قالب ${id}`,
  defaultImageUrl: "",
  layers: [
    { id: "bg", type: "background", name: "الخلفية", visible: true, bgType: "color", bgColor: "#000" },
    { id: "txt", type: "text", name: "النص", visible: true, isDynamic: true, dynamicSource: "current" },
    { id: "ref", type: "text", name: "المرجع", visible: true, isDynamic: true, dynamicSource: "reference" },
    {
      id: "fixed",
      type: "text",
      name: "ثابت",
      visible: true,
      isDynamic: false,
      staticText: "مرحبا",
      fontAutoScale: true,
    },
  ],
  ...patch,
});
const preset = (id: string, patch: Partial<OutputPreset> = {}): OutputPreset => ({
  id,
  name: id,
  screenTarget: "external-window",
  templateId: "tpl-a",
  layerVisibility: {},
  isLive: false,
  screenMode: "current",
  ...patch,
});

function setup(presets: OutputPreset[], extra: Record<string, unknown> = {}) {
  useAppStore.setState({
    outputPresets: presets,
    activePresetId: presets[0]?.id ?? "none",
    templates: [template("tpl-a"), template("tpl-b", { defaultImageUrl: "/bg.jpg" })],
    ...extra,
  });
}
const state = () => useAppStore.getState();
const active = () => state().outputPresets.find((p) => p.id === state().activePresetId)!;
const renderPanel = async () => {
  let view!: ReturnType<typeof render>;
  await act(async () => {
    view = render(<LiveControlPanel />);
  });
  return view;
};
const click = async (el: Element) => {
  await act(async () => {
    fireEvent.click(el);
  });
};

beforeEach(() => {
  freshStore();
  class RO {
    observe() {}
    disconnect() {}
  }
  vi.stubGlobal("ResizeObserver", RO);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.mocked(measureAutoFitSize).mockClear();
});

describe("target and go-live", () => {
  it("while live the target cannot be changed and the go-live button stops at once", async () => {
    setup([preset("a", { isLive: true })], { isLive: true });
    await renderPanel();
    expect(screen.getByTestId("screen-target-button")).toHaveProperty("disabled", true);
    const go = screen.getByTestId("go-live");
    expect(go.textContent).toContain("إيقاف البث");
    await click(go);
    expect(active().isLive).toBe(false);
    expect(screen.getByTestId("go-live").textContent).toContain("بث الشاشة");
  });

  it("go-live on a preset aimed at nothing opens the target menu instead", async () => {
    setup([preset("a", { screenTarget: "none" })]);
    await renderPanel();
    await click(screen.getByTestId("go-live"));
    expect(active().isLive).toBe(false);
    expect(screen.getByRole("menu").textContent).toContain("لا توجد شاشات إضافية");
    expect(screen.getAllByRole("menuitem").map((b) => b.textContent?.replace(/\s+/g, " ").trim())).toEqual([
      "بدون عرض",
      "الشاشة الحالية",
      "نافذة عائمة",
      "شاشة عن بُعدتلفزيون أو بروجكتور — عبر الإنترنت من أي جهاز",
    ]);
  });

  it("an exclusive screen used by another preset is disabled and marked", async () => {
    setup([preset("a"), preset("b", { screenTarget: "current-screen" })]);
    await renderPanel();
    await click(screen.getByTestId("screen-target-button"));
    const current = screen.getAllByRole("menuitem")[1];
    expect(current).toHaveProperty("disabled", true);
    expect(current.textContent).toContain("مستخدم");
    expect(screen.getAllByRole("menuitem")[2]).toHaveProperty("disabled", false);
  });

  it("choosing the current screen takes the console monitor's size and locks the canvas badge", async () => {
    setup([preset("a")], { currentMonitorSize: { width: 1366, height: 768 } });
    await renderPanel();
    expect(screen.getByTestId("canvas-badge").tagName).toBe("BUTTON");
    await click(screen.getByTestId("screen-target-button"));
    await click(screen.getAllByRole("menuitem")[1]);
    expect(active()).toMatchObject({ screenTarget: "current-screen", canvasWidth: 1366, canvasHeight: 768 });
    const badge = screen.getByTestId("canvas-badge");
    expect(badge.tagName).toBe("SPAN");
    expect(badge.textContent).toBe("683:384");
  });

  it("the canvas menu sets the preset's canvas size", async () => {
    setup([preset("a")]);
    await renderPanel();
    await click(screen.getByTestId("canvas-badge"));
    await click(screen.getByText("1024×768 — XGA (4:3)"));
    expect(active()).toMatchObject({ canvasWidth: 1024, canvasHeight: 768 });
    expect(screen.getByTestId("canvas-badge").textContent).toBe("4:3");
  });

  it("without an active preset the controls are disabled and the target reads —", async () => {
    setup([preset("a")], { activePresetId: "gone" });
    await renderPanel();
    expect(screen.getByTestId("go-live")).toHaveProperty("disabled", true);
    expect(screen.getByTestId("screen-target-button").textContent).toContain("—");
    expect(screen.getByRole("button", { name: "تكبير الخط" })).toHaveProperty("disabled", true);
  });
});

describe("templates", () => {
  it("a chosen template resets the preset's layer overrides", async () => {
    setup([preset("a", { layerVisibility: { txt: false } })]);
    await renderPanel();
    await click(screen.getByTestId("template-picker"));
    await click(screen.getByText("قالب tpl-b"));
    expect(active()).toMatchObject({ templateId: "tpl-b", layerVisibility: {} });
  });

  it.each([
    [1, "مستخدم في مشهد واحد — سيصبح بدون قالب"],
    [5, "مستخدم في 5 مشاهد — سيصبح بدون قالب"],
  ])("the delete question of a template used by %i presets", async (n, line) => {
    expect(templateUseLine(n)).toBe(line);
    setup(Array.from({ length: n }, (_, i) => preset(`p${i}`)));
    await renderPanel();
    await click(screen.getByTestId("template-picker"));
    await click(screen.getAllByRole("button", { name: "حذف القالب" })[0]);
    const question = screen.getByRole("alertdialog");
    expect(question.textContent).toContain("حذف «قالب tpl-a»؟");
    expect(question.textContent).toContain(line);
    await click(screen.getByRole("button", { name: "حذف" }));
    expect(state().templates.map((t) => t.id)).toEqual(["tpl-b"]);
    expect(state().outputPresets.every((p) => p.templateId === null)).toBe(true);
  });

  it.each([
    ["tpl-a", true],
    ["tpl-b", false],
  ])("default mode with %s: the red note shows only without a default image", async (templateId, red) => {
    setup([preset("a", { templateId, screenMode: "default" })]);
    await renderPanel();
    expect(screen.getByTestId("mode-note").textContent).toBe("ما تراه هنا لا يطابق ما يُعرض على الشاشة");
    expect(screen.queryByTestId("default-image-note") !== null).toBe(red);
  });
});

describe("auto-fit", () => {
  const withSlide = {
    songs: [song("s1", ["سطر أول\nسطر ثان", "الثانية"])],
    selectedSongId: "s1",
    selectedSlideIndex: 0,
    selectedVirtualIndex: 0,
  };
  // The preview draws once its box has a width; the measure is the text's length.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 320, 180));
    vi.mocked(measureAutoFitSize).mockImplementation((text: string) => text.length);
  });
  afterEach(() => {
    vi.mocked(HTMLElement.prototype.getBoundingClientRect).mockRestore();
  });
  const sizeOf = (id: string) =>
    screen.getByTestId("output-preview").querySelector<HTMLElement>(`[data-layer-id=${id}]`)?.style.fontSize;

  it("the preview measures every auto-fit layer with text for the text it shows", async () => {
    setup([preset("a")], {
      ...withSlide,
      liveSlide: { id: "s1-v0-0", content: "سطر أول\nسطر ثان", reference: "مز 1:1" },
    });
    await renderPanel();
    expect([sizeOf("txt"), sizeOf("ref"), sizeOf("fixed")]).toEqual(
      ["سطر أول\nسطر ثان".length, "مز 1:1".length, 5].map((n) => `${n}px`),
    );
  });

  it.each([
    ["switching auto-fit off", "الخط التلقائي", 72],
    ["enlarging the font", "تكبير الخط", 76],
    ["reducing the font", "تصغير الخط", 68],
  ])("%s draws the layer's own size at once", async (_what, button, size) => {
    setup([preset("a", { fontAutoScale: true })], withSlide);
    await renderPanel();
    expect(sizeOf("txt")).toBe(`${"سطر أول\nسطر ثان".length}px`);
    await click(screen.getByRole("button", { name: button }));
    expect(sizeOf("txt")).toBe(`${size}px`);
  });

  it("without a template nothing is measured or drawn", async () => {
    setup([preset("a", { templateId: null })], withSlide);
    await renderPanel();
    expect(screen.getByTestId("output-preview").querySelector("[data-layer-id]")).toBeNull();
    expect(vi.mocked(measureAutoFitSize)).not.toHaveBeenCalled();
    expect(screen.getByText("لا يوجد قالب محدد")).toBeTruthy();
  });
});

describe("footer", () => {
  it("with no song selected both sides read — and both buttons are disabled", async () => {
    setup([preset("a")]);
    await renderPanel();
    expect(screen.getByTestId("slide-counter").textContent).toBe("الشريحة — / —");
    expect(screen.getByRole("button", { name: "الشريحة السابقة" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "الشريحة التالية" })).toHaveProperty("disabled", true);
  });

  it("counts the virtual slides of the selected song", async () => {
    setup([preset("a")], {
      songs: [song("s1", ["a", "b", "c"])],
      selectedSongId: "s1",
      selectedSlideIndex: 2,
      selectedVirtualIndex: 2,
    });
    await renderPanel();
    expect(screen.getByTestId("slide-counter").textContent).toBe("الشريحة 3 / 3");
    expect(screen.getByRole("button", { name: "الشريحة التالية" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "الشريحة السابقة" })).toHaveProperty("disabled", false);
  });
});
