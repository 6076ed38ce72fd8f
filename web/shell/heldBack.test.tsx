// @vitest-environment jsdom
// The console started after its page was lost drawing its scene: what it holds back, what it
// still draws, what it says, and the ways on.
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { MotionGlobalConfig } from "framer-motion";
import type { OutputPreset, Template } from "../content/model";
import { LoadSettled } from "../content/persistence/load";
import { presetTemplateOf, shownTemplateOf, useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { presetParts, sharedParts } from "../render/onAir";
import { OutputPreview } from "../output/live/OutputPreview";
import { previewPropsOf } from "../output/live/panelModel";
import { consoleNav, startHeldBack } from "./heldBackStart";
import { DRAW_WHOLE, LossNotices, OPEN_IN_EDITOR } from "./LossNotices";
import { TemplateEditor } from "../editor/TemplateEditor";
import { layer } from "../content/templates.fixture";

const sent = vi.hoisted(() => [] as { target: string; event: string }[]);
vi.mock("../host/bridge", async (original) => ({
  ...(await original<typeof import("../host/bridge")>()),
  emitTo: async (target: string, event: string) => void sent.push({ target, event }),
}));

const HEAVY: Template = {
  id: "tpl-heavy",
  name: "الصليب الكبير",
  defaultImageUrl: "/media/default.png",
  layers: [
    layer("txt-main", { type: "text", isDynamic: true, x: 0, y: 600, w: 1920, h: 300 }),
    layer("pic", { type: "image", imageUrl: "/media/huge.png", x: 0, y: 0, w: 800, h: 500 }),
    layer("film", { type: "video", videoUrl: "/media/film.mp4", x: 900, y: 0, w: 800, h: 500 }),
    layer("bg", { type: "background", bgType: "video", bgUrl: "/media/bg.mp4" }),
  ],
};
const PLAIN: Template = {
  id: "tpl-plain",
  name: "سادة",
  defaultImageUrl: "",
  layers: [
    layer("txt-main", { type: "text", isDynamic: true }),
    layer("pic2", { type: "image", imageUrl: "/media/small.png", x: 0, y: 0, w: 100, h: 100 }),
  ],
};
const preset = (id: string, name: string, templateId: string, extra: Partial<OutputPreset> = {}): OutputPreset => ({
  ...useAppStore.getState().outputPresets[0],
  id,
  name,
  templateId,
  isLive: false,
  ...extra,
});

const st = () => useAppStore.getState();
// The files as read: the active scene draws the heavy template.
function filesRead() {
  useAppStore.setState({
    templates: [HEAVY, PLAIN],
    outputPresets: [preset("pr-main", "القاعة", HEAVY.id), preset("pr-side", "الجانبية", PLAIN.id)],
    activePresetId: "pr-main",
  });
}
const place = (search: string) => ({ pathname: "/index.html", search, hash: "" });
const history = () => ({ state: null, replaceState: vi.fn() });

function preview() {
  const s = st();
  const view = render(
    <OutputPreview
      {...previewPropsOf(
        s,
        s.outputPresets.find((p) => p.id === s.activePresetId)!,
      )}
    />,
  );
  return {
    pictures: [...view.container.querySelectorAll("img")].map((i) => i.getAttribute("src")),
    videos: view.container.querySelectorAll("video").length,
    placeholders: [...view.container.querySelectorAll("[data-image-placeholder]")].map((e) =>
      e.getAttribute("data-image-placeholder"),
    ),
    text: view.container.querySelector('[data-layer-id="txt-main"]') !== null,
  };
}

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
  // the preview draws at its box's width
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ width: 480, height: 270 } as DOMRect);
});
beforeEach(() => {
  freshStore();
  sent.length = 0;
});
afterEach(cleanup);

