// The template editor: a modal overlay in which one template is designed on a canvas of the
// active preset's shape. Every edit reaches the store (and so the live outputs) at once; closing
// offers to keep or throw away what was done since it opened.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { LayoutTemplate } from "lucide-react";
import type { LayerFontSizes, Template, TemplateLayer } from "../content/model";
import { useAppStore } from "../content/store";
import { editorCanvas, measureEditorSizes, sampleTexts, screenFontRules, type SampleTexts } from "./canvasModel";
import { rowSelection } from "./editing";
import { EditorCanvas } from "./EditorCanvas";
import { UndoHistory } from "./history";
import { fitInputsKey } from "../render/fitText";
import { useFontsGeneration } from "../render/layerStyle";
import { ElementPalette, LayerColumn } from "./LayerPanel";
import { LayerToolbar, toolbarPlace } from "./LayerToolbar";
import { createEditorOps, editorKeyHandler, type EditorOps } from "./operations";
import { Dialog, DialogCloseButton } from "../ui/Dialog";
import { PopoverDismisser, popovers } from "../ui/popover";

export const TOAST_MS = 2600;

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

/** The sample texts, recomputed only when the console's content that feeds them changes. */
function useSampleTexts(): SampleTexts {
  const a = useAppStore((s) => s.liveSlide);
  const b = useAppStore((s) => s.slideChunkSize);
  const c = useAppStore((s) => s.selectedVirtualIndex);
  const d = useAppStore((s) => s.selectedSongId);
  const e = useAppStore((s) => s.selectedSlideIndex);
  const f = useAppStore((s) => s.songs);
  const g = useAppStore((s) => s.selectedLiturgySlides);
  const h = useAppStore((s) => s.selectedLiturgySlideIndex);
  const i = useAppStore((s) => s.ephemeralSong);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the fields the texts are drawn from
  return useMemo(() => sampleTexts(useAppStore.getState()), [a, b, c, d, e, f, g, h, i]);
}

export function TemplateEditor() {
  const id = useAppStore((s) => s.editingTemplateId);
  const template = useAppStore((s) => s.templates.find((t) => t.id === s.editingTemplateId) ?? null);
  if (!id || !template) return null;
  return <EditorBody key={id} template={template} />;
}

