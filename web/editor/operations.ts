// The editing operations of the open editor: every change goes to the store at once, records an
// undo step and makes the editor dirty.
import type { TemplateLayer } from "../content/model";
import { useAppStore } from "../content/store";
import {
  alignPatches,
  distributePatches,
  editorKeyAction,
  type AlignEdge,
  type ElementPayload,
  type LayerPatch,
} from "./editing";
import type { UndoHistory } from "./history";

export interface EditorSelection {
  get(): string[];
  set(ids: string[]): void;
}

export interface EditorOps {
  update(patch: Partial<TemplateLayer>, layerId?: string): void;
  align(edge: AlignEdge): void;
  distribute(axis: "h" | "v"): void;
  bringForward(): void;
  sendBackward(): void;
  duplicate(): void;
  remove(): void;
  addElement(payload: ElementPayload, position?: { x: number; y: number }): void;
  selectAll(): void;
  deselect(): void;
  nudge(dx: number, dy: number): void;
  undo(): void;
  redo(): void;
}

/** Patches of several layers of a template, written to the store at once. */
export function applyLayerPatches(templateId: string, patches: LayerPatch[]): void {
  if (patches.length === 0) return;
  const s = useAppStore.getState();
  const t = s.templates.find((x) => x.id === templateId);
  if (!t) return;
  const byId = new Map(patches.map((p) => [p.id, p.patch]));
  s.reorderTemplateLayers(
    templateId,
    t.layers.map((l) => (byId.has(l.id) ? { ...l, ...byId.get(l.id) } : l)),
  );
}

export function createEditorOps(
  templateId: string,
  selection: EditorSelection,
  history: UndoHistory,
  markDirty: () => void,
): EditorOps {
  const store = () => useAppStore.getState();
  const layers = () => store().templates.find((t) => t.id === templateId)?.layers ?? [];
  // Several layers change in one store write: the outputs get one payload, not one per layer.
  const applyPatches = (patches: LayerPatch[]) => applyLayerPatches(templateId, patches);
  const update: EditorOps["update"] = (patch, layerId) => {
    const sel = selection.get();
    const id = layerId ?? sel[sel.length - 1];
    if (!id) return;
    history.record(true);
    store().updateTemplateLayer(templateId, id, patch);
    markDirty();
  };
  return {
    update,
    align(edge) {
      const patches = alignPatches(layers(), selection.get(), edge);
      if (patches.length === 0) return;
      history.record(false);
      applyPatches(patches);
      markDirty();
    },
    distribute(axis) {
      const patches = distributePatches(layers(), selection.get(), axis);
      if (patches.length === 0) return;
      history.record(false);
      applyPatches(patches);
      markDirty();
    },
    bringForward() {
      const sel = selection.get();
      if (sel.length === 0) return;
      history.record(false);
      for (const id of sel) store().bringLayerForward(templateId, id);
      markDirty();
    },
    sendBackward() {
      const sel = selection.get();
      if (sel.length === 0) return;
      history.record(false);
      for (const id of [...sel].reverse()) store().sendLayerBackward(templateId, id);
      markDirty();
    },
    duplicate() {
      const sel = selection.get();
      if (sel.length === 0) return;
      history.record(false);
      const made = store().duplicateTemplateLayers(templateId, sel, 24);
      if (made.length > 0) selection.set(made);
      markDirty();
    },
    remove() {
      const sel = selection.get();
      if (sel.length === 0) return;
      history.record(false);
      store().deleteTemplateLayers(templateId, sel);
      selection.set([]);
      markDirty();
    },
    addElement(payload, position) {
      history.record(false);
      const id = store().addTemplateLayer(templateId, payload.type, {
        shapeKind: payload.shapeKind,
        position,
      });
      if (payload.isDynamic) store().updateTemplateLayer(templateId, id, { isDynamic: true, dynamicSource: "current" });
      if (payload.type === "text") store().updateTemplateLayer(templateId, id, { fontAutoScale: true });
      selection.set([id]);
      markDirty();
    },
    selectAll() {
      selection.set(
        layers()
          .filter((l) => l.type !== "background")
          .map((l) => l.id),
      );
    },
    deselect() {
      selection.set([]);
    },
    nudge(dx, dy) {
      const chosen = new Set(selection.get());
      const patches = layers()
        .filter((l) => chosen.has(l.id) && !l.locked)
        .map((l) => ({ id: l.id, patch: { x: (l.x ?? 0) + dx, y: (l.y ?? 0) + dy } }));
      if (patches.length === 0) return;
      history.record(true);
      applyPatches(patches);
      markDirty();
    },
    undo() {
      history.undo();
    },
    redo() {
      history.redo();
    },
  };
}

/** The editor's key-down handler: the key table's action, its default prevented except Escape. */
export function editorKeyHandler(ops: () => EditorOps, hasSelection: () => boolean) {
  return (e: KeyboardEvent) => {
    const action = editorKeyAction(e, hasSelection());
    if (!action) return;
    if (action.kind !== "deselect") e.preventDefault();
    const o = ops();
    switch (action.kind) {
      case "undo":
        return o.undo();
      case "redo":
        return o.redo();
      case "selectAll":
        return o.selectAll();
      case "duplicate":
        return o.duplicate();
      case "deselect":
        return o.deselect();
      case "remove":
        return o.remove();
      case "nudge":
        return o.nudge(action.dx, action.dy);
    }
  };
}