describe("the console's start held back", () => {
  it.each([
    ["?heldBack=memory", "memory"],
    ["?heldBack=crash&x=1", "crash"],
    ["?heldBack=stopped", "stopped"],
  ] as const)("%s holds the active scene back and leaves the address whole", (search, why) => {
    const h = history();
    expect(startHeldBack(place(search), h, new LoadSettled())).toBe(true);
    expect(st().heldBack).toEqual({ why, presetId: null, templateId: null });
    expect(h.replaceState).toHaveBeenCalledWith(null, "", search.includes("x=1") ? "/index.html?x=1" : "/index.html");
  });

  it.each(["", "?heldBack=", "?heldBack=other", "?outputMode=1"])("%s starts whole", (search) => {
    const h = history();
    expect(startHeldBack(place(search), h, new LoadSettled())).toBe(false);
    expect(st().heldBack).toBeNull();
    expect(h.replaceState).not.toHaveBeenCalled();
  });

  it("draws the active scene without its pictures and videos before and after the files are read", () => {
    const settled = new LoadSettled();
    startHeldBack(place("?heldBack=memory"), history(), settled);
    // Whatever the files make the active scene, it is held from the first render on.
    filesRead();
    expect(st().heldBack?.presetId).toBeNull();
    expect(preview()).toEqual({ pictures: [], videos: 0, placeholders: ["pic"], text: true });
    cleanup();
    act(() => settled.settle());
    expect(st().heldBack).toEqual({ why: "memory", presetId: "pr-main", templateId: HEAVY.id });
    expect(preview()).toEqual({ pictures: [], videos: 0, placeholders: ["pic"], text: true });
    // The slide tiles and the other drawings ask the same question.
    expect(
      shownTemplateOf(st(), st().outputPresets[0])?.layers.map((l) => l.imageUrl ?? l.videoUrl ?? l.bgUrl),
    ).toEqual([undefined, "", "", ""]);
  });

  it("the same start whole draws them", () => {
    filesRead();
    expect(preview()).toEqual({ pictures: ["/media/huge.png"], videos: 2, placeholders: [], text: true });
  });

  it("another scene is drawn whole; the held one stays held; nothing of the template itself changes", () => {
    startHeldBack(place("?heldBack=crash"), history(), new LoadSettled());
    filesRead();
    st().pinHeldBack();
    const before = JSON.stringify(st().templates);
    act(() => st().setActivePreset("pr-side"));
    expect(preview().pictures).toEqual(["/media/small.png"]);
    expect(shownTemplateOf(st(), st().outputPresets[0])?.layers[1].imageUrl).toBe("");
    // The outputs are sent the template itself: the projector is a page of its own.
    expect(presetTemplateOf(st(), st().outputPresets[0])).toBe(HEAVY);
    expect(presetParts(st(), st().outputPresets[0], sharedParts(st())).template).toBe(HEAVY);
    expect(JSON.stringify(st().templates)).toBe(before);
  });
});

describe("the template held back in the editor", () => {
  // Renders the whole editor: generous on a crowded machine.
  it(
    "is drawn with placeholders in its pictures' places; a layer removed there is removed from the template itself",
    { timeout: 60_000 },
    () => {
      startHeldBack(place("?heldBack=memory"), history(), new LoadSettled());
      filesRead();
      st().pinHeldBack();
      st().setEditingTemplate(HEAVY.id);
      const view = render(<TemplateEditor />);
      const canvas = view.container.ownerDocument.querySelector("[data-editor-canvas]")!;
      expect([...canvas.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual([]);
      expect(canvas.querySelectorAll("video")).toHaveLength(0);
      expect(canvas.querySelectorAll("[data-image-placeholder]")).toHaveLength(1);
      act(() => st().deleteTemplateLayer(HEAVY.id, "pic"));
      const kept = st().templates.find((t) => t.id === HEAVY.id)!;
      // The rest keeps its addresses: only the operator's removal changed it.
      expect(kept.layers.map((l) => [l.id, l.videoUrl ?? l.bgUrl ?? null])).toEqual([
        ["txt-main", null],
        ["film", "/media/film.mp4"],
        ["bg", "/media/bg.mp4"],
      ]);
      expect(kept.defaultImageUrl).toBe("/media/default.png");
    },
  );
});

describe("what the console says", () => {
  it("names the scene, the template and why, opens the template in the editor, or draws it whole again", () => {
    const whole = vi.spyOn(consoleNav, "drawWhole").mockImplementation(() => {});
    startHeldBack(place("?heldBack=memory"), history(), new LoadSettled());
    filesRead();
    // Unnamed until the files are read: nothing said yet.
    const view = render(<LossNotices />);
    expect(view.container.innerHTML).toBe("");
    act(() => st().pinHeldBack());
    const notice = view.getByTestId("held-back-notice");
    expect(notice.textContent).toContain("المشهد «القاعة»");
    expect(notice.textContent).toContain("نفدت ذاكرة الواجهة");
    expect(notice.textContent).toContain("قالب «الصليب الكبير»");
    fireEvent.click(view.getByText(OPEN_IN_EDITOR));
    expect(st().editingTemplateId).toBe(HEAVY.id);
    fireEvent.click(view.getByText(DRAW_WHOLE));
    expect(whole).toHaveBeenCalledTimes(1);
  });

  it("names each live output opened again without its pictures, until it starts whole again", () => {
    filesRead();
    act(() => st().updateOutputPreset("pr-side", { isLive: true }));
    const view = render(<LossNotices />);
    expect(view.queryByTestId("reduced-output-notice")).toBeNull();
    act(() => st().setOutputReduced("pr-side", true));
    const notice = view.getByTestId("reduced-output-notice");
    expect(notice.textContent).toContain("المشهد «الجانبية»");
    expect(notice.textContent).toContain("قالب «سادة»");
    expect(view.queryByTestId("held-back-notice")).toBeNull();
    fireEvent.click(view.getByText(DRAW_WHOLE));
    expect(sent).toEqual([{ target: "output-pr-side", event: "output-whole" }]);
    act(() => st().setOutputReduced("pr-side", false));
    expect(view.queryByTestId("reduced-output-notice")).toBeNull();
  });
});
