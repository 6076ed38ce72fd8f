// Output presets (where and how each output shows the live content) and the monitors the host
// reports.
import type { StateCreator } from "zustand";
import type { PresetsFields, PresetsSlice, ScreenTargetRule } from "../types";
import type { Monitor } from "../../../host/windows";
import type { ConnectedMonitor, OutputPreset, Template } from "../../model";
import {
  boundFontDelta,
  DEFAULT_PRESET,
  DEFAULT_PRESET_ID,
  DESIGN_HEIGHT,
  DESIGN_WIDTH,
  normalizeTransitionType,
} from "../defaults";
import { canvasSizeFor, isMonitorTarget, reaimedTargets, REMOTE_SCREEN_TARGET } from "../../targets";
import { withoutPicturesAndVideos } from "../../heldBack";
import * as ids from "../ids";
import { storeClock, storeServices } from "../services";
import { updateById, type AppState } from "../state";

export const ASK_STOP_LIVE_EVENT = "ask-stop-live";

/** The live control panel's rule. */
export const PANEL_SCREEN_TARGET_RULE: ScreenTargetRule = { currentScreenCanvas: true, remoteFromOthers: false };
/** The simple layout's rule. */
export const SIMPLE_SCREEN_TARGET_RULE: ScreenTargetRule = { currentScreenCanvas: false, remoteFromOthers: true };

/**
 * The active preset: the one `activePresetId` names, else none. A missing one never means "the
 * first": the store keeps the id on a preset whenever there is one, and no screen should show
 * another preset's work when it does not.
 */
export function activePresetOf(s: Pick<AppState, "outputPresets" | "activePresetId">): OutputPreset | null {
  return s.outputPresets.find((p) => p.id === s.activePresetId) ?? null;
}

/** The template a preset shows: the one its `templateId` names, else none. */
export function presetTemplateOf(
  s: Pick<AppState, "templates">,
  preset: Pick<OutputPreset, "templateId"> | null | undefined,
): Template | null {
  return (preset?.templateId && s.templates.find((t) => t.id === preset.templateId)) || null;
}

/** The template the console holds back (see `heldBack`), or none. */
export function heldBackTemplateIdOf(
  s: Pick<AppState, "heldBack" | "outputPresets" | "activePresetId">,
): string | null {
  const held = s.heldBack;
  if (!held) return null;
  if (held.presetId === null) return activePresetOf(s)?.templateId || null;
  return held.templateId;
}

/**
 * A template as the console draws it: without its pictures and videos while it is held back. What
 * the outputs are sent is the template itself (`presetTemplateOf`): they are pages of their own.
 */
export function shownTemplate(
  s: Pick<AppState, "heldBack" | "outputPresets" | "activePresetId">,
  template: Template | null,
): Template | null {
  return template && template.id === heldBackTemplateIdOf(s) ? withoutPicturesAndVideos(template) : template;
}

/** The template the console draws for a preset. */
export function shownTemplateOf(
  s: Pick<AppState, "templates" | "heldBack" | "outputPresets" | "activePresetId">,
  preset: Pick<OutputPreset, "templateId"> | null | undefined,
): Template | null {
  return shownTemplate(s, presetTemplateOf(s, preset));
}

/** The active preset's canvas (the payload's rule); the design size without one. */
export function activeCanvasOf(
  s: Pick<AppState, "outputPresets" | "activePresetId" | "connectedMonitors" | "currentMonitorSize">,
): { width: number; height: number } {
  const preset = activePresetOf(s);
  return preset
    ? canvasSizeFor(preset, s.connectedMonitors, s.currentMonitorSize)
    : { width: DESIGN_WIDTH, height: DESIGN_HEIGHT };
}

export function presetsInitial(): PresetsFields {
  return {
    outputPresets: [DEFAULT_PRESET],
    activePresetId: DEFAULT_PRESET_ID,
    connectedMonitors: [],
    currentMonitorSize: null,
    reducedOutputs: [],
  };
}

function logicalSize(m: Monitor): { width: number; height: number } {
  const scale = m.scaleFactor || 1;
  return { width: Math.round(m.size.width / scale), height: Math.round(m.size.height / scale) };
}

/**
 * A zustand slice is one creator: its actions share set and get, and the preset patch several of
 * them make closes over them. The monitors' re-aiming is decided by `reaimedTargets` (targets.ts);
 * the action only reads the host, applies the answer and takes off air what lost its monitor.
 */
