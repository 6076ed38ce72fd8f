// Templates and their layers, and the template the editor has open.
import type { StateCreator } from "zustand";
import type { TemplatesFields, TemplatesSlice } from "../types";
import type { Template, TemplateLayer } from "../../model";
import { DEFAULT_TEMPLATE, DESIGN_HEIGHT, DESIGN_WIDTH } from "../defaults";
import * as ids from "../ids";
import { storeClock } from "../services";
import { updateById, type AppState } from "../state";

export function templatesInitial(): TemplatesFields {
  return { templates: [DEFAULT_TEMPLATE], editingTemplateId: null, heldBack: null };
}

function deepCopy<T>(value: T): T {
  return typeof structuredClone === "function" ? structuredClone(value) : (JSON.parse(JSON.stringify(value)) as T);
}

function newLayer(
  kind: string,
  id: string,
  options?: { position?: { x: number; y: number }; shapeKind?: TemplateLayer["shapeKind"] },
): TemplateLayer {
  const at = (x: number, y: number) => ({ x: options?.position?.x ?? x, y: options?.position?.y ?? y });
  switch (kind) {
    case "background":
      return { id, type: "background", visible: true, name: "خلفية جديدة", bgType: "color", bgColor: "#000000" };
    case "text":
      return {
        id,
        type: "text",
        visible: true,
        name: "نص",
        isDynamic: false,
        staticText: "نص جديد",
        textAlign: "center",
        fontWeight: "normal",
        color: "#ffffff",
        fontSize: 60,
        ...at(96, 400),
        w: 1728,
        h: 280,
      };
    case "shape": {
      const shapeKind = options?.shapeKind ?? "circle";
      const line = shapeKind === "line";
      const w = line ? 600 : 400;
      const h = line ? 12 : 400;
      return {
        id,
        type: "shape",
        visible: true,
        shapeKind,
        name: line ? "خط" : shapeKind === "triangle" ? "مثلث" : "دائرة",
        fill: "#ffffff",
        strokeColor: "#000000",
        strokeWidth: 0,
        opacity: 100,
        rotation: 0,
        ...at((DESIGN_WIDTH - w) / 2, (DESIGN_HEIGHT - h) / 2),
        w,
        h,
      };
    }
    case "video":
      return {
        id,
        type: "video",
        visible: true,
        name: "فيديو",
        videoUrl: "",
        videoFit: "cover",
        videoLoop: true,
        videoMuted: true,
        videoOpacity: 100,
        rotation: 0,
        ...at(640, 360),
        w: 640,
        h: 360,
      };
    default:
      return {
        id,
        type: "image",
        visible: true,
        name: "صورة",
        imageOpacity: 100,
        imageFit: "contain",
        ...at(760, 340),
        w: 400,
        h: 400,
      };
  }
}

function newTemplate(id: string): Template {
  return {
    id,
    name: "قالب جديد",
    defaultImageUrl: "/assets/background-videos/loop1.mp4",
    layers: [
      {
        id: `bg-${id}`,
        type: "background",
        name: "الخلفية",
        visible: true,
        bgType: "video",
        bgUrl: "/assets/background-videos/loop1.mp4",
      },
      {
        id: `txt-${id}`,
        type: "text",
        name: "نص الآية",
        visible: true,
        isDynamic: true,
        dynamicSource: "current",
        textAlign: "center",
        fontWeight: "bold",
        color: "#ffffff",
        fontSize: 72,
        x: 96,
        y: 220,
        w: 1728,
        h: 640,
      },
    ],
  };
}