function EditorBody({ template }: { template: Template }) {
  const templateId = template.id;
  const [selection, setSelectionState] = useState<string[]>([]);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [toast, setToast] = useState<string | null>(null);
  const [prompt, setPrompt] = useState(false);
  const [zoom, setZoom] = useState(0.5);
  const dirty = useRef(false);
  const selectionRef = useRef<string[]>([]);
  const baseline = useRef<Template>(deepCopy(template));
  const toastTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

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
      if (toastTimer.current) clearTimeout(toastTimer.current);
      popovers.closeAll();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only another template starts over; edits keep the baseline
  }, [templateId, history]);

  useEditorShortcuts(
    () => ops,
    () => selectionRef.current.length > 0,
  );

  const scales = useAppStore((s) => {
    const c = editorCanvas(s);
    return `${c.W}x${c.H}`;
  });
  // eslint-disable-next-line react-hooks/exhaustive-deps -- a new canvas only when its size changes
  const canvas = useMemo(() => editorCanvas(useAppStore.getState()), [scales]);
  const fontRulesKey = useAppStore((s) => JSON.stringify(screenFontRules(s)));
  const fontRules = useMemo(() => JSON.parse(fontRulesKey) as { autoFit: boolean; delta: number }, [fontRulesKey]);
  const samples = useSampleTexts();

  // Measured in the layout step, so a changed text never paints at a stale size.
  const key = fitInputsKey(template.layers, false);
  const [measured, setMeasured] = useState<LayerFontSizes>({});
  const fontsGen = useFontsGeneration();
  useLayoutEffect(() => {
    setMeasured(measureEditorSizes(template.layers, samples));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed by the fitting inputs, not the layers object
  }, [key, samples, fontRules.autoFit, fontsGen]);

  const showToast = useCallback((text: string) => {
    if (toastTimer.current) clearTimeout(toastTimer.current);
    setToast(text);
    toastTimer.current = setTimeout(() => setToast(null), TOAST_MS);
  }, []);

  const store = useAppStore.getState;
  const saveAndClose = () => {
    dirty.current = false;
    baseline.current = deepCopy(store().templates.find((t) => t.id === templateId) ?? template);
    store().setEditingTemplate(null);
  };
  const requestClose = () => (dirty.current ? setPrompt(true) : store().setEditingTemplate(null));
  const discard = () => {
    const b = baseline.current;
    store().updateTemplate(templateId, {
      name: b.name,
      defaultImageUrl: b.defaultImageUrl,
      mergeMissingLanguage: b.mergeMissingLanguage,
      layers: deepCopy(b.layers),
    });
    store().setEditingTemplate(null);
  };

  const selectedLayers = template.layers.filter((l) => selection.includes(l.id));
  const primaryId = selection[selection.length - 1];
  const primary = template.layers.find((l) => l.id === primaryId) ?? null;

  return (
    <Dialog
      onClose={requestClose}
      zIndex={100}
      frameData={{ "data-template-editor": "" }}
      frameClassName="p-4"
      scrimClassName="bg-black/60"
      frameMotion={{ initial: { opacity: 0 }, animate: { opacity: 1 }, transition: { duration: 0.2 } }}
      card={{
        "aria-label": "محرر القوالب",
        className:
          "relative flex h-full max-h-[1000px] w-full max-w-[1720px] flex-col overflow-hidden rounded-xl border border-border bg-background text-foreground shadow-2xl",
      }}
      motion={{
        initial: { opacity: 0, y: 16, scale: 0.98 },
        animate: { opacity: 1, y: 0, scale: 1 },
        exit: { opacity: 0, y: 16, scale: 0.98 },
        transition: { duration: 0.2 },
      }}
    >
      <PopoverDismisser />
      <header className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-3">
        <LayoutTemplate size={16} className="text-primary" />
        <input
          type="text"
          aria-label="اسم القالب"
          value={template.name}
          onChange={(e) => {
            store().updateTemplate(templateId, { name: e.target.value });
            markDirty();
          }}
          className="h-8 w-64 rounded-md border border-transparent bg-transparent px-2 text-[13px] font-semibold hover:border-border focus:border-border"
        />
        <span className="flex-1" />
        <button
          type="button"
          onClick={saveAndClose}
          className="h-8 rounded-md bg-primary px-4 text-[12px] font-semibold text-primary-foreground"
        >
          حفظ وإغلاق
        </button>
        <DialogCloseButton
          title="إغلاق"
          className="flex h-8 w-8 items-center justify-center rounded-md hover:bg-muted"
        />
      </header>
      <div className="flex min-h-0 flex-1" dir="ltr">
        <div className="flex min-h-0" dir="rtl">
          <LayerColumn
            template={template}
            selection={selection}
            onRowSelect={(lid, mods) => setSelection(rowSelection(template.layers, selectionRef.current, lid, mods))}
            onToggleVisible={(l) => ops.update({ visible: !l.visible }, l.id)}
            onDelete={(l) => {
              history.record(false);
              store().deleteTemplateLayer(templateId, l.id);
              setSelection(selectionRef.current.filter((s) => s !== l.id));
              markDirty();
            }}
            onReorder={(layers) => {
              history.record(true);
              store().reorderTemplateLayers(templateId, layers);
              markDirty();
            }}
            onDefaultImage={(url) => {
              store().updateTemplate(templateId, { defaultImageUrl: url });
              markDirty();
            }}
          />
        </div>
        <EditorCanvas
          template={template}
          scales={canvas}
          selection={selection}
          setSelection={setSelection}
          ops={ops}
          history={history}
          markDirty={markDirty}
          samples={samples}
          measured={measured}
          autoFit={fontRules.autoFit}
          fontDelta={fontRules.delta}
          editingId={editingId}
          setEditingId={setEditingId}
          showToast={showToast}
          zoom={zoom}
          setZoom={setZoom}
          overlay={({ z }) => {
            if (selection.length === 0) return null;
            const place = toolbarPlace(selectedLayers, z, canvas.sx, canvas.sy, canvas.W);
            return (
              <LayerToolbar
                layer={selection.length === 1 ? primary : null}
                count={selection.length}
                top={place.top}
                centre={place.centre}
                ops={ops}
                measured={primary ? measured[primary.id] : undefined}
              />
            );
          }}
        />
        <div className="flex min-h-0" dir="rtl">
          <ElementPalette
            onAdd={(p) => ops.addElement(p)}
            template={template}
            onSettingsChange={(patch) => {
              store().updateTemplate(templateId, patch);
              markDirty();
            }}
          />
        </div>
      </div>
      {toast && (
        <motion.div
          key="toast"
          data-editor-toast=""
          initial={{ opacity: 0, y: 8 }}
          animate={{ opacity: 1, y: 0 }}
          className="absolute bottom-5 left-1/2 -translate-x-1/2 rounded-lg bg-black/85 px-4 py-2 text-[12px] text-white shadow-lg"
        >
          {toast}
        </motion.div>
      )}
      <AnimatePresence>
        {prompt && (
          <motion.div
            key="prompt"
            className="absolute inset-0 z-[110] flex items-center justify-center bg-black/40"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            transition={{ duration: 0.15 }}
          >
            <div
              role="alertdialog"
              aria-label="تغييرات غير محفوظة"
              className="w-[340px] rounded-xl border border-border bg-card p-5 shadow-2xl"
            >
              <p className="text-[14px] font-semibold">تغييرات غير محفوظة</p>
              <p className="mt-1 text-[12px] text-muted-foreground">هل تريد حفظ التغييرات قبل الإغلاق؟</p>
              <div className="mt-4 flex flex-wrap gap-2">
                <button
                  type="button"
                  onClick={saveAndClose}
                  className="h-8 rounded-md bg-primary px-3 text-[12px] font-semibold text-primary-foreground"
                >
                  حفظ وإغلاق
                </button>
                <button
                  type="button"
                  onClick={discard}
                  className="h-8 rounded-md bg-red-600/15 px-3 text-[12px] font-semibold text-red-500"
                >
                  تجاهل التغييرات
                </button>
                <button
                  type="button"
                  onClick={() => setPrompt(false)}
                  className="h-8 rounded-md px-3 text-[12px] hover:bg-muted"
                >
                  إلغاء
                </button>
              </div>
            </div>
          </motion.div>
        )}
      </AnimatePresence>
    </Dialog>
  );
}