export const createPresetsSlice: StateCreator<AppState, [], [], PresetsSlice> = (set, get) => {
  const patchPreset = (id: string, fn: (p: OutputPreset) => OutputPreset) => {
    const list = get().outputPresets;
    const next = updateById(list, id, fn);
    if (next !== list) set({ outputPresets: next });
  };

  return {
    ...presetsInitial(),

    setPresetTransition(presetId, t) {
      patchPreset(presetId, (p) => ({ ...p, transitionType: normalizeTransitionType(t) }));
    },
    addOutputPreset() {
      const s = get();
      const id = ids.presetId(storeClock.now());
      const preset: OutputPreset = {
        id,
        name: "إعداد جديد",
        // Only one preset may hold the console's own screen.
        screenTarget: s.outputPresets.some((p) => p.screenTarget === "current-screen") ? "none" : "current-screen",
        screenMode: "current",
        templateId: null,
        layerVisibility: {},
        isLive: false,
      };
      set({ outputPresets: [...s.outputPresets, preset], activePresetId: id });
    },
    removeOutputPreset(id) {
      const s = get();
      if (s.outputPresets.length <= 1 || !s.outputPresets.some((p) => p.id === id)) return;
      const outputPresets = s.outputPresets.filter((p) => p.id !== id);
      const anyLive = outputPresets.some((p) => p.isLive);
      set({
        outputPresets,
        activePresetId: s.activePresetId === id ? outputPresets[0].id : s.activePresetId,
        isLive: anyLive,
        liveSessionStartTime: anyLive ? s.liveSessionStartTime : null,
      });
    },
    renameOutputPreset(id, name) {
      patchPreset(id, (p) => ({ ...p, name }));
    },
    setOutputReduced(id, reduced) {
      const list = get().reducedOutputs;
      if (list.includes(id) === reduced) return;
      set({ reducedOutputs: reduced ? [...list, id] : list.filter((x) => x !== id) });
    },
    setActivePreset(id) {
      set({ activePresetId: id });
    },
    updateOutputPreset(id, patch) {
      patchPreset(id, (p) => ({ ...p, ...patch }));
    },
    async setPresetScreenTarget(id, target, rule) {
      if (target === "current-screen" && rule.currentScreenCanvas) {
        await get().refreshCurrentMonitorSize();
        const size = get().currentMonitorSize;
        get().updateOutputPreset(id, {
          screenTarget: target,
          canvasWidth: size?.width ?? DESIGN_WIDTH,
          canvasHeight: size?.height ?? DESIGN_HEIGHT,
        });
      } else if (isMonitorTarget(target)) {
        const m = get().connectedMonitors.find((x) => x.id === target);
        get().updateOutputPreset(id, {
          screenTarget: target,
          canvasWidth: m?.width ?? DESIGN_WIDTH,
          canvasHeight: m?.height ?? DESIGN_HEIGHT,
        });
      } else {
        if (target === REMOTE_SCREEN_TARGET && rule.remoteFromOthers) {
          for (const p of get().outputPresets) {
            if (p.id !== id && p.screenTarget === REMOTE_SCREEN_TARGET && !p.isLive) {
              get().updateOutputPreset(p.id, { screenTarget: "none" });
            }
          }
        }
        get().updateOutputPreset(id, { screenTarget: target });
      }
    },
    togglePresetLayerVisibility(presetId, layerId) {
      const s = get();
      patchPreset(presetId, (p) => {
        const own = p.layerVisibility?.[layerId];
        const layer = s.templates.find((t) => t.id === p.templateId)?.layers.find((l) => l.id === layerId);
        const current = own ?? layer?.visible ?? true;
        return { ...p, layerVisibility: { ...p.layerVisibility, [layerId]: !current } };
      });
    },
    setPresetScreenMode(id, mode) {
      patchPreset(id, (p) => ({ ...p, screenMode: mode }));
    },
    setAllPresetsScreenMode(mode) {
      set({ outputPresets: get().outputPresets.map((p) => ({ ...p, screenMode: mode })) });
    },
    bumpPresetFontSize(id, delta) {
      // bounded here, so every road (buttons, keys, phones) meets the same range
      patchPreset(id, (p) => ({
        ...p,
        fontDelta: boundFontDelta(boundFontDelta(p.fontDelta) + (Number.isFinite(delta) ? delta : 0)),
        fontAutoScale: false,
      }));
    },
    setPresetFontAutoScale(id, b) {
      patchPreset(id, (p) => ({ ...p, fontAutoScale: b }));
    },

    async refreshConnectedMonitors() {
      try {
        const services = storeServices();
        const [all, own] = await Promise.all([services.availableMonitors(), services.currentMonitor()]);
        const others = own
          ? all.filter((m) => m.position.x !== own.position.x || m.position.y !== own.position.y)
          : all;
        const consoleScale = own?.scaleFactor || 1;
        const connectedMonitors: ConnectedMonitor[] = others.map((m, i) => ({
          id: `monitor:${i}`,
          name: m.name ?? "",
          label: m.name || `شاشة ${i + 1}`,
          ...logicalSize(m),
          x: Math.round(m.position.x / consoleScale),
          y: Math.round(m.position.y / consoleScale),
          scaleFactor: m.scaleFactor,
        }));
        // The ids number the list afresh: the presets' targets follow their monitors, in the same
        // change, so that no one sees a target naming another monitor.
        const moved = reaimedTargets(get().outputPresets, get().connectedMonitors, connectedMonitors);
        // a scene whose monitor went is not on air, whatever its window does
        for (const p of get().outputPresets) if (p.isLive && moved.get(p.id) === "none") get().togglePresetLive(p.id);
        const s = get();
        const outputPresets = moved.size
          ? s.outputPresets.map((p) => (moved.has(p.id) ? { ...p, screenTarget: moved.get(p.id)! } : p))
          : s.outputPresets;
        set({ connectedMonitors, outputPresets, ...(own ? { currentMonitorSize: logicalSize(own) } : {}) });
      } catch {
        set({ connectedMonitors: [] });
      }
    },
    askStopLive(presetId) {
      if (typeof window === "undefined") return;
      window.dispatchEvent(new CustomEvent(ASK_STOP_LIVE_EVENT, { detail: { presetId } }));
    },
    stopLiveOutput(presetId) {
      const s = get();
      const preset = presetId === undefined ? undefined : s.outputPresets.find((p) => p.id === presetId);
      if (!preset) s.exitLive();
      else if (preset.isLive) s.togglePresetLive(preset.id);
    },
    async refreshCurrentMonitorSize() {
      try {
        const own = await storeServices().currentMonitor();
        if (own) set({ currentMonitorSize: logicalSize(own) });
      } catch {
        // keep the size we had
      }
    },
  };
};