export const createTemplatesSlice: StateCreator<AppState, [], [], TemplatesSlice> = (set, get) => {
  const patchTemplate = (id: string, fn: (t: Template) => Template) => {
    const list = get().templates;
    const next = updateById(list, id, fn);
    if (next !== list) set({ templates: next });
  };
  const patchLayers = (templateId: string, fn: (layers: TemplateLayer[]) => TemplateLayer[]) => {
    patchTemplate(templateId, (t) => {
      const layers = fn(t.layers);
      return layers === t.layers ? t : { ...t, layers };
    });
  };
  const duplicateLayer = (templateId: string, layerId: string, offset: number, suffix: number): string => {
    const id = ids.layerId(storeClock.now(), suffix);
    patchLayers(templateId, (layers) => {
      const i = layers.findIndex((l) => l.id === layerId);
      if (i < 0) return layers;
      const source = layers[i];
      const copy: TemplateLayer = {
        ...deepCopy(source),
        id,
        name: `${source.name} نسخة`,
        x: (source.x ?? 0) + offset,
        y: (source.y ?? 0) + offset,
      };
      return [...layers.slice(0, i), copy, ...layers.slice(i)];
    });
    return id;
  };
  const swapLayer = (templateId: string, layerId: string, by: -1 | 1) => {
    patchLayers(templateId, (layers) => {
      const i = layers.findIndex((l) => l.id === layerId);
      const j = i + by;
      if (i < 0 || j < 0 || j >= layers.length) return layers;
      const out = layers.slice();
      [out[i], out[j]] = [out[j], out[i]];
      return out;
    });
  };
  const layerFontSize = (size: number) => Math.max(8, size);

  return {
    ...templatesInitial(),

    setEditingTemplate(id) {
      set({ editingTemplateId: id });
    },
    holdBackActiveScene(why) {
      set({ heldBack: { why, presetId: null, templateId: null } });
    },
    pinHeldBack() {
      const s = get();
      if (!s.heldBack || s.heldBack.presetId !== null) return;
      const preset = s.outputPresets.find((p) => p.id === s.activePresetId);
      set({ heldBack: { ...s.heldBack, presetId: preset?.id ?? null, templateId: preset?.templateId || null } });
    },
    addTemplate() {
      const s = get();
      const id = ids.templateId(storeClock.now());
      set({
        templates: [...s.templates, newTemplate(id)],
        editingTemplateId: id,
        outputPresets: updateById(s.outputPresets, s.activePresetId, (p) => ({
          ...p,
          templateId: id,
          layerVisibility: {},
        })),
      });
    },
    updateTemplate(id, patch) {
      patchTemplate(id, (t) => ({ ...t, ...patch }));
    },
    deleteTemplate(id) {
      const s = get();
      if (!s.templates.some((t) => t.id === id)) return;
      set({
        templates: s.templates.filter((t) => t.id !== id),
        outputPresets: s.outputPresets.some((p) => p.templateId === id)
          ? s.outputPresets.map((p) => (p.templateId === id ? { ...p, templateId: null, layerVisibility: {} } : p))
          : s.outputPresets,
      });
    },
    addTemplateLayer(templateId, kind, options) {
      const id = ids.layerId(storeClock.now(), 4);
      patchLayers(templateId, (layers) => [newLayer(kind, id, options), ...layers]);
      return id;
    },
    updateTemplateLayer(templateId, layerId, patch) {
      patchLayers(templateId, (layers) => updateById(layers, layerId, (l) => ({ ...l, ...patch })));
    },
    deleteTemplateLayer(templateId, layerId) {
      patchLayers(templateId, (layers) =>
        layers.some((l) => l.id === layerId) ? layers.filter((l) => l.id !== layerId) : layers,
      );
    },
    deleteTemplateLayers(templateId, layerIds) {
      const gone = new Set(layerIds);
      patchLayers(templateId, (layers) =>
        layers.some((l) => gone.has(l.id)) ? layers.filter((l) => !gone.has(l.id)) : layers,
      );
    },
    reorderTemplateLayers(templateId, layers) {
      patchLayers(templateId, () => layers);
    },
    duplicateTemplateLayer(templateId, layerId, offset = 24) {
      return duplicateLayer(templateId, layerId, offset, 4);
    },
    duplicateTemplateLayers(templateId, layerIds, offset = 24) {
      const made: string[] = [];
      for (const layerId of layerIds) {
        const template = get().templates.find((t) => t.id === templateId);
        if (!template || !template.layers.some((l) => l.id === layerId)) continue;
        made.push(duplicateLayer(templateId, layerId, offset, 5));
      }
      return made;
    },
    bringLayerForward(templateId, layerId) {
      swapLayer(templateId, layerId, -1);
    },
    sendLayerBackward(templateId, layerId) {
      swapLayer(templateId, layerId, 1);
    },
    bumpTemplateFontSize(templateId, delta) {
      patchLayers(templateId, (layers) =>
        layers.map((l) =>
          l.type === "text" && l.isDynamic ? { ...l, fontSize: layerFontSize((l.fontSize ?? 72) + delta) } : l,
        ),
      );
    },
    setTemplateLayerFontSize(templateId, layerId, px) {
      patchLayers(templateId, (layers) => updateById(layers, layerId, (l) => ({ ...l, fontSize: layerFontSize(px) })));
    },
  };
};
