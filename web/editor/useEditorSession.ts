// The open editor's session: the selection, the undo history and the operations over both, the
// window's editing keys, and the template as it was at opening, to keep or to go back to on
// closing.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Template, TemplateLayer } from "../content/model";
import { useAppStore } from "../content/store";
import { popovers } from "../ui/popover";
import { rowSelection } from "./editing";
import { UndoHistory } from "./history";
import { createEditorOps, editorKeyHandler, type EditorOps } from "./operations";

function deepCopy<T>(v: T): T {
  return JSON.parse(JSON.stringify(v)) as T;
}

/** Registers the editor's key handler on the window for the editor's lifetime. */
export function useEditorShortcuts(ops: () => EditorOps, hasSelection: () => boolean): void {
  const latest = useRef({ ops, hasSelection });
  latest.current = { ops, hasSelection };
  useEffect(() => {
    const onKey = editorKeyHandler(
      () => latest.current.ops(),
      () => latest.current.hasSelection(),
    );
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export interface EditorSession {
  selection: string[];
  /** Sets the selection; a new primary layer closes the open pop-ups. */
  setSelection(ids: string[]): void;
  history: UndoHistory;
  ops: EditorOps;
  markDirty(): void;
  /** The keep-or-discard question is shown. */
  prompt: boolean;
  /** Closes at once when nothing changed, else asks. */
  requestClose(): void;
  cancelClose(): void;
  saveAndClose(): void;
  /** Puts the template back as it was at opening, and closes. */
  discard(): void;
  /** A change to the template's own fields (name, default picture, settings). */
  updateTemplate(patch: Partial<Template>): void;
  selectRow(id: string, mods: { shift: boolean; toggle: boolean }): void;
  deleteLayer(layer: TemplateLayer): void;
  reorderLayers(layers: TemplateLayer[]): void;
}

export function useEditorSession(template: Template): EditorSession {
  const templateId = template.id;
  const [selection, setSelectionState] = useState<string[]>([]);
  const [prompt, setPrompt] = useState(false);
  const dirty = useRef(false);
  const selectionRef = useRef<string[]>([]);
  const baseline = useRef<Template>(deepCopy(template));

  const setSelection = useCallback((ids: string[]) => {
    const prevPrimary = selectionRef.current[selectionRef.current.length - 1];
    selectionRef.current = ids;
    setSelectionState(ids);
    if (ids[ids.length - 1] !== prevPrimary) popovers.closeAll();
  }, []);
  const markDirty = useCallback(() => {
    dirty.current = true;
  }, []);

  const history = useMemo(
    () =>
      new UndoHistory({
        layers: () => useAppStore.getState().templates.find((t) => t.id === templateId)?.layers ?? null,
        apply: (layers) => useAppStore.getState().reorderTemplateLayers(templateId, layers),
        changed: () => (dirty.current = true),
      }),
    [templateId],
  );
  const ops = useMemo(
    () => createEditorOps(templateId, { get: () => selectionRef.current, set: setSelection }, history, markDirty),
    [templateId, history, setSelection, markDirty],
  );

  // Start: nothing selected, clean, empty history, the baseline taken from the store.
  useEffect(() => {
    history.clear();
    baseline.current = deepCopy(useAppStore.getState().templates.find((t) => t.id === templateId) ?? template);
    return () => {
      history.dispose();
      popovers.closeAll();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only another template starts over; edits keep the baseline
  }, [templateId, history]);

  useEditorShortcuts(
    () => ops,
    () => selectionRef.current.length > 0,
  );

  const store = useAppStore.getState;
  return {
    selection,
    setSelection,
    history,
    ops,
    markDirty,
    prompt,
    requestClose: () => (dirty.current ? setPrompt(true) : store().setEditingTemplate(null)),
    cancelClose: () => setPrompt(false),
    saveAndClose: () => {
      dirty.current = false;
      baseline.current = deepCopy(store().templates.find((t) => t.id === templateId) ?? template);
      store().setEditingTemplate(null);
    },
    discard: () => {
      const b = baseline.current;
      store().updateTemplate(templateId, {
        name: b.name,
        defaultImageUrl: b.defaultImageUrl,
        mergeMissingLanguage: b.mergeMissingLanguage,
        layers: deepCopy(b.layers),
      });
      store().setEditingTemplate(null);
    },
    updateTemplate: (patch) => {
      store().updateTemplate(templateId, patch);
      markDirty();
    },
    selectRow: (id, mods) => setSelection(rowSelection(template.layers, selectionRef.current, id, mods)),
    deleteLayer: (l) => {
      history.record(false);
      store().deleteTemplateLayer(templateId, l.id);
      setSelection(selectionRef.current.filter((s) => s !== l.id));
      markDirty();
    },
    reorderLayers: (layers) => {
      history.record(true);
      store().reorderTemplateLayers(templateId, layers);
      markDirty();
    },
  };
}
