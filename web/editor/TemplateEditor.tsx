// The template editor: a modal overlay in which one template is designed on a canvas of the
// active preset's shape. Every edit reaches the store (and so the live outputs) at once; closing
// offers to keep or throw away what was done since it opened (`useEditorSession`).
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { AnimatePresence, motion, useIsPresent } from "framer-motion";
import { LayoutTemplate } from "lucide-react";
import type { LayerFontSizes, Template } from "../content/model";
import { shownTemplate, useAppStore } from "../content/store";
import { useStoreFields } from "../content/store/useFields";
import { ON_AIR_SLIDE_FIELDS } from "../render/onAir";
import { editorCanvas, measureEditorSizes, sampleTexts, screenFontRules, type SampleTexts } from "./canvasModel";
import { EditorCanvas } from "./EditorCanvas";
import { fitInputsKey } from "../render/fitText";
import { useFontsGeneration } from "../render/layerStyle";
import { ElementPalette, LayerColumn } from "./LayerPanel";
import { LayerToolbar, toolbarPlace } from "./LayerToolbar";
import { useEditorSession } from "./useEditorSession";
import { Dialog, DialogCloseButton } from "../ui/Dialog";
import { PopoverDismisser } from "../ui/popover";

export const TOAST_MS = 2600;

/** What the samples read: the slide on air and the liturgy selection they follow. */
const SAMPLE_FIELDS = [...ON_AIR_SLIDE_FIELDS, "selectedLiturgySlides", "selectedLiturgySlideIndex"] as const;

/** The sample texts, a new object only when one of them changes. */
function useSampleTexts(): SampleTexts {
  const inputs = useStoreFields(SAMPLE_FIELDS);
  const last = useRef<{ key: string; texts: SampleTexts } | null>(null);
  const texts = sampleTexts(inputs);
  const key = JSON.stringify(texts);
  if (last.current?.key !== key) last.current = { key, texts };
  return last.current.texts;
}

/** What the canvas shows the template with: its size, the font rules, the samples and their sizes. */
function useCanvasView(template: Template) {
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
  return { canvas, fontRules, samples, measured };
}

/** A short note at the bottom of the editor, gone after `TOAST_MS`. */
function useToast() {
  const [toast, setToast] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const showToast = useCallback((text: string) => {
    if (timer.current) clearTimeout(timer.current);
    setToast(text);
    timer.current = setTimeout(() => setToast(null), TOAST_MS);
  }, []);
  return { toast, showToast };
}

/**
 * The editor of `templateId` (by default the one being edited). Closed, it keeps drawing the
 * template it had while its exit plays.
 */
export function TemplateEditor({ templateId }: { templateId?: string }) {
  const editing = useAppStore((s) => s.editingTemplateId);
  const id = templateId ?? editing;
  const current = useAppStore((s) => s.templates.find((t) => t.id === id) ?? null);
  const present = useIsPresent();
  const last = useRef<Template | null>(null);
  if (current) last.current = current;
  const template = present ? current : last.current;
  if (!id || !template) return null;
  return <EditorBody key={id} template={template} />;
}

function EditorHeader({ name, onName, onSave }: { name: string; onName(v: string): void; onSave(): void }) {
  return (
    <header className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-3">
      <LayoutTemplate size={16} className="text-primary" />
      <input
        type="text"
        aria-label="اسم القالب"
        value={name}
        onChange={(e) => onName(e.target.value)}
        className="h-8 w-64 rounded-md border border-transparent bg-transparent px-2 text-[13px] font-semibold hover:border-border focus:border-border"
      />
      <span className="flex-1" />
      <button
        type="button"
        onClick={onSave}
        className="h-8 rounded-md bg-primary px-4 text-[12px] font-semibold text-primary-foreground"
      >
        حفظ وإغلاق
      </button>
      <DialogCloseButton title="إغلاق" className="flex h-8 w-8 items-center justify-center rounded-md hover:bg-muted" />
    </header>
  );
}

