import { describe, expect, it } from "vitest";
import type { ConnectedMonitor, TemplateLayer } from "../content/model";
import {
  aspectRatioLabel,
  isExclusiveTarget,
  layerBackgroundCss,
  screenTargetLabel,
  VIDEO_PLACEHOLDER_GRADIENT,
} from "./screenTargets";

const monitors: ConnectedMonitor[] = [
  { id: "monitor:0", label: "HDMI-1", width: 1280, height: 720, x: 1920, y: 0, scaleFactor: 1 },
];

describe("aspectRatioLabel", () => {
  it.each([
    [1920, 1080, "16:9"],
    [1366, 768, "683:384"],
    [1024, 768, "4:3"],
    [1400, 1050, "4:3"],
    [1280, 720, "16:9"],
  ])("%i × %i → %s", (w, h, label) => {
    expect(aspectRatioLabel(w, h)).toBe(label);
  });
});

describe("screenTargetLabel", () => {
  it.each([
    ["none", "بدون عرض"],
    ["current-screen", "الشاشة الحالية"],
    ["external-window", "نافذة عائمة"],
    ["remote-screen", "شاشة عن بُعد"],
    ["monitor:0", "HDMI-1"],
    ["monitor:3", "شاشة غير متصلة"],
    ["something-else", "شاشة غير متصلة"],
  ])("%s → %s", (target, label) => {
    expect(screenTargetLabel(target, monitors)).toBe(label);
  });
});

describe("isExclusiveTarget", () => {
  it.each([
    ["none", false],
    ["external-window", false],
    ["current-screen", true],
    ["remote-screen", true],
    ["monitor:0", true],
    ["monitor:12", true],
  ])("%s → %s", (target, exclusive) => {
    expect(isExclusiveTarget(target)).toBe(exclusive);
  });
});

describe("layerBackgroundCss", () => {
  const bg = (patch: Partial<TemplateLayer>): TemplateLayer => ({
    id: "bg",
    type: "background",
    name: "",
    visible: true,
    ...patch,
  });
  it.each<[Partial<TemplateLayer>, string]>([
    [{}, "#000"],
    [{ bgType: "color", bgColor: "#123456" }, "#123456"],
    [{ bgType: "gradient" }, "linear-gradient(135deg, #000, #333)"],
    [{ bgType: "gradient", bgGradientFrom: "#f00", bgGradientTo: "#00f" }, "linear-gradient(135deg, #f00, #00f)"],
    [{ bgType: "image" }, "#111"],
    [{ bgType: "image", bgUrl: "/a b.jpg" }, 'url("/a b.jpg") center/cover no-repeat'],
    [{ bgType: "video", bgUrl: "/v.mp4" }, VIDEO_PLACEHOLDER_GRADIENT],
    [{ bgType: "odd" as never }, "#000"],
  ])("%j", (patch, css) => {
    expect(layerBackgroundCss(bg(patch))).toBe(css);
  });
});
