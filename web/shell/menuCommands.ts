// The live state reported to a native application menu, and the menu's commands.
import type { AppState } from "../content/store";
import { activePresetOf, presetTemplateOf, useAppStore } from "../content/store";

export interface LiveMenuState {
  live: boolean;
  allLive: boolean;
}

type MenuStore = { getState(): AppState };

export function liveMenuState(s: Pick<AppState, "outputPresets" | "activePresetId">): LiveMenuState {
  const active = activePresetOf(s);
  return {
    live: Boolean(active?.isLive),
    allLive: s.outputPresets.length > 0 && s.outputPresets.every((p) => p.isLive),
  };
}

/** Puts every waiting preset on air, or takes all off when every preset is already live. */
export function toggleAllPresetsLive(store: MenuStore = useAppStore): void {
  const s = store.getState();
  const allLive = s.outputPresets.length > 0 && s.outputPresets.every((p) => p.isLive);
  const ids = allLive
    ? s.outputPresets.filter((p) => p.isLive).map((p) => p.id)
    : s.outputPresets.filter((p) => !p.isLive && p.screenTarget !== "none").map((p) => p.id);
  for (const id of ids) store.getState().togglePresetLive(id);
}

/** The template the font commands act on: the active preset's, else the first with dynamic text. */
function fontTemplateOf(s: AppState) {
  return (
    presetTemplateOf(s, activePresetOf(s)) ??
    s.templates.find((t) => t.layers.some((l) => l.type === "text" && l.isDynamic))
  );
}

function setDynamicAutoFit(s: AppState, templateId: string, on: boolean): void {
  const template = s.templates.find((t) => t.id === templateId);
  if (!template) return;
  s.updateTemplate(templateId, {
    layers: template.layers.map((l) => (l.type === "text" && l.isDynamic ? { ...l, fontAutoScale: on } : l)),
  });
}

const SCREEN_COMMANDS = { "screen:current": "current", "screen:default": "default", "screen:black": "black" } as const;
const TOOL_COMMANDS = { "tool:timer": "timer", "tool:instruction": "instruction", "tool:draw": "draw" } as const;

export function runMenuCommand(cmd: string, store: MenuStore = useAppStore): void {
  const s = store.getState();
  const active = activePresetOf(s);
  switch (cmd) {
    case "live:start":
      if (!active) return;
      if (active.isLive || active.screenTarget !== "none") s.togglePresetLive(active.id);
      return;
    case "live:start-all":
      toggleAllPresetsLive(store);
      return;
    case "screen:current":
    case "screen:default":
    case "screen:black":
      if (active) s.setPresetScreenMode(active.id, SCREEN_COMMANDS[cmd]);
      return;
    case "font:up":
    case "font:down":
    case "font:auto": {
      const template = fontTemplateOf(s);
      if (!template) return;
      if (cmd === "font:auto") {
        setDynamicAutoFit(s, template.id, true);
        return;
      }
      setDynamicAutoFit(s, template.id, false);
      store.getState().bumpTemplateFontSize(template.id, cmd === "font:up" ? 4 : -4);
      return;
    }
    case "template:edit":
      if (active?.templateId) s.setEditingTemplate(active.templateId);
      return;
    case "template:new":
      s.addTemplate();
      return;
    case "tool:timer":
    case "tool:instruction":
    case "tool:draw":
      s.setActiveToolOverlay(TOOL_COMMANDS[cmd]);
      return;
    default:
      return;
  }
}

/** The command text of a "menu-cmd" payload. */
export function menuCommandOf(payload: unknown): string {
  if (typeof payload === "string") return payload;
  if (payload !== null && typeof payload === "object" && "payload" in payload) {
    const inner = (payload as { payload: unknown }).payload;
    return typeof inner === "string" ? inner : String(inner);
  }
  return String(payload);
}