function UnsavedPrompt({ onSave, onDiscard, onCancel }: { onSave(): void; onDiscard(): void; onCancel(): void }) {
  return (
    <Dialog
      contained
      zIndex={110}
      scrimClassName="bg-black/40"
      frameMotion={{
        initial: { opacity: 0 },
        animate: { opacity: 1 },
        exit: { opacity: 0 },
        transition: { duration: 0.15 },
      }}
      card={{
        role: "alertdialog",
        "aria-label": "تغييرات غير محفوظة",
        className: "w-[340px] rounded-xl border border-border bg-card p-5 shadow-2xl",
      }}
    >
      <p className="text-[14px] font-semibold">تغييرات غير محفوظة</p>
      <p className="mt-1 text-[12px] text-muted-foreground">هل تريد حفظ التغييرات قبل الإغلاق؟</p>
      <div className="mt-4 flex flex-wrap gap-2">
        <button
          type="button"
          onClick={onSave}
          className="h-8 rounded-md bg-primary px-3 text-[12px] font-semibold text-primary-foreground"
        >
          حفظ وإغلاق
        </button>
        <button
          type="button"
          onClick={onDiscard}
          className="h-8 rounded-md bg-red-600/15 px-3 text-[12px] font-semibold text-red-500"
        >
          تجاهل التغييرات
        </button>
        <button type="button" onClick={onCancel} className="h-8 rounded-md px-3 text-[12px] hover:bg-muted">
          إلغاء
        </button>
      </div>
    </Dialog>
  );
}

function EditorBody({ template: kept }: { template: Template }) {
  const session = useEditorSession(kept);
  // A template held back is edited whole but drawn without its pictures and videos (placeholders
  // in their places), so the layer at fault can be found and removed without drawing it.
  const template = useAppStore((s) => shownTemplate(s, kept)) ?? kept;
  const { selection, ops } = session;
  const [editingId, setEditingId] = useState<string | null>(null);
  const [zoom, setZoom] = useState(0.5);
  const { toast, showToast } = useToast();
  const { canvas, fontRules, samples, measured } = useCanvasView(template);

  const selectedLayers = template.layers.filter((l) => selection.includes(l.id));
  const primaryId = selection[selection.length - 1];
  const primary = template.layers.find((l) => l.id === primaryId) ?? null;

  return (
    <Dialog
      onClose={session.requestClose}
      zIndex={100}
      frameData={{ "data-template-editor": "" }}
      frameClassName="p-4"
      scrimClassName="bg-black/60"
      frameMotion={{
        initial: { opacity: 0 },
        animate: { opacity: 1 },
        exit: { opacity: 0 },
        transition: { duration: 0.2 },
      }}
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
      <EditorHeader
        name={template.name}
        onName={(name) => session.updateTemplate({ name })}
        onSave={session.saveAndClose}
      />
      <div className="flex min-h-0 flex-1" dir="ltr">
        <div className="flex min-h-0" dir="rtl">
          <LayerColumn
            template={template}
            selection={selection}
            onRowSelect={session.selectRow}
            onToggleVisible={(l) => ops.update({ visible: !l.visible }, l.id)}
            onDelete={session.deleteLayer}
            onReorder={session.reorderLayers}
            onDefaultImage={(url) => session.updateTemplate({ defaultImageUrl: url })}
          />
        </div>
        <EditorCanvas
          template={template}
          scales={canvas}
          selection={selection}
          setSelection={session.setSelection}
          ops={ops}
          history={session.history}
          markDirty={session.markDirty}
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
            onSettingsChange={session.updateTemplate}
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
        {session.prompt && (
          <UnsavedPrompt
            key="prompt"
            onSave={session.saveAndClose}
            onDiscard={session.discard}
            onCancel={session.cancelClose}
          />
        )}
      </AnimatePresence>
    </Dialog>
  );
}
